#pragma once

#include <QPoint>

class QWidget;

namespace post {

// Moves a frameless window with the mouse, as a title bar would.
class WindowMover {
public:
    explicit WindowMover(QWidget& window) : window_(window) {}

    void press(QPoint global);
    void move(QPoint global);
    void release();

private:
    QWidget& window_;
    bool pressed_ = false;
    bool following_ = false;  // no window manager took the move, so the window follows the mouse itself
    QPoint pressGlobal_;
    QPoint startTopLeft_;
};

}  // namespace post

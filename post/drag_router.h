#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

#include "picture/picture.h"

class QDragMoveEvent;
class QDropEvent;
class QWidget;

namespace post {

// The control a drag is over, and whether a drop there is taken.
struct DragTarget {
    QString name;
    bool takesDrops = false;
};

// Qt sends a drag's moves and its drop only to the control that took its enter, so each control that may
// take one (a picture box that takes drops, a label that lets them through) takes the enter of a drag that
// holds a picture, and this answers each position by what lies under it, for the whole window. Filters the
// whole application from install() until it goes.
class DragRouter : public QObject {
public:
    // What lies under a point of the window, nothing for the bare window.
    using Locate = std::function<std::optional<DragTarget>(QPoint pos)>;
    // Puts the dropped bytes into the control; true when they were shown.
    using Drop = std::function<bool(const QString& control, picture::PictureBytes bytes)>;

    // Opens a post file dropped anywhere on the window; true when it opened.
    using OpenPost = std::function<bool(const QString& path)>;

    DragRouter(QWidget& window, Locate locate, Drop drop, OpenPost openPost = {});
    ~DragRouter() override;

    void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool route(QWidget* control, QEvent* event);
    void answer(QDragMoveEvent* event, QPoint pos);
    void drop(QDropEvent* event, QPoint pos);
    bool routePostFile(QEvent* event);

    QWidget& window_;
    Locate locate_;
    Drop drop_;
    OpenPost openPost_;
    QString postFile_;  // the post file the drag holds, decided as it entered
    bool offersPicture_ = false;  // decided as the drag entered: its data stays the same throughout
    QString lastAnswer_;          // the last answer logged, so that a log line marks each change
};

}  // namespace post

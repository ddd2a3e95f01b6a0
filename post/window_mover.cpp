#include "window_mover.h"

#include <QWidget>
#include <QWindow>

namespace post {

void WindowMover::press(QPoint global)
{
    pressed_ = true;
    following_ = false;
    pressGlobal_ = global;
    startTopLeft_ = window_.pos();
}

void WindowMover::move(QPoint global)
{
    if (!pressed_)
        return;
    if (!following_) {
        // Asked on the first motion rather than the press, so that a plain click or double-click
        // never hands the pointer to the window manager.
        QWindow* handle = window_.windowHandle();
        if (handle && handle->startSystemMove()) {
            pressed_ = false;
            return;
        }
        following_ = true;
    }
    window_.move(startTopLeft_ + (global - pressGlobal_));
}

void WindowMover::release()
{
    pressed_ = false;
    following_ = false;
}

}  // namespace post

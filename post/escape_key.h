#pragma once

#include <utility>

namespace post {

// Tells a deliberate Esc from one that must not close the window: the repeats of a key held down, and
// every press until the key has been let go, such as the one that cancelled a dialog and is still held.
// Told of every Esc event of the program; an event passed on from a control to its parent may come twice.
class EscapeKey {
public:
    // True for a fresh press: not a repeat, and the key was up before it.
    bool press(bool autoRepeat)
    {
        const bool fresh = !autoRepeat && !down_;
        down_ = true;
        return fresh;
    }

    void release(bool autoRepeat)
    {
        if (!autoRepeat)
            forget();
    }

    // Once the keyboard has gone to another program, the release goes there too.
    void forget()
    {
        down_ = false;
        refused_ = false;
    }

    // True the first time a press of one hold is refused, so that a log says it once.
    bool firstRefusal() { return !std::exchange(refused_, true); }

private:
    bool down_ = false;
    bool refused_ = false;
};

}  // namespace post

#pragma once

#include <cstdint>
#include <utility>

namespace post {

// Tells a deliberate Esc from one that must not close the window: the repeats of a key held down, and
// every press until the key has been let go, such as the one that cancelled a dialog and is still held.
// Told of every Esc event of the program; an event passed on from a control to its parent may come twice.
class EscapeKey {
public:
    // True for a fresh press: not a repeat, and the key was up before it. `time` is the event's timestamp,
    // 0 when unknown (a synthetic event).
    bool press(bool autoRepeat, std::uint64_t time)
    {
        // A held key repeats as a release and a press of the same instant; the toolkit flags them only when
        // it sees the press before it has dealt with the release, which a busy program may not.
        const bool repeat = autoRepeat || (time != 0 && releasedAt_ == time);
        const bool fresh = !repeat && !down_;
        down_ = true;
        return fresh;
    }

    void release(bool autoRepeat, std::uint64_t time)
    {
        if (autoRepeat)
            return;
        forget();
        releasedAt_ = time;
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
    std::uint64_t releasedAt_ = 0;
};

}  // namespace post

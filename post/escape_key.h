#pragma once

#include <cstdint>
#include <utility>

namespace post {

// Tells a deliberate Esc from one that must not close a window: the repeats of a key held down, and every
// press until the key has been let go, such as the one that cancelled a dialog and is still held.
// Told of every Esc event of the program; an event passed on from a control to its parent comes once for each.
class EscapeKey {
public:
    // True for a fresh press: not a repeat, and the key was up before it. `time` is the event's timestamp, 0
    // when unknown (a synthetic event); `event` tells the sightings of one event passed on from receiver to
    // receiver, which are judged alike.
    bool press(bool autoRepeat, std::uint64_t time, const void* event = nullptr)
    {
        if (seen_ && event && event == lastEvent_ && time == lastTime_)
            return lastFresh_;
        // A held key repeats as a release and a press of the same instant; the toolkit flags them only when
        // it sees the press before it has dealt with the release, which a busy program may not.
        const bool repeat = autoRepeat || (time != 0 && releasedAt_ == time);
        const bool fresh = !repeat && !down_;
        down_ = true;
        if (fresh)
            refused_ = 0;
        seen_ = true;
        lastEvent_ = event;
        lastTime_ = time;
        lastFresh_ = fresh;
        return fresh;
    }

    void release(bool autoRepeat, std::uint64_t time)
    {
        if (autoRepeat)
            return;
        down_ = false;
        seen_ = false;
        releasedAt_ = time;
    }

    // Once the keyboard has gone to another program, the release goes there too.
    void forget()
    {
        down_ = false;
        seen_ = false;
    }

    enum class Place : unsigned { Window = 1, Dialog = 2 };

    // True the first time a press of one hold is refused in a place, so that a log says it once there: a
    // repeat's release that the toolkit did not flag looks like a release, so only a fresh press begins a hold.
    bool firstRefusal(Place place)
    {
        const auto bit = static_cast<unsigned>(place);
        return !(std::exchange(refused_, refused_ | bit) & bit);
    }

private:
    bool down_ = false;
    unsigned refused_ = 0;  // the places refused in, as bits
    std::uint64_t releasedAt_ = 0;
    // The last press judged, until a release.
    bool seen_ = false;
    const void* lastEvent_ = nullptr;
    std::uint64_t lastTime_ = 0;
    bool lastFresh_ = false;
};

}  // namespace post

#pragma once

#include <QPointF>
#include <deque>
#include <memory>
#include <optional>

#include "control_table.h"
#include "picture/picture.h"

namespace post {

// What a picture box shows, as far as the user chose it: the file's bytes (shared, never decoded pixels), the fit
// and, for a cropped picture, which part shows (0 to 1 of what the box cannot hold, 0.5 centred).
struct PictureState {
    std::shared_ptr<const picture::PictureBytes> bytes;
    DisplayMode mode = DisplayMode::Stretch;
    QPointF crop{0.5, 0.5};

    bool operator==(const PictureState& other) const;
};

// The states a box showed before its changes and those undone since; a new change drops what was undone.
class PictureHistory {
public:
    // Steps kept each way; each holds a file's bytes at most, shared with the box while it shows them.
    static constexpr std::size_t kSteps = 30;

    // Remembers the state a change left, unless the change showed nothing new.
    void remember(PictureState before, const PictureState& now);
    // The state to show instead of `now`, which the other direction takes; none at the end of the history.
    std::optional<PictureState> undo(PictureState now);
    std::optional<PictureState> redo(PictureState now);
    bool canUndo() const { return !undone_.empty(); }
    bool canRedo() const { return !redone_.empty(); }

private:
    std::deque<PictureState> undone_;  // newest last
    std::deque<PictureState> redone_;
};

}  // namespace post

/*
 * Keeps two bounded stacks of picture states, newest at the back. A step either way pops one stack
 * and pushes the state being left onto the other, so the same changes can be walked back and
 * forth.
 */
#include "picture_history.h"

namespace post {
namespace {

// A null pointer and an empty buffer both count as no picture. Contents are compared only when two
// separate buffers both hold bytes.
bool SameBytes(const std::shared_ptr<const picture::PictureBytes>& a,
               const std::shared_ptr<const picture::PictureBytes>& b)
{
    if (a == b)
        return true;
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    return *a == *b;
}

void Push(std::deque<PictureState>& steps, PictureState state)
{
    steps.push_back(std::move(state));
    // With 30 steps kept, the 31st push drops the oldest.
    if (steps.size() > PictureHistory::kSteps)
        steps.pop_front();
}

}  // namespace

bool PictureState::operator==(const PictureState& other) const
{
    // Where the crop lies matters only to a cropped picture.
    return mode == other.mode && (mode != DisplayMode::Crop || crop == other.crop) && SameBytes(bytes, other.bytes);
}

void PictureHistory::remember(PictureState before, const PictureState& now)
{
    // Returning here also spares the redo steps, which a real change clears.
    if (before == now)
        return;
    Push(undone_, std::move(before));
    redone_.clear();
}

std::optional<PictureState> PictureHistory::undo(PictureState now)
{
    if (undone_.empty())
        return std::nullopt;
    PictureState back = std::move(undone_.back());
    undone_.pop_back();
    Push(redone_, std::move(now));
    return back;
}

std::optional<PictureState> PictureHistory::redo(PictureState now)
{
    if (redone_.empty())
        return std::nullopt;
    PictureState again = std::move(redone_.back());
    redone_.pop_back();
    Push(undone_, std::move(now));
    return again;
}

}  // namespace post

/*
 * Keeps the undo and redo steps of picture boxes under one byte bound, shared through a ledger. A
 * change enters by remember(), which stores the state before it; undo() and redo() take the newest
 * step from one side and store the current state on the other. These store through push(), which
 * numbers the step, caps the side's length and has the ledger trim across the histories registered
 * with it. The ledger holds plain pointers to its histories, so they register on construction and
 * leave on destruction or join().
 */
#include "picture_history.h"

#include <algorithm>
#include <unordered_set>

namespace post {
namespace {

bool SameBytes(const std::shared_ptr<const picture::PictureBytes>& a,
               const std::shared_ptr<const picture::PictureBytes>& b)
{
    if (a == b)
        return true;
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    // A missing buffer and an empty one both mean no picture here, so they compare equal.
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    return *a == *b;
}

}  // namespace

bool PictureState::operator==(const PictureState& other) const
{
    // Where the crop lies matters only to a cropped picture.
    return mode == other.mode && (mode != DisplayMode::Crop || crop == other.crop) && SameBytes(bytes, other.bytes);
}

std::shared_ptr<const picture::PictureBytes> HistoryLedger::share(picture::PictureBytes bytes)
{
    if (bytes.empty())
        return nullptr;
    // The ledger's weak pointers keep no bytes alive; entries whose last holder has gone are
    // cleared before the search.
    std::erase_if(known_, [](const auto& held) { return held.expired(); });
    for (const auto& held : known_) {
        std::shared_ptr<const picture::PictureBytes> same = held.lock();
        if (same && *same == bytes)
            return same;
    }
    auto shared = std::make_shared<const picture::PictureBytes>(std::move(bytes));
    known_.push_back(shared);
    return shared;
}

void PictureHistory::forget()
{
    undone_.clear();
    redone_.clear();
}

std::size_t HistoryLedger::bytesKept() const
{
    std::unordered_set<const picture::PictureBytes*> counted;
    std::size_t total = 0;
    for (const PictureHistory* history : histories_) {
        for (const auto* side : {&history->undone_, &history->redone_}) {
            for (const PictureHistory::Step& step : *side) {
                // insert() reports true just for a pointer not met before, so a 5 MB buffer held
                // by three steps adds 5 MB, not 15.
                if (step.state.bytes && counted.insert(step.state.bytes.get()).second)
                    total += step.state.bytes->size();
            }
        }
    }
    return total;
}

void HistoryLedger::trim()
{
    while (bytesKept() > maxBytes_) {
        std::uint64_t oldest = UINT64_MAX;
        std::uint64_t newest = 0;
        for (const PictureHistory* history : histories_) {
            for (const auto* side : {&history->undone_, &history->redone_}) {
                if (side->empty())
                    continue;
                oldest = std::min(oldest, side->front().change);
                newest = std::max(newest, side->back().change);
            }
        }
        // With changes 4, 5 and 5 held, 4 goes first; then oldest equals newest and the loop ends,
        // even above the bound.
        if (oldest >= newest)
            return;
        for (PictureHistory* history : histories_) {
            for (auto* side : {&history->undone_, &history->redone_}) {
                if (!side->empty() && side->front().change == oldest)
                    side->pop_front();
            }
        }
    }
}

PictureHistory::PictureHistory() : PictureHistory(std::make_shared<HistoryLedger>()) {}

PictureHistory::PictureHistory(std::shared_ptr<HistoryLedger> ledger) : ledger_(std::move(ledger))
{
    ledger_->histories_.push_back(this);
}

PictureHistory::~PictureHistory()
{
    std::erase(ledger_->histories_, this);
}

void PictureHistory::join(std::shared_ptr<HistoryLedger> ledger)
{
    // The steps carry numbers from the old ledger's counter, which have no order among the new
    // ledger's.
    undone_.clear();
    redone_.clear();
    std::erase(ledger_->histories_, this);
    ledger_ = std::move(ledger);
    ledger_->histories_.push_back(this);
}

void PictureHistory::push(std::deque<Step>& steps, PictureState state, std::uint64_t change)
{
    // newChange() counts from 1, so 0 is free to mean that no number was given.
    steps.push_back({change ? change : ledger_->newChange(), std::move(state)});
    if (steps.size() > kSteps)
        steps.pop_front();
    ledger_->trim();
}

void PictureHistory::remember(PictureState before, const PictureState& now, std::uint64_t change)
{
    if (before == now)
        return;
    redone_.clear();
    push(undone_, std::move(before), change);
}

std::optional<PictureState> PictureHistory::undo(PictureState now, std::uint64_t change)
{
    if (undone_.empty())
        return std::nullopt;
    PictureState back = std::move(undone_.back().state);
    undone_.pop_back();
    // Stored by push() rather than remember(), which would clear the remaining redo steps.
    push(redone_, std::move(now), change);
    return back;
}

std::optional<PictureState> PictureHistory::redo(PictureState now, std::uint64_t change)
{
    if (redone_.empty())
        return std::nullopt;
    PictureState again = std::move(redone_.back().state);
    redone_.pop_back();
    push(undone_, std::move(now), change);
    return again;
}

}  // namespace post

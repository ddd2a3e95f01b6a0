#pragma once

#include <QPointF>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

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

class PictureHistory;

// What the histories of one post's boxes keep, together: one copy of equal bytes, whichever boxes and steps hold
// them, and no more bytes than the bound, the oldest change of any box going first. A change that several boxes
// make together (the two avatars) is one number, kept or dropped whole.
class HistoryLedger {
public:
    static constexpr std::size_t kBytes = std::size_t{256} << 20;

    explicit HistoryLedger(std::size_t maxBytes = kBytes) : maxBytes_(maxBytes) {}
    HistoryLedger(const HistoryLedger&) = delete;
    HistoryLedger& operator=(const HistoryLedger&) = delete;

    // The number that every box a change changes remembers it under; later changes have higher ones.
    std::uint64_t newChange() { return ++changes_; }
    // The copy of these bytes that a box or a step already holds, or a new one; none for no bytes.
    std::shared_ptr<const picture::PictureBytes> share(picture::PictureBytes bytes);
    // The bytes that the steps of every history hold, each copy counted once.
    std::size_t bytesKept() const;
    std::size_t maxBytes() const { return maxBytes_; }

private:
    friend class PictureHistory;
    // Drops the oldest changes while the steps hold more than the bound; the newest one stays, so the last change
    // can always be undone.
    void trim();

    std::size_t maxBytes_;
    std::uint64_t changes_ = 0;
    std::vector<PictureHistory*> histories_;
    std::vector<std::weak_ptr<const picture::PictureBytes>> known_;
};

// The states a box showed before its changes and those undone since; a new change drops what was undone.
class PictureHistory {
public:
    // Steps kept each way; each holds a file's bytes at most, shared with the box while it shows them.
    static constexpr std::size_t kSteps = 30;

    // A history of its own, until it joins a post's.
    PictureHistory();
    explicit PictureHistory(std::shared_ptr<HistoryLedger> ledger);
    PictureHistory(const PictureHistory&) = delete;
    PictureHistory& operator=(const PictureHistory&) = delete;
    ~PictureHistory();

    // Shares the bound and the copies with the other boxes of the ledger; forgets every step.
    void join(std::shared_ptr<HistoryLedger> ledger);
    HistoryLedger& ledger() { return *ledger_; }

    // Remembers the state a change left, unless the change showed nothing new. `change` is the number the boxes
    // changed together share; 0 asks the ledger for a new one.
    void remember(PictureState before, const PictureState& now, std::uint64_t change = 0);
    // The state to show instead of `now`, which the other direction takes; none at the end of the history.
    std::optional<PictureState> undo(PictureState now, std::uint64_t change = 0);
    std::optional<PictureState> redo(PictureState now, std::uint64_t change = 0);
    // Drops every step both ways, as when the box starts afresh.
    void forget();
    bool canUndo() const { return !undone_.empty(); }
    bool canRedo() const { return !redone_.empty(); }
    std::size_t undoSteps() const { return undone_.size(); }
    std::size_t redoSteps() const { return redone_.size(); }

private:
    friend class HistoryLedger;
    struct Step {
        std::uint64_t change;
        PictureState state;
    };
    void push(std::deque<Step>& steps, PictureState state, std::uint64_t change);

    std::shared_ptr<HistoryLedger> ledger_;
    std::deque<Step> undone_;  // newest last, so each side's oldest change is at its front
    std::deque<Step> redone_;
};

}  // namespace post

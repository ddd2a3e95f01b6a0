/*
 * Checks how undo histories that share one ledger count, share and drop picture bytes. Each test
 * makes a ledger, in some with a bound in bytes, hangs one or more histories on it and feeds them
 * before and after states. The counts are then read from bytesKept, undoSteps and redoSteps. Bytes
 * reach the histories through the ledger's share, so equal pictures are the same buffer and can be
 * compared by pointer.
 */
#include <gtest/gtest.h>

#include "picture_history.h"

using post::DisplayMode;
using post::HistoryLedger;
using post::PictureHistory;
using post::PictureState;

namespace {

// A state showing `size` bytes of `fill`, as shared through the ledger.
PictureState Showing(HistoryLedger& ledger, std::size_t size, std::uint8_t fill = 1)
{
    return {ledger.share(picture::PictureBytes(size, fill)), DisplayMode::Stretch, {0.5, 0.5}};
}

}  // namespace

TEST(PictureHistory, EqualBytesAreOneCopyWhereverTheyAreHeld)
{
    auto ledger = std::make_shared<HistoryLedger>();
    PictureHistory a(ledger), b(ledger);
    // Held through the test, so an equal pointer below means the same live buffer and not a reused
    // address.
    const PictureState big = Showing(*ledger, 1000, 7);
    EXPECT_EQ(Showing(*ledger, 1000, 7).bytes, big.bytes);
    EXPECT_NE(Showing(*ledger, 1000, 8).bytes, big.bytes);
    EXPECT_EQ(ledger->share({}), nullptr);
    for (int i = 0; i < 5; ++i) {
        a.remember(Showing(*ledger, 1000, 7), Showing(*ledger, 10, std::uint8_t(i)));
        b.remember(Showing(*ledger, 1000, 7), Showing(*ledger, 20, std::uint8_t(i)));
    }
    // The ten states before the changes hold the same 1000 bytes, counted once. The 10 and 20 byte
    // states after them are not counted.
    EXPECT_EQ(ledger->bytesKept(), 1000u);
}

TEST(PictureHistory, TheOldestChangeOfAnyBoxGoesFirstAndAPairGoesWhole)
{
    auto ledger = std::make_shared<HistoryLedger>(2500);
    PictureHistory cover(ledger), postAvatar(ledger), coverAvatar(ledger);
    const PictureState empty;
    // The avatars' pair, then the cover, then the pair again: 1000 bytes each, 3000 in all.
    const std::uint64_t first = ledger->newChange();
    postAvatar.remember(Showing(*ledger, 1000, 1), empty, first);
    coverAvatar.remember(Showing(*ledger, 1000, 1), empty, first);
    cover.remember(Showing(*ledger, 1000, 2), empty);
    EXPECT_EQ(ledger->bytesKept(), 2000u);
    const std::uint64_t third = ledger->newChange();
    postAvatar.remember(Showing(*ledger, 1000, 3), empty, third);
    // Over the bound: the pair's first change goes from both avatars, and only it.
    EXPECT_EQ(ledger->bytesKept(), 2000u);
    EXPECT_EQ(postAvatar.undoSteps(), 1u);
    EXPECT_EQ(coverAvatar.undoSteps(), 0u);
    EXPECT_EQ(cover.undoSteps(), 1u);
    // The pair's second half brings bytes already counted under the first half, so the total stays
    // at 2000 and nothing more is dropped.
    coverAvatar.remember(Showing(*ledger, 1000, 3), empty, third);
    EXPECT_EQ(coverAvatar.undoSteps(), 1u);
    EXPECT_EQ(ledger->bytesKept(), 2000u);
    EXPECT_EQ(postAvatar.undo(empty)->bytes, Showing(*ledger, 1000, 3).bytes);
}

TEST(PictureHistory, TheNewestChangeStaysThoughItAloneExceedsTheBound)
{
    auto ledger = std::make_shared<HistoryLedger>(100);
    PictureHistory box(ledger);
    box.remember(Showing(*ledger, 50, 1), {});
    // 50 + 500 passes the bound of 100, so the older step goes, and the 500 stay as the newest.
    box.remember(Showing(*ledger, 500, 2), {});
    EXPECT_EQ(box.undoSteps(), 1u);
    EXPECT_EQ(ledger->bytesKept(), 500u);
    // Small steps after it push it out.
    box.remember(Showing(*ledger, 10, 3), {});
    EXPECT_EQ(ledger->bytesKept(), 10u);
    ASSERT_TRUE(box.undo({}));
    EXPECT_FALSE(box.canUndo());
}

TEST(PictureHistory, UndoneStepsCountAndGoOldestFirstToo)
{
    auto ledger = std::make_shared<HistoryLedger>(3000);
    PictureHistory box(ledger);
    PictureState now = Showing(*ledger, 1000, 0);
    for (std::uint8_t i = 1; i <= 3; ++i) {
        PictureState next = Showing(*ledger, 1000, i);
        box.remember(now, next);
        now = next;
    }
    EXPECT_EQ(ledger->bytesKept(), 3000u);
    // Each undo moves a state across; what is counted stays the same.
    now = *box.undo(now);
    now = *box.undo(now);
    EXPECT_EQ(ledger->bytesKept(), 3000u);
    EXPECT_EQ(box.undoSteps(), 1u);
    EXPECT_EQ(box.redoSteps(), 2u);
    // A new change drops the redo side.
    box.remember(now, Showing(*ledger, 1000, 9));
    EXPECT_EQ(box.redoSteps(), 0u);
    EXPECT_EQ(ledger->bytesKept(), 2000u);
}

TEST(PictureHistory, KeepsItsStepsAndNoMore)
{
    auto ledger = std::make_shared<HistoryLedger>();
    PictureHistory box(ledger);
    for (std::size_t i = 0; i < PictureHistory::kSteps + 5; ++i)
        box.remember(Showing(*ledger, 10, std::uint8_t(i)), Showing(*ledger, 10, std::uint8_t(i + 1)));
    EXPECT_EQ(box.undoSteps(), PictureHistory::kSteps);
    // Needs a different fill in each kept step, since equal bytes count once; std::uint8_t(i)
    // repeats after 256.
    EXPECT_EQ(ledger->bytesKept(), 10 * PictureHistory::kSteps);
}

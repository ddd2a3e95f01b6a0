// Memory of a post holding nine phone photographs (--megapixels, 24) in its picture area: the peak heap of one
// Ctrl+S (file written) above what the window held before, against the nine decoded again at the DCT scale that
// covers their 3x cells, those scaled to the cells, and the 1176 x 2124 image; and what stays resident after the
// nine are removed one by one and the history is walked back and forth, against the history's byte bound.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

#include "control_names.h"
#include "counted_heap.h"
#include "freed_memory.h"
#include "picture_area.h"
#include "picture_box.h"
#include "picture_history.h"
#include "picture_operations.h"
#include "post_picture.h"
#include "read_whole_file.h"
#include "shown_window.h"
#include "support.h"

namespace {

constexpr int kNine = 9;

QStringList NineFiles(const QTemporaryDir& dir, const bench::JpegFixture& photo)
{
    return bench::DistinctCopies(dir.path(), photo, kNine);
}

// What the 3x picture has to hold for the cells: each decoded again for its 3x cell, and that scaled to the cell.
long long NeededBytes(post::PictureArea& area)
{
    long long total = 0;
    for (int i = 0; i < area.count(); ++i) {
        const post::PictureBox* cell = area.cell(i);
        const QSize device = cell->size() * app::kPictureScale;
        const picture::DecodeResult finer = picture::DecodePicture(cell->pictureBytes(), {device.width(), device.height()});
        if (finer)
            total += 4LL * finer.picture->width * finer.picture->height + 4LL * device.width() * device.height();
    }
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    app::ReturnLargeBlocksWhenFreed();
    QApplication application(argc, argv);
    const QString out = bench::TakeFlag(argc, argv, "--json", QStringLiteral("picture_set_memory.json"));
    const int megapixels = bench::TakeFlag(argc, argv, "--megapixels", QStringLiteral("24")).toInt();
    post::PostWindow& window = bench::ShownWindow();
    QTemporaryDir dir;
    const QStringList files = NineFiles(dir, bench::PhotoJpeg(megapixels));
    if (files.size() != kNine)
        return 1;
    post::PictureArea& area = *window.pictureArea(post::kMainPicture);
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long start = bench::ResidentKb();

    post::DropPictures(window, post::kMainPicture, files);
    if (!bench::WaitFor([&] { return area.count() == kNine && !window.picturesLoading(); }, 60000))
        return 1;
    QCoreApplication::processEvents();
    const long withNine = bench::ResidentKb();

    malloc_trim(0);
    const long long heapBefore = bench::LiveHeapBytes();
    bench::ResetPeakHeap();
    {
        const picture::PngResult png = app::PictureFileBytes(app::PostPicture(window));
        app::WritePictureFile(dir.filePath(QStringLiteral("post.png")), png.bytes);
    }
    const long long saveHeap = bench::PeakHeapBytes() - heapBefore;
    const long long needed = NeededBytes(area);
    const long long image = 4LL * window.width() * app::kPictureScale * window.height() * app::kPictureScale;

    // Removed one by one, then every step undone and redone.
    for (int i = 0; i < kNine; ++i)
        post::RemovePicture(window, post::kMainPicture, 0);
    int steps = 0;
    while (post::UndoPicture(window, post::kMainPicture))
        ++steps;
    while (post::RedoPicture(window, post::kMainPicture)) {
    }
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long after = bench::ResidentKb();
    const post::HistoryLedger& ledger = area.history().ledger();

    FILE* json = std::fopen(out.toLocal8Bit().constData(), "w");
    if (!json)
        return 1;
    std::fprintf(json,
                 "{\"megapixels\": %d, \"save_heap_kb\": %lld, \"needed_kb\": %lld, \"image_kb\": %lld,\n"
                 " \"start_kb\": %ld, \"with_nine_kb\": %ld, \"after_kb\": %ld, \"steps\": %d,\n"
                 " \"kept_bytes\": %zu, \"bound_bytes\": %zu, \"count_after\": %d}\n",
                 megapixels, saveHeap / 1024, needed / 1024, image / 1024, start, withNine, after, steps,
                 ledger.bytesKept(), ledger.maxBytes(), area.count());
    std::fclose(json);
    bench::CloseShownWindow();
    return 0;
}

// Peak memory of one Ctrl+Shift+C and one Ctrl+S (file written) of a post holding 50 MP (--megapixels) photographs in the cover
// and the main picture, above what the window held before, against what the 3x picture has to hold: the pictures
// decoded again at the DCT scale that covers 3x their boxes, those scaled to the boxes, and the 1176 x 2124 image.
// The heap is counted by this program's own malloc (live bytes, exact peak); the resident peak is the kernel's.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <malloc.h>

#include "control_names.h"
#include "counted_heap.h"
#include "picture_box.h"
#include "post_picture.h"
#include "read_whole_file.h"
#include "shown_window.h"
#include "support.h"

namespace {

long StatusKb(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(status);
    return kb;
}

// What each box decodes again for a 3x picture, where its screen pixels are coarser, plus that scaled to the box.
long long NeededBytes(post::PostWindow& window)
{
    long long total = 0;
    for (const QString name : {post::kCover, post::kMainPicture, post::kPostAvatar, post::kCoverAvatar,
                               post::kIconStrip, post::kLikeIcon, post::kCommentButton}) {
        const post::PictureBox* box = window.pictureBox(name);
        if (!box || !box->picture())
            continue;
        const QSize device = box->size() * app::kPictureScale;
        const picture::Picture& shown = *box->picture();
        if (shown.width >= std::min(device.width(), shown.naturalWidth) &&
            shown.height >= std::min(device.height(), shown.naturalHeight))
            continue;
        const picture::DecodeResult finer = picture::DecodePicture(box->pictureBytes(), {device.width(), device.height()});
        if (finer)
            total += 4LL * finer.picture->width * finer.picture->height + 4LL * device.width() * device.height();
    }
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString out = bench::TakeFlag(argc, argv, "--json", QStringLiteral("picture_memory.json"));
    const int megapixels = bench::TakeFlag(argc, argv, "--megapixels", QStringLiteral("50")).toInt();
    post::PostWindow& window = bench::ShownWindow();
    const bench::JpegFixture photo = bench::PhotoJpeg(megapixels);
    window.setPicture(post::kCover, post::ReadWholeFile(photo.path));
    window.setPicture(post::kMainPicture, post::ReadWholeFile(photo.path));
    QCoreApplication::processEvents();
    const long long needed = NeededBytes(window);
    const long long image = 4LL * window.width() * app::kPictureScale * window.height() * app::kPictureScale;
    QTemporaryDir dir;
    long long heap[2] = {0, 0};
    long resident[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        malloc_trim(0);
        // "5" resets the kernel's peak resident size to the present one.
        FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        const bool reset = clear && std::fputs("5", clear) >= 0 && std::fclose(clear) == 0;
        const long rssBefore = StatusKb("VmRSS");
        const long long heapBefore = bench::LiveHeapBytes();
        bench::ResetPeakHeap();
        if (run == 0) {
            app::CopyPostPicture(window);
        } else {
            const picture::PngResult png = app::PictureFileBytes(app::PostPicture(window));
            app::WritePictureFile(dir.filePath(QStringLiteral("post.png")), png.bytes);
        }
        heap[run] = bench::PeakHeapBytes() - heapBefore;
        resident[run] = reset ? StatusKb("VmHWM") - rssBefore : -1;
    }
    FILE* json = std::fopen(out.toLocal8Bit().constData(), "w");
    if (!json)
        return 1;
    std::fprintf(json,
                 "{\"megapixels\": %d, \"copy_heap_kb\": %lld, \"save_heap_kb\": %lld, \"copy_resident_kb\": %ld, "
                 "\"save_resident_kb\": %ld, \"needed_kb\": %lld, \"image_kb\": %lld}\n",
                 photo.megapixels, heap[0] / 1024, heap[1] / 1024, resident[0], resident[1], needed / 1024,
                 image / 1024);
    std::fclose(json);
    bench::CloseShownWindow();
    return 0;
}

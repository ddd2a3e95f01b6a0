// Nine phone photographs (--megapixels, 24) dropped onto the picture area at once: the time until all nine show
// against libjpeg-turbo decoding the nine at the same DCT scales on as many threads as the tool may use, the
// longest the window's event loop went unanswered during the drop, and Ctrl+S's work with the nine shown against
// the nine decoded again for 3x plus a bare 3x render and libpng. Writes one JSON object (--json); run it under
// taskset for the rows on fewer CPUs.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "control_names.h"
#include "picture/png_write.h"
#include "picture/usable_cpus.h"
#include "picture_area.h"
#include "picture_box.h"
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

// The smallest scale_num/8 whose output covers `device`, as the tool is meant to choose it.
unsigned CoveringScale(jpeg_decompress_struct& cinfo, QSize device)
{
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo.scale_num = num;
        cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&cinfo);
        if (int(cinfo.output_width) >= device.width() && int(cinfo.output_height) >= device.height())
            return num;
    }
    return 8;
}

// libjpeg-turbo reading the file and decoding it at the scale that covers `device`, nothing else.
void BareDecode(const QString& path, QSize device)
{
    const picture::PictureBytes bytes = post::ReadWholeFile(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    CoveringScale(cinfo, device);
    jpeg_start_decompress(&cinfo);
    std::vector<std::uint8_t> pixels(std::size_t(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + std::size_t(cinfo.output_width) * 4 * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// The nine decoded at once on as many threads as the tool's pools get.
double BareDecodeNine(const QStringList& files, QSize device)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<int> next{0};
    const int threads = std::min(picture::UsableCpus(), int(files.size()));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = next++; i < files.size(); i = next++)
                BareDecode(files[i], device);
        });
    for (std::thread& worker : workers)
        worker.join();
    return double(clock.nsecsElapsed()) / 1e6;
}

bool AllShown(post::PictureArea& area)
{
    if (area.count() != kNine)
        return false;
    for (int i = 0; i < kNine; ++i)
        if (!area.cell(i)->picture())
            return false;
    return true;
}

struct DropFigures {
    double ms = 0;
    double longestStallMs = 0;
};

// From the drop to the nine shown and painted, with a 1 ms timer noting the longest gap between its turns.
DropFigures DropNine(post::PostWindow& window, const QStringList& files)
{
    post::PictureArea& area = *window.pictureArea(post::kMainPicture);
    QElapsedTimer clock, sinceTurn;
    double longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    clock.start();
    sinceTurn.start();
    probe.start();
    post::DropPictures(window, post::kMainPicture, files);
    // An event loop of its own, as the window's: waiting in it takes no CPU from the workers.
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (AllShown(area) && !window.picturesLoading())
            loop.quit();
    });
    check.start();
    loop.exec();
    area.repaint();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    probe.stop();
    longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
    return {ms, longest};
}

void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

std::size_t BareLibpng(const QImage& image, const picture::PngCompression& settings)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, settings.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_bgr(png);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// The nine decoded again at the scale covering their 3x cells, a bare render of the window at 3x and libpng.
double SaveFloor(post::PostWindow& window, const QStringList& files, QSize cell3x)
{
    QElapsedTimer clock;
    clock.start();
    BareDecodeNine(files, cell3x);
    QImage image(window.size() * app::kPictureScale, QImage::Format_RGB32);
    image.setDevicePixelRatio(app::kPictureScale);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    BareLibpng(image, picture::PictureFileCompression());
    return double(clock.nsecsElapsed()) / 1e6;
}

double SaveWork(post::PostWindow& window)
{
    QElapsedTimer clock;
    clock.start();
    const picture::PngResult png = app::PictureFileBytes(app::PostPicture(window));
    if (png.bytes.empty())
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString out = bench::TakeFlag(argc, argv, "--json", QStringLiteral("picture_set_bench.json"));
    const int megapixels = bench::TakeFlag(argc, argv, "--megapixels", QStringLiteral("24")).toInt();
    const int runs = std::max(1, bench::TakeFlag(argc, argv, "--runs", QStringLiteral("5")).toInt());
    post::PostWindow& window = bench::ShownWindow();
    QTemporaryDir dir;
    const QStringList files = NineFiles(dir, bench::PhotoJpeg(megapixels));
    if (files.size() != kNine)
        return 1;
    post::PictureArea& area = *window.pictureArea(post::kMainPicture);
    std::vector<double> drop, floor, stall, save, saveFloor;
    QSize cell, cell3x;
    for (int run = 0; run < runs; ++run) {
        // Back to the sample's one picture, then the nine dropped onto it; the floor beside it in turn.
        post::UndoPicture(window, post::kMainPicture);
        bench::WaitFor([&] { return area.count() == 1; });
        const DropFigures figures = DropNine(window, files);
        if (!AllShown(area))
            return 1;
        drop.push_back(figures.ms);
        stall.push_back(figures.longestStallMs);
        const qreal ratio = area.cell(0)->devicePixelRatioF();
        cell = QSize(int(std::ceil(area.cell(0)->width() * ratio)), int(std::ceil(area.cell(0)->height() * ratio)));
        cell3x = area.cell(0)->size() * app::kPictureScale;
        floor.push_back(BareDecodeNine(files, cell));
        save.push_back(SaveWork(window));
        saveFloor.push_back(SaveFloor(window, files, cell3x));
    }
    FILE* json = std::fopen(out.toLocal8Bit().constData(), "w");
    if (!json)
        return 1;
    std::fprintf(json,
                 "{\"megapixels\": %d, \"cpus\": %d, \"runs\": %d, \"drop_ms\": %.2f, \"drop_floor_ms\": %.2f,\n"
                 " \"longest_stall_ms\": %.2f, \"worst_stall_ms\": %.2f, \"save_ms\": %.2f, \"save_floor_ms\": %.2f}\n",
                 megapixels, picture::UsableCpus(), runs, Median(drop), Median(floor), Median(stall),
                 *std::max_element(stall.begin(), stall.end()), Median(save), Median(saveFloor));
    std::fclose(json);
    bench::CloseShownWindow();
    return 0;
}

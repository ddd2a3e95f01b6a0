// Replacing the cover with a large JPEG: the tool's path against libjpeg-turbo alone and against a naive full decode;
// also with a portrait phone photo (landscape pixels and Exif orientation 6), which the tool turns upright, and the
// same photo cropped to fill the main picture, put there by the replacement path and brought back by an undo.
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <vector>

#include <jpeglib.h>

#include "control_names.h"
#include "picture_box.h"
#include "picture_operations.h"
#include "read_whole_file.h"
#include "shown_window.h"
#include "support.h"

namespace {

struct Decompressor {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    explicit Decompressor(const picture::PictureBytes& bytes)
    {
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        // The byte order of QImage::Format_RGB32 on little-endian machines.
        cinfo.out_color_space = JCS_EXT_BGRX;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }

    // Decodes into rows of `stride` bytes at `pixels`, several rows per call as libjpeg prefers.
    void read(std::uint8_t* pixels, std::size_t stride)
    {
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[16];
            const unsigned count = std::min(16u, cinfo.output_height - cinfo.output_scanline);
            for (unsigned i = 0; i < count; ++i)
                rows[i] = pixels + stride * (cinfo.output_scanline + i);
            jpeg_read_scanlines(&cinfo, rows, count);
        }
        jpeg_finish_decompress(&cinfo);
    }
};

// The smallest scale_num/8 whose output still covers the box: the choice the tool is meant to make.
unsigned CoveringScale(const picture::PictureBytes& bytes, QSize box)
{
    Decompressor d(bytes);
    for (unsigned num = 1; num <= 8; ++num) {
        d.cinfo.scale_num = num;
        d.cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&d.cinfo);
        if (static_cast<int>(d.cinfo.output_width) >= box.width() && static_cast<int>(d.cinfo.output_height) >= box.height())
            return num;
    }
    return 8;
}

QSize DeviceSize(const QWidget& box)
{
    const qreal ratio = box.devicePixelRatioF();
    return {static_cast<int>(std::ceil(box.width() * ratio)), static_cast<int>(std::ceil(box.height() * ratio))};
}

// The size the box decoded at, or the reason it decoded nothing; false when it did not.
bool ReportDecodedSize(benchmark::State& state, const post::PictureBox& box)
{
    if (!box.picture()) {
        state.SkipWithError(qPrintable(box.decodeFailure()));
        return false;
    }
    state.counters["decoded_w"] = box.picture()->width;
    state.counters["decoded_h"] = box.picture()->height;
    return true;
}

void Product(benchmark::State& state, bench::JpegFixture fixture)
{
    post::PictureBox* box = bench::ShownWindow().pictureBox(post::kCover);
    for (auto _ : state) {
        box->setPicture(post::ReadWholeFile(fixture.path));
        box->repaint();
    }
    if (!ReportDecodedSize(state, *box))
        return;
}

// libjpeg-turbo's decode of the stored rows at the scale covering the box, upright; it turns nothing.
void Floor(benchmark::State& state, bench::JpegFixture fixture, QString name)
{
    QSize device = DeviceSize(*bench::ShownWindow().pictureBox(name));
    if (fixture.orientation >= 5)
        device.transpose();
    const unsigned num = CoveringScale(post::ReadWholeFile(fixture.path), device);
    std::vector<std::uint8_t> pixels;
    unsigned width = 0, height = 0;
    for (auto _ : state) {
        const picture::PictureBytes bytes = post::ReadWholeFile(fixture.path);
        Decompressor d(bytes);
        d.cinfo.scale_num = num;
        d.cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&d.cinfo);
        width = d.cinfo.output_width;
        height = d.cinfo.output_height;
        pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
        d.read(pixels.data(), static_cast<std::size_t>(width) * 4);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["decoded_w"] = width;
    state.counters["decoded_h"] = height;
    state.counters["scale_num"] = num;
}

void Naive(benchmark::State& state, bench::JpegFixture fixture)
{
    const QSize device = DeviceSize(*bench::ShownWindow().pictureBox(post::kCover));
    for (auto _ : state) {
        const picture::PictureBytes bytes = post::ReadWholeFile(fixture.path);
        Decompressor d(bytes);
        jpeg_calc_output_dimensions(&d.cinfo);
        QImage full(static_cast<int>(d.cinfo.output_width), static_cast<int>(d.cinfo.output_height), QImage::Format_RGB32);
        d.read(full.bits(), static_cast<std::size_t>(full.bytesPerLine()));
        QImage shown = full.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(shown.constBits());
    }
}

// The picture library alone, asked for the box's size: what the tool adds after it is the rest of Product.
void Decode(benchmark::State& state, bench::JpegFixture fixture)
{
    const QSize device = DeviceSize(*bench::ShownWindow().pictureBox(post::kCover));
    for (auto _ : state) {
        picture::DecodeResult result =
            picture::DecodePicture(post::ReadWholeFile(fixture.path), {device.width(), device.height()});
        benchmark::DoNotOptimize(result.picture);
    }
}

// The main picture cropped to fill, replaced as the dialog's choice is: the history remembers the picture before.
void CropProduct(benchmark::State& state, bench::JpegFixture fixture)
{
    post::PostWindow& window = bench::ShownWindow();
    post::PictureBox* box = window.pictureBox(post::kMainPicture);
    post::SetFit(window, post::kMainPicture, post::DisplayMode::Crop);
    for (auto _ : state) {
        post::FillBoxes(
            window, {post::kMainPicture}, [&] { return post::ReadWholeFile(fixture.path); }, post::Fill::Always);
        box->repaint();
    }
    if (!ReportDecodedSize(state, *box))
        return;
    post::SetFit(window, post::kMainPicture, post::DisplayMode::Stretch);
}

// An undo that brings the cropped photo back in place of a small picture put over it; the redo is not timed.
void CropUndo(benchmark::State& state, bench::JpegFixture fixture, bench::JpegFixture over)
{
    post::PostWindow& window = bench::ShownWindow();
    post::PictureBox* box = window.pictureBox(post::kMainPicture);
    post::SetFit(window, post::kMainPicture, post::DisplayMode::Crop);
    post::FillBoxes(
        window, {post::kMainPicture}, [&] { return post::ReadWholeFile(fixture.path); }, post::Fill::Always);
    post::FillBoxes(window, {post::kMainPicture}, [&] { return post::ReadWholeFile(over.path); }, post::Fill::Always);
    for (auto _ : state) {
        if (!post::UndoPicture(window, post::kMainPicture)) {
            state.SkipWithError("nothing to undo");
            return;
        }
        box->repaint();
        state.PauseTiming();
        post::RedoPicture(window, post::kMainPicture);
        box->repaint();
        state.ResumeTiming();
    }
    post::SetFit(window, post::kMainPicture, post::DisplayMode::Stretch);
}

// Repaints after the replacement must only draw cached pixels, whatever the file's size.
void Repaint(benchmark::State& state, bench::JpegFixture fixture)
{
    post::PictureBox* box = bench::ShownWindow().pictureBox(post::kCover);
    box->setPicture(post::ReadWholeFile(fixture.path));
    box->repaint();
    for (auto _ : state)
        box->repaint();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const std::vector<int> sizes = bench::ParseSizes(bench::TakeFlag(argc, argv, "--sizes", QStringLiteral("1,12,24,50")));
    const std::vector<int> portraits = bench::ParseSizes(bench::TakeFlag(argc, argv, "--portrait-sizes", QStringLiteral("24")));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::ShownWindow();
    for (int mp : sizes) {
        const bench::JpegFixture fixture = bench::PhotoJpeg(mp);
        const auto name = [mp](std::string base) { return base.append("/").append(std::to_string(mp)).append("MP"); };
        bench::Wall(benchmark::RegisterBenchmark(name("replace/product").c_str(), Product, fixture));
        bench::Wall(benchmark::RegisterBenchmark(name("replace/floor").c_str(), Floor, fixture, post::kCover));
        bench::Wall(benchmark::RegisterBenchmark(name("replace/naive").c_str(), Naive, fixture));
        bench::Wall(benchmark::RegisterBenchmark(name("replace/stage/decode").c_str(), Decode, fixture));
        bench::Wall(benchmark::RegisterBenchmark(name("repaint/cover").c_str(), Repaint, fixture));
    }
    for (int mp : portraits) {
        const bench::JpegFixture fixture = bench::PortraitPhoneJpeg(mp);
        const auto name = [mp](std::string base) { return base.append("/").append(std::to_string(mp)).append("MP-portrait"); };
        bench::Wall(benchmark::RegisterBenchmark(name("replace/product").c_str(), Product, fixture));
        bench::Wall(benchmark::RegisterBenchmark(name("replace/floor").c_str(), Floor, fixture, post::kCover));
        bench::Wall(benchmark::RegisterBenchmark(name("replace/stage/decode").c_str(), Decode, fixture));
        bench::Wall(benchmark::RegisterBenchmark(name("crop/product").c_str(), CropProduct, fixture));
        bench::Wall(benchmark::RegisterBenchmark(name("crop/undo").c_str(), CropUndo, fixture, bench::PhotoJpeg(1)));
        bench::Wall(benchmark::RegisterBenchmark(name("crop/floor").c_str(), Floor, fixture, post::kMainPicture));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::CloseShownWindow();
    return 0;
}

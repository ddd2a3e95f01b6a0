// The post picture at 3x: Ctrl+S's work and Ctrl+Shift+C's against a bare render plus libpng or the clipboard,
// and the PNG's size against libpng's defaults across compression settings (one thread, as libpng has).
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <png.h>

#include "picture/png_write.h"
#include "post_picture.h"
#include "shown_window.h"
#include "support.h"

namespace {

// The least a 3x picture can cost: one render into a fresh image, without the restacking or caret
// hiding of the export code. A 392 x 708 window gives 1176 x 2124 pixels.
QImage BareRender(QWidget& window)
{
    QImage image(window.size() * app::kPictureScale, QImage::Format_RGB32);
    // Must be set before rendering: without it the window would be drawn at 1x and cover only a
    // ninth of the image.
    image.setDevicePixelRatio(app::kPictureScale);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// libpng's write callback: the io pointer is the vector handed to png_set_write_fn, and each chunk
// is added at its end.
void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but a null callback would make libpng use its default one, which
// treats the io pointer as a FILE.
void NoFlush(png_structp) {}

// libpng as a program would call it for these pixels; `settings` null leaves libpng at its defaults.
std::vector<std::uint8_t> BareLibpng(const QImage& image, const picture::PngCompression* settings)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back to here; both structures are freed and the caller gets an
    // empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (settings) {
        png_set_compression_level(png, settings->level);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, settings->filters);
    }
    png_write_info(png, info);
    // The header promises three channels, but each pixel takes four bytes: blue, green, red and an
    // unused one on little-endian machines. The filler call drops the fourth byte and the bgr call
    // puts the others in RGB order. Both follow png_write_info, so they affect the rows only.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_bgr(png);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Times rendering and PNG encoding together, without touching the disk. The size reported is that
// of the last pass.
void SaveWork(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const picture::PngResult png = app::PictureFileBytes(app::PostPicture(window));
        bytes = png.bytes.size();
        benchmark::DoNotOptimize(png.bytes.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

// The counterpart of SaveWork: a bare render and libpng at the same level and filters, so the gap
// between the two is not caused by different settings.
void SaveFloor(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    const picture::PngCompression settings = picture::PictureFileCompression();
    for (auto _ : state) {
        const std::vector<std::uint8_t> png = BareLibpng(BareRender(window), &settings);
        benchmark::DoNotOptimize(png.data());
    }
}

// SaveWork's steps plus the file itself. Every pass uses the same path, so from the second one on
// a file is already there to be replaced.
void SaveToFile(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("post.png"));
    for (auto _ : state) {
        const picture::PngResult png = app::PictureFileBytes(app::PostPicture(window));
        // An empty string from WritePictureFile means success; other text describes the failure.
        if (!app::WritePictureFile(path, png.bytes).isEmpty())
            state.SkipWithError("the file was not written");
    }
}

void Copy(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state)
        app::CopyPostPicture(window);
    // Checked once after the timed loop, so reading the clipboard back adds nothing to the figure.
    // For a window 392 wide, the image must be 1176 wide.
    if (QGuiApplication::clipboard()->image().width() != window.width() * app::kPictureScale)
        state.SkipWithError("the clipboard holds no post picture");
}

void CopyFloor(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state)
        QGuiApplication::clipboard()->setImage(BareRender(window));
}

// The rendering share of both SaveWork and Copy; RenderFloor is the figure to hold it against.
void Render(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state) {
        const QImage image = app::PostPicture(window);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void RenderFloor(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state) {
        const QImage image = BareRender(window);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The writer alone on the default post's picture, with its file's size and libpng's default size beside it.
void EncodeWith(benchmark::State& state, const picture::PngCompression& settings)
{
    // Rendered once before the loop, so only the encoder is timed.
    const QImage image = app::PostPicture(bench::ShownWindow());
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The writer takes 32-bit pixels and a stride counted in pixels, hence the division: 4704
        // bytes per line for a width of 1176 give 1176.
        const picture::PngResult png = picture::EncodePngRgb(
            image.width(), image.height(), reinterpret_cast<const std::uint32_t*>(image.constBits()),
            static_cast<std::size_t>(image.bytesPerLine() / 4), settings);
        bytes = png.bytes.size();
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
    // libpng runs here after the loop, so its time stays out of the result.
    state.counters["default_bytes"] = static_cast<double>(BareLibpng(image, nullptr).size());
}

// One compression setting on the default post's picture, with libpng's default size beside it.
void Compression(benchmark::State& state)
{
    // The arguments arrive in the order given to Args in main: level, then filter mask. The thread
    // count is not set here and keeps the struct's default.
    EncodeWith(state, {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
}

// The writer on a given number of threads, encoding only, with the size of its file.
void EncodeOnThreads(benchmark::State& state)
{
    // Starts from the settings used for real files and changes the thread count alone, so the runs
    // differ in nothing else.
    picture::PngCompression settings = picture::PictureFileCompression();
    settings.threads = static_cast<int>(state.range(0));
    EncodeWith(state, settings);
}

// libpng encoding only, at the writer's settings: the floor of the one-thread figure.
void LibpngSameSettings(benchmark::State& state)
{
    const QImage image = app::PostPicture(bench::ShownWindow());
    const picture::PngCompression settings = picture::PictureFileCompression();
    for (auto _ : state) {
        const std::vector<std::uint8_t> png = BareLibpng(image, &settings);
        benchmark::DoNotOptimize(png.data());
    }
}

// Null settings leave level and filters to libpng; the size counter is the yardstick for the
// writer's own files.
void LibpngDefault(benchmark::State& state)
{
    const QImage image = app::PostPicture(bench::ShownWindow());
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = BareLibpng(image, nullptr).size();
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the library's own flags by now; anything left over is reported and
    // ends the program.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::ShownWindow();
    bench::Wall(benchmark::RegisterBenchmark("picture/save_work", SaveWork));
    bench::Wall(benchmark::RegisterBenchmark("picture/save_floor", SaveFloor));
    bench::Wall(benchmark::RegisterBenchmark("picture/save_to_file", SaveToFile));
    bench::Wall(benchmark::RegisterBenchmark("picture/copy", Copy));
    bench::Wall(benchmark::RegisterBenchmark("picture/copy_floor", CopyFloor));
    bench::Wall(benchmark::RegisterBenchmark("picture/stage/render", Render));
    bench::Wall(benchmark::RegisterBenchmark("picture/stage/render_floor", RenderFloor));
    bench::Wall(benchmark::RegisterBenchmark("picture/png/libpng_default", LibpngDefault));
    bench::Wall(benchmark::RegisterBenchmark("picture/png/libpng_same_settings", LibpngSameSettings));
    for (const int threads : {1, 2, 4, 8})
        bench::Wall(benchmark::RegisterBenchmark("picture/png/threads", EncodeOnThreads)->Arg(threads));
    // Six levels times five filter masks make 30 runs under one name, told apart by the two
    // arguments the library appends to it.
    for (const int level : {1, 2, 3, 4, 6, 9})
        for (const int filters : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH, PNG_ALL_FILTERS})
            bench::Wall(benchmark::RegisterBenchmark("picture/png/level", Compression)->Args({level, filters}));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed while `application` still exists, since a widget must not outlive it.
    bench::CloseShownWindow();
    return 0;
}

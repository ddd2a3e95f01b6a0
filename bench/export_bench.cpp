// One whole export to the clipboard against a bare render of the window, with the export's stages apart.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <benchmark/benchmark.h>

#include "control_names.h"
#include "picture/bmp.h"
#include "picture_image.h"
#include "shown_window.h"
#include "support.h"
#include "window_picture.h"

namespace {

// `settle` also runs what the export leaves for the event loop, such as repaints of the edit boxes.
void Export(benchmark::State& state, bool settle)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state) {
        app::ExportScreenshot(window);
        if (settle)
            QCoreApplication::sendPostedEvents();
    }
    if (QGuiApplication::clipboard()->image().size() != window.size())
        state.SkipWithError("the clipboard holds no image of the window");
}

void RenderFloor(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state) {
        QImage image(window.size(), QImage::Format_RGB32);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The export's own path done by Qt's code: the window rendered, written as a BMP file and read back (the export
// hands its capture on as BMP bytes), and given to the clipboard. The bare render alone leaves out the BMP's
// writing and reading, which together cost more than the render.
void BmpRoundTripFloor(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state) {
        QImage image(window.size(), QImage::Format_RGB32);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        QGuiApplication::clipboard()->setImage(QImage::fromData(bmp, "BMP"));
    }
}

// What the export's restacking costs, the repaint it schedules included.
void Restack(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state) {
        window.restack(post::kCoverNickname, post::Restack::Top);
        window.restack(post::kCover, post::Restack::Bottom);
        QCoreApplication::sendPostedEvents();
    }
}

void Capture(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    for (auto _ : state) {
        picture::PictureBytes bmp = app::CaptureWindowImage(&window);
        benchmark::DoNotOptimize(bmp.data());
    }
}

void EncodeBmp(benchmark::State& state)
{
    post::PostWindow& window = bench::ShownWindow();
    QImage image(window.size(), QImage::Format_RGB32);
    window.render(&image);
    for (auto _ : state) {
        picture::PictureBytes bmp = picture::EncodeBmp24(image.width(), image.height(),
                                                         reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                                         static_cast<std::size_t>(image.bytesPerLine() / 4));
        benchmark::DoNotOptimize(bmp.data());
    }
}

void BitmapFromBmp(benchmark::State& state)
{
    const picture::PictureBytes bmp = app::CaptureWindowImage(&bench::ShownWindow());
    for (auto _ : state) {
        QImage bitmap = post::PictureToBitmap(bmp);
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}

void ToClipboard(benchmark::State& state)
{
    const picture::PictureBytes bmp = app::CaptureWindowImage(&bench::ShownWindow());
    for (auto _ : state)
        app::CopyPictureToClipboard(bmp);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::ShownWindow();
    bench::Wall(benchmark::RegisterBenchmark("export/whole", Export, false));
    bench::Wall(benchmark::RegisterBenchmark("export/whole_settled", Export, true));
    bench::Wall(benchmark::RegisterBenchmark("export/render_floor", RenderFloor));
    bench::Wall(benchmark::RegisterBenchmark("export/bmp_round_trip_floor", BmpRoundTripFloor));
    bench::Wall(benchmark::RegisterBenchmark("export/stage/restack", Restack));
    bench::Wall(benchmark::RegisterBenchmark("export/stage/capture", Capture));
    bench::Wall(benchmark::RegisterBenchmark("export/stage/encode_bmp", EncodeBmp));
    bench::Wall(benchmark::RegisterBenchmark("export/stage/picture_to_bitmap", BitmapFromBmp));
    bench::Wall(benchmark::RegisterBenchmark("export/stage/to_clipboard", ToClipboard));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::CloseShownWindow();
    return 0;
}

// A post file of nine phone photographs: saving it (built straight into the file) against writing the same bytes
// as one file, and opening it (read, unpacked, each photograph decoded) against reading those bytes and decoding
// them; then both through a shown window, as the page menu does them, the nine decoded for the area's cells. The
// post file's cost is what it adds to moving the photographs' bytes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <future>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "control_names.h"
#include "picture_area.h"
#include "picture/picture.h"
#include "post_file.h"
#include "post_actions.h"
#include "post_picture.h"
#include "read_whole_file.h"
#include "shown_window.h"
#include "support.h"
#include "window_document.h"

namespace {

struct Fixture {
    QTemporaryDir dir;
    post::PostDocument document;
    std::vector<std::shared_ptr<const picture::PictureBytes>> photos;
    picture::PictureBytes concatenated;  // the photographs' bytes one after another, as one file would hold them
    QString postPath;
    QString plainPath;
};

Fixture& TheFixture(int megapixels)
{
    static Fixture fixture;
    if (!fixture.photos.empty())
        return fixture;
    const bench::JpegFixture jpeg = bench::PhotoJpeg(megapixels);
    const picture::PictureBytes base = post::ReadWholeFile(jpeg.path);
    // Nine photographs that differ (a comment of their own after SOI), so the file holds nine, not one kept once.
    for (int i = 0; i < 9; ++i) {
        const std::uint8_t comment[] = {0xFF, 0xFE, 0x00, 0x03, static_cast<std::uint8_t>('0' + i)};
        auto photo = std::make_shared<picture::PictureBytes>(base.size() + sizeof comment);
        std::copy_n(base.begin(), 2, photo->begin());
        std::copy(std::begin(comment), std::end(comment), photo->begin() + 2);
        std::copy(base.begin() + 2, base.end(), photo->begin() + 2 + sizeof comment);
        fixture.concatenated.insert(fixture.concatenated.end(), photo->begin(), photo->end());
        post::PostPicture picture;
        picture.bytes = photo;
        picture.mode = post::DisplayMode::Crop;
        fixture.document.mainPictures.push_back(picture);
        fixture.photos.push_back(std::move(photo));
    }
    fixture.document.texts[post::kPostText] = QStringLiteral("九张照片");
    fixture.postPath = fixture.dir.filePath(QStringLiteral("post.varopost"));
    fixture.plainPath = fixture.dir.filePath(QStringLiteral("photos.bin"));
    return fixture;
}

int g_megapixels = 24;

void Fail(benchmark::State& state, const QString& why)
{
    state.SkipWithError(why.toUtf8().constData());
}

// As the page menu saves: the archive written straight into the file as it is built.
void Save(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    for (auto _ : state)
        if (const QString failure = app::WritePostFile(f.postPath, f.document); !failure.isEmpty())
            return Fail(state, failure);
    state.counters["file_bytes"] = static_cast<double>(QFile(f.postPath).size());
    state.counters["photo_bytes"] = static_cast<double>(f.concatenated.size());
}

// The archive built whole in memory first, then written: the way a name too long for a temporary name beside it
// goes.
void SaveBuiltFirst(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    for (auto _ : state) {
        const post::PostFileWriteResult file = post::PostFileBytes(f.document);
        const QString failure = file.bytes.empty() ? file.reason : app::WritePictureFile(f.postPath, file.bytes);
        if (!failure.isEmpty())
            return Fail(state, failure);
    }
    state.counters["file_bytes"] = static_cast<double>(QFile(f.postPath).size());
    state.counters["photo_bytes"] = static_cast<double>(f.concatenated.size());
}

void SaveFloor(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    for (auto _ : state)
        if (const QString failure = app::WritePictureFile(f.plainPath, f.concatenated); !failure.isEmpty())
            return Fail(state, failure);
}

void Build(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    for (auto _ : state) {
        const post::PostFileWriteResult file = post::PostFileBytes(f.document);
        benchmark::DoNotOptimize(file.bytes.data());
    }
}

// The bytes copied into one buffer of the right size; with crc, also the CRC-32 every ZIP entry must carry.
void BuildFloor(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    const bool crc = state.range(0) != 0;
    for (auto _ : state) {
        picture::PictureBytes copy;
        copy.reserve(f.concatenated.size());
        for (const auto& photo : f.photos) {
            copy.insert(copy.end(), photo->begin(), photo->end());
            if (crc)
                benchmark::DoNotOptimize(crc32_z(0, photo->data(), photo->size()));
        }
        benchmark::DoNotOptimize(copy.data());
    }
}

// Opening: the file read whole, unpacked and, with decode, every photograph decoded as a chosen file is.
void Open(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    const bool decode = state.range(0) != 0;
    const post::PostFileWriteResult file = post::PostFileBytes(f.document);
    if (const QString failure = app::WritePictureFile(f.postPath, file.bytes); !failure.isEmpty())
        return Fail(state, failure);
    for (auto _ : state) {
        const post::PostFileReadResult read = post::ReadPostFile(post::ReadWholeFile(f.postPath));
        if (!read.ok())
            return Fail(state, read.reason);
        if (decode)
            for (const post::PostPicture& picture : read.document.mainPictures)
                benchmark::DoNotOptimize(picture::DecodePicture(*picture.bytes).picture->width);
    }
}

void OpenFloor(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    const bool decode = state.range(0) != 0;
    if (const QString failure = app::WritePictureFile(f.plainPath, f.concatenated); !failure.isEmpty())
        return Fail(state, failure);
    for (auto _ : state) {
        const picture::PictureBytes bytes = post::ReadWholeFile(f.plainPath);
        // Each photograph out of the one file into bytes of its own, as the boxes hold them.
        std::size_t at = 0;
        for (const auto& photo : f.photos) {
            const picture::PictureBytes own(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(at + photo->size()));
            at += photo->size();
            if (decode)
                benchmark::DoNotOptimize(picture::DecodePicture(own).picture->width);
            benchmark::DoNotOptimize(own.data());
        }
    }
}

// The window showing the nine, saved as the page menu saves it: the post captured, then written.
void WindowSave(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    post::PostWindow& window = bench::ShownWindow();
    if (const QString failure = post::ApplyPost(window, f.document); !failure.isEmpty())
        return Fail(state, failure);
    for (auto _ : state)
        if (const QString failure = app::WritePostFile(f.postPath, post::CapturePost(window)); !failure.isEmpty())
            return Fail(state, failure);
}

// The post opened in the shown window as the page menu opens it: read, unpacked, every picture decoded side by side
// for the box or cell it goes to, and shown.
void WindowOpen(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    post::PostWindow& window = bench::ShownWindow();
    if (const QString failure = app::WritePostFile(f.postPath, f.document); !failure.isEmpty())
        return Fail(state, failure);
    for (auto _ : state) {
        const app::ReadPost read = app::ReadPostFile(f.postPath);
        const QString failure = read.failure.isEmpty() ? post::ApplyPost(window, read.document) : read.failure;
        if (!failure.isEmpty())
            return Fail(state, failure);
    }
    if (window.pictureArea(post::kMainPicture)->count() != 9)
        return Fail(state, QStringLiteral("the area does not hold the nine"));
}

// The same bytes read as one file, split, and the nine decoded side by side for a cell, as the window decodes them.
void WindowOpenFloor(benchmark::State& state)
{
    Fixture& f = TheFixture(g_megapixels);
    post::PostWindow& window = bench::ShownWindow();
    const picture::DecodeHint hint = window.pictureArea(post::kMainPicture)->decodeHint(9, post::DisplayMode::Crop);
    if (const QString failure = app::WritePictureFile(f.plainPath, f.concatenated); !failure.isEmpty())
        return Fail(state, failure);
    for (auto _ : state) {
        const picture::PictureBytes bytes = post::ReadWholeFile(f.plainPath);
        std::vector<std::future<int>> decodes;
        std::size_t at = 0;
        for (const auto& photo : f.photos) {
            auto own = std::make_shared<const picture::PictureBytes>(
                bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + photo->size()));
            at += photo->size();
            decodes.push_back(std::async(std::launch::async, [own, hint] {
                const picture::DecodeResult decoded = picture::DecodePicture(*own, hint);
                return decoded ? decoded.picture->width : 0;
            }));
        }
        for (auto& decode : decodes)
            benchmark::DoNotOptimize(decode.get());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    g_megapixels = bench::TakeFlag(argc, argv, "--megapixels", QStringLiteral("24")).toInt();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::Wall(benchmark::RegisterBenchmark("post_file/save", Save));
    bench::Wall(benchmark::RegisterBenchmark("post_file/save_built_first", SaveBuiltFirst));
    bench::Wall(benchmark::RegisterBenchmark("post_file/save_floor", SaveFloor));
    bench::Wall(benchmark::RegisterBenchmark("post_file/build", Build));
    bench::Wall(benchmark::RegisterBenchmark("post_file/build_floor", BuildFloor)->Arg(0)->Arg(1));
    bench::Wall(benchmark::RegisterBenchmark("post_file/open", Open)->Arg(0)->Arg(1));
    bench::Wall(benchmark::RegisterBenchmark("post_file/open_floor", OpenFloor)->Arg(0)->Arg(1));
    bench::Wall(benchmark::RegisterBenchmark("post_file/window_save", WindowSave));
    bench::Wall(benchmark::RegisterBenchmark("post_file/window_open", WindowOpen));
    bench::Wall(benchmark::RegisterBenchmark("post_file/window_open_floor", WindowOpenFloor));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::CloseShownWindow();
    return 0;
}

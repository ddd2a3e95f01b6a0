// What stays resident after each thing a user does, against what was resident before it: saves (Ctrl+S, the file
// written), copies at phone size (Ctrl+Shift+C), exports (the double-click), each done again and again, then the
// same with a 50 MP (--megapixels) photograph in the main picture. Memory that stays after a save is memory the
// user never gets back; a peak that comes back is not counted here.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "control_names.h"
#include "freed_memory.h"
#include "post_picture.h"
#include "read_whole_file.h"
#include "shown_window.h"
#include "support.h"
#include "window_picture.h"

int main(int argc, char** argv)
{
    // As the tool's own main does first.
    app::ReturnLargeBlocksWhenFreed();
    QApplication application(argc, argv);
    const QString out = bench::TakeFlag(argc, argv, "--json", QStringLiteral("resident_memory.json"));
    const int megapixels = bench::TakeFlag(argc, argv, "--megapixels", QStringLiteral("50")).toInt();
    post::PostWindow& window = bench::ShownWindow();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("post.png"));
    const std::function<void()> save = [&] {
        const picture::PngResult png = app::PictureFileBytes(app::PostPicture(window));
        app::WritePictureFile(file, png.bytes);
    };
    const std::function<void()> copy = [&] { app::CopyPostPicture(window); };
    const std::function<void()> exportWindow = [&] { app::ExportScreenshot(window); };
    struct Step {
        const char* what;
        const std::function<void()>* action;
        int times;
    };
    const Step steps[] = {{"save", &save, 1},         {"save", &save, 9},     {"copy", &copy, 1},
                          {"copy", &copy, 9},         {"export", &exportWindow, 1}, {"export", &exportWindow, 9}};
    std::string rows;
    const auto run = [&](const char* post) {
        for (const Step& step : steps) {
            QCoreApplication::processEvents();
            const long before = bench::ResidentKb();
            for (int i = 0; i < step.times; ++i) {
                (*step.action)();
                QCoreApplication::processEvents();
            }
            const long after = bench::ResidentKb();
            char row[256];
            std::snprintf(row, sizeof row, "%s{\"post\": \"%s\", \"what\": \"%s\", \"times\": %d, \"before_kb\": %ld, \"after_kb\": %ld}",
                          rows.empty() ? "" : ",\n  ", post, step.what, step.times, before, after);
            rows += row;
        }
    };
    run("default");
    const long beforePhoto = bench::ResidentKb();
    const bench::JpegFixture photo = bench::PhotoJpeg(megapixels);
    window.setPicture(post::kMainPicture, post::ReadWholeFile(photo.path));
    QCoreApplication::processEvents();
    const long withPhoto = bench::ResidentKb();
    run("photo");
    FILE* json = std::fopen(out.toLocal8Bit().constData(), "w");
    if (!json)
        return 1;
    std::fprintf(json, "{\"megapixels\": %d, \"photo_before_kb\": %ld, \"photo_after_kb\": %ld,\n \"steps\": [\n  %s]}\n",
                 photo.megapixels, beforePhoto, withPhoto, rows.c_str());
    std::fclose(json);
    bench::CloseShownWindow();
    return 0;
}

// What the pictures' history keeps resident: two phone photographs (--megapixels) pasted in turn into the cover, the
// main picture and both avatars, round after round, then the history emptied by small pictures pasted after them.
// The history is bounded in bytes; equal files are one copy whichever boxes and steps hold them.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <cstdio>

#include "control_names.h"
#include "freed_memory.h"
#include "picture_box.h"
#include "picture_history.h"
#include "post_window.h"
#include "read_whole_file.h"
#include "shown_window.h"
#include "support.h"

namespace {

bool Paste(post::PostWindow& window, const QString& box, const QByteArray& bytes, const char* type)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(type), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
    const bool pasted = PastePicture(window, box);
    QCoreApplication::processEvents();
    return pasted;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the tool's own main does first.
    app::ReturnLargeBlocksWhenFreed();
    QApplication application(argc, argv);
    const QString out = bench::TakeFlag(argc, argv, "--json", QStringLiteral("history_memory.json"));
    const int megapixels = bench::TakeFlag(argc, argv, "--megapixels", QStringLiteral("24")).toInt();
    const int rounds = bench::TakeFlag(argc, argv, "--rounds", QStringLiteral("30")).toInt();
    post::PostWindow& window = bench::ShownWindow();
    const bench::JpegFixture landscape = bench::PhotoJpeg(megapixels);
    const bench::JpegFixture portrait = bench::PortraitPhoneJpeg(megapixels);
    const picture::PictureBytes a = post::ReadWholeFile(landscape.path), b = post::ReadWholeFile(portrait.path);
    const QByteArray photos[] = {QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(a.size())),
                                 QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()))};
    const QString boxes[] = {post::kCover, post::kMainPicture, post::kPostAvatar};
    QCoreApplication::processEvents();
    const long start = bench::ResidentKb();
    std::string rows;
    for (int round = 1; round <= rounds; ++round) {
        for (const QString& box : boxes)
            for (const QByteArray& photo : photos)
                if (!Paste(window, box, photo, "image/jpeg"))
                    return 1;
        if (round % 10 == 0 || round == rounds) {
            char row[128];
            std::snprintf(row, sizeof row, "%s{\"rounds\": %d, \"kb\": %ld}", rows.empty() ? "" : ", ", round,
                          bench::ResidentKb());
            rows += row;
        }
    }
    const post::HistoryLedger& ledger = window.pictureBox(boxes[0])->history().ledger();
    const std::size_t keptBig = ledger.bytesKept();
    // As many small pictures as each box keeps steps, and one more: every photograph's step is gone.
    for (std::size_t i = 0; i <= post::PictureHistory::kSteps; ++i) {
        for (const QString& box : boxes) {
            QImage small(40, 40, QImage::Format_RGB32);
            small.fill(QColor::fromHsv(int(i * 11 % 360), 200, 200));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            small.save(&buffer, "PNG");
            if (!Paste(window, box, png, "image/png"))
                return 1;
        }
    }
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    const long emptied = bench::ResidentKb();
    // A photograph as a PNG, which is decoded whole: its pixels must not stay beside each box's frames.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(landscape.path).save(&buffer, "PNG", 90);
    }
    const long beforePng = bench::ResidentKb();
    for (const QString& box : boxes)
        if (!Paste(window, box, png, "image/png"))
            return 1;
    const long withPng = bench::ResidentKb();
    QGuiApplication::clipboard()->clear();
    FILE* json = std::fopen(out.toLocal8Bit().constData(), "w");
    if (!json)
        return 1;
    std::fprintf(json,
                 "{\"megapixels\": %d, \"file_bytes\": [%zu, %zu], \"bound_bytes\": %zu, \"kept_bytes\": %zu,\n"
                 " \"start_kb\": %ld, \"emptied_kb\": %ld, \"kept_after_emptied\": %zu, \"after\": [%s],\n"
                 " \"png_bytes\": %lld, \"png_before_kb\": %ld, \"png_after_kb\": %ld}\n",
                 landscape.megapixels, a.size(), b.size(), ledger.maxBytes(), keptBig, start, emptied,
                 ledger.bytesKept(), rows.c_str(), static_cast<long long>(png.size()), beforePng, withPng);
    std::fclose(json);
    bench::CloseShownWindow();
    return 0;
}

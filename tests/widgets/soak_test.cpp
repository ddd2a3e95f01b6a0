/*
 * Repeats picture replacement and screenshot export thousands of times in one window and fails if
 * resident memory keeps growing. A scripted dialog runner cycles through large JPEGs, a
 * translucent PNG and a cancel, while memory is read from the Linux status file after a warm-up
 * and again at the end.
 */
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "common_dialog.h"
#include "control_names.h"
#include "picture_box.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "window_picture.h"

using namespace post;

namespace {

// Kilobytes of one line of /proc/self/status, such as VmRSS or VmHWM.
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer one that begins the same way. A line such as
    // "VmRSS:   5120 kB" then yields 5120.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').constFirst().toLong();
    return -1;
}

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void thousandsOfReplacementsAndExportsDoNotGrowMemory()
    {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            QImage image(1200 + 100 * i, 900, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb((x + i * 40) & 255, (y * 3) & 255, (x ^ y) & 255));
            files << dir.filePath(QStringLiteral("p%1.jpg").arg(i));
            QVERIFY(image.save(files.last(), "JPG", 85));
        }
        QImage avatar(64, 64, QImage::Format_ARGB32);
        avatar.fill(qRgba(200, 30, 30, 160));
        files << dir.filePath(QStringLiteral("avatar.png"));
        QVERIFY(avatar.save(files.last(), "PNG"));
        files << QString();  // a cancel

        PostWindow window(app::RuntimeHandlers());
        int next = 0;
        // Five answers and three boxes share no factor, so with one opening per double-click every
        // answer meets every box within 15 rounds.
        window.dialog(kOpenDialog)->runner = [&](QWidget*, DialogSettings& settings) {
            settings.fileName = files[next++ % files.size()];
            return !settings.fileName.isEmpty();
        };
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QStringList boxes{kCover, kMainPicture, kPostAvatar};
        long settled = 0;
        constexpr int kRounds = 3000;
        for (int round = 0; round < kRounds; ++round) {
            QWidget* box = window.control(boxes[round % boxes.size()]);
            QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            app::ExportScreenshot(window);
            QCoreApplication::processEvents();
            // The baseline is taken after 301 rounds, so caches and allocator pools filled early
            // on do not count as growth.
            if (round == 300)
                settled = statusKb("VmRSS");
        }
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(392, 708));
        const long end = statusKb("VmRSS");
        qInfo("resident memory: %ld kB after warm-up, %ld kB after %d rounds, peak %ld kB", settled, end, kRounds,
              statusKb("VmHWM"));
        // Allows 16 MiB over the remaining 2699 rounds, about 6 kB each. A 392x708 image at 4
        // bytes per pixel takes about 1084 kB, so 16 leaked ones would already exceed it.
        QVERIFY2(end - settled < 16 * 1024, "memory grew over the soak");
    }
};

QTEST_MAIN(SoakTest)
#include "soak_test.moc"

/*
 * Checks how app::KeepClipboardAfterExit passes a clipboard picture to a separate keeper process,
 * and what happens when that fails. The first two tests use the real keeper program; the others
 * run shell scripts written by FakeKeeper that fail in a chosen way. Results are read from
 * outside, through xclip and /proc, so an X display and both of these are needed. init collects Qt
 * messages in two global lists which the tests inspect, and cleanup takes the clipboard back so
 * that no keeper lives on into the next test.
 */
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "clipboard_keeper.h"

namespace {

// Noise compresses badly, so PNG as well as BMP run to megabytes and travel in INCR pieces.
QImage NoisyImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same picture in each run, so sizes and timings can be compared.
    QRandomGenerator random(1234);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// The bytes expected from the keeper: the tests compare them one for one with what xclip reads.
QByteArray Saved(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What another X client reads from the clipboard, as the program pasting into would.
QByteArray ReadClipboard(const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-o"), QStringLiteral("-t"), target});
    // The wait runs no event loop in the test, so the answer has to come from another process. A
    // timeout or an error gives empty bytes, which no comparison here accepts.
    if (!xclip.waitForFinished(20000) || xclip.exitCode() != 0)
        return {};
    return xclip.readAllStandardOutput();
}

// The running keepers started from that file on this display.
QList<int> KeepersOf(const QString& path)
{
    QList<int> found;
    // Keepers on other displays, such as those of tests running side by side, are left out by this
    // entry.
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        // path must be canonical and not empty: the link of a process that has ended or may not be
        // read gives an empty path, which then matches nothing.
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != path)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // Entries end in zero bytes and are compared whole, so DISPLAY=:1 does not match
        // DISPLAY=:10.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(display))
            found.append(pid);
    }
    return found;
}

// Global because a Qt message handler is a plain function and carries no object with it.
QStringList warnings;
QStringList debugs;

// While installed it takes the place of normal output: warnings and debug messages are stored,
// other types dropped.
void Collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
    else if (type == QtDebugMsg)
        debugs.append(message);
}

// A keeper of the test's own in dir, running the shell script; an empty script leaves it missing. Empty if it
// could not be made.
QString FakeKeeper(const QTemporaryDir& dir, const QString& script)
{
    const QString path = dir.filePath(QStringLiteral("varo-post-keeper"));
    if (!script.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        // Closing writes the script out completely, and Linux refuses to run a file that is still
        // open for writing.
        file.close();
        if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return {};
    }
    return path;
}

}  // namespace

class KeeperHandOverTest : public QObject {
    Q_OBJECT

    const QString keeper_ = QFileInfo(QStringLiteral(VARO_KEEPER_PATH)).canonicalFilePath();
    // The handler that was active before init, put back by cleanup.
    QtMessageHandler previous_ = nullptr;

private slots:
    void init()
    {
        warnings.clear();
        debugs.clear();
        previous_ = qInstallMessageHandler(Collect);
    }

    void cleanup()
    {
        // Goes first, so that messages during the clean-up are printed as usual instead of being
        // collected.
        qInstallMessageHandler(previous_);
        // Taking the clipboard back ends any keeper, as any other program copying does.
        QGuiApplication::clipboard()->setText(QStringLiteral("test over"));
        // The keeper ends in its own time; waiting for it keeps the next test's count of keepers
        // right.
        QTRY_VERIFY_WITH_TIMEOUT(KeepersOf(keeper_).isEmpty(), 10000);
    }

    void aLargePictureIsServedInPiecesWithTheSameBytes()
    {
        // 1176 x 2124 pixels, about 7.5 million bytes of colour noise, which PNG can hardly
        // shrink.
        const QImage image = NoisyImage(3 * 392, 3 * 708);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setImage(image);
        // The X server confirms ownership through the event loop, and the hand-over below starts
        // from a clipboard the test owns.
        QTRY_VERIFY(clipboard->ownsClipboard());
        QElapsedTimer handing;
        handing.start();
        app::KeepClipboardAfterExit(keeper_);
        // Printed directly, since a Qt message would land in the collected lists.
        std::fprintf(stderr, "a %d x %d picture handed over in %lld ms\n", image.width(), image.height(),
                     handing.elapsed());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        QVERIFY(!clipboard->ownsClipboard());
        QCOMPARE(KeepersOf(keeper_).size(), 1);
        const QByteArray png = ReadClipboard(QStringLiteral("image/png"));
        // Confirms that the PNG is over 4194304 bytes, large enough for the transfer in pieces
        // that this test is about.
        QVERIFY2(png.size() > 4 << 20, qPrintable(QString::number(png.size())));
        QVERIFY(png == Saved(image, "PNG"));
        QVERIFY(ReadClipboard(QStringLiteral("image/bmp")) == Saved(image, "BMP"));
    }

    void nothingIsKeptWhenTheClipboardHoldsNoPicture()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("only words"));
        app::KeepClipboardAfterExit(keeper_);
        // Still owning the clipboard, with no keeper running and no warning, shows that text is
        // left alone silently.
        QVERIFY(clipboard->ownsClipboard());
        QVERIFY(KeepersOf(keeper_).isEmpty());
        QVERIFY(warnings.isEmpty());
    }

    void aKeeperThatFailsIsReportedAndTheToolGoesOn_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reported");
        QTest::newRow("missing") << QString() << QStringLiteral("missing");
        // The script gives its reason on file descriptor 4, and that text has to appear in the
        // warning.
        QTest::newRow("says why") << QStringLiteral("echo 'no room for it' >&4; exit 1")
                                  << QStringLiteral("no room for it");
        QTest::newRow("ends without a word") << QStringLiteral("exit 3") << QStringLiteral("status");
        // exec puts sleep in the shell's place, so there is a single process to end and no child
        // left behind.
        QTest::newRow("never answers") << QStringLiteral("exec sleep 30") << QStringLiteral("no answer within 500 ms");
    }

    void aKeeperThatFailsIsReportedAndTheToolGoesOn()
    {
        QFETCH(QString, script);
        QFETCH(QString, reported);
        QTemporaryDir dir;
        const QString path = FakeKeeper(dir, script);
        QVERIFY(!path.isEmpty());
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setImage(NoisyImage(40, 30));
        QTRY_VERIFY(clipboard->ownsClipboard());
        QElapsedTimer handing;
        handing.start();
        app::KeepClipboardAfterExit(path);
        // The silent script would sleep for 30 seconds, so this bound shows that the wait is given
        // up; it leaves room above the 500 ms named in the warning.
        QVERIFY2(handing.elapsed() < 2000, qPrintable(QString::number(handing.elapsed())));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(reported), qPrintable(warnings[0]));
        // The picture is still the tool's, for Qt's own hand-over at exit.
        QVERIFY(clipboard->ownsClipboard());
    }

    // Another program copied as the tool ended: its copy is the clipboard, as the user meant.
    void nothingToKeepIsNoWarningButADiagnostic()
    {
        QTemporaryDir dir;
        const QString path = FakeKeeper(
            dir, QStringLiteral("echo 'another program took the clipboard while the keeper started: nothing to keep' "
                                ">&4; exit 1"));
        QVERIFY(!path.isEmpty());
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setImage(NoisyImage(40, 30));
        QTRY_VERIFY(clipboard->ownsClipboard());
        // Turns the keeper's debug messages on for this one call. The rules are reset before the
        // checks, because a failing check leaves the function at once.
        QLoggingCategory::setFilterRules(QStringLiteral("varo.keeper.debug=true"));
        app::KeepClipboardAfterExit(path);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        // The same exit status as a real failure, but this reason is reported once as a debug
        // message and not as a warning.
        QCOMPARE(debugs.size(), 1);
        QVERIFY2(debugs[0].contains(u"another program took the clipboard"), qPrintable(debugs[0]));
    }
};

QTEST_MAIN(KeeperHandOverTest)
#include "keeper_handover_test.moc"

// The Windows side of the platform layer, run under Wine: the file read, the clipboard's flush, the session end.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstring>
#include <windows.h>

#include "clipboard_keeper.h"
#include "quit_signals.h"
#include "read_whole_file.h"

namespace {

enum class Other { None, Reading, Writing, Deleting };

// Another program's handle on the file while the tool reads it: what it may do decides the sharing.
struct OtherHandle {
    // Stays invalid for Other::None, which the destructor takes as nothing to close. The handle
    // has a single owner; a copy of this struct would close it twice.
    HANDLE handle = INVALID_HANDLE_VALUE;
    OtherHandle(const QString& path, Other other)
    {
        DWORD access = 0;
        switch (other) {
        case Other::None:
            return;
        case Other::Reading:
            access = GENERIC_READ;
            break;
        case Other::Writing:
            access = GENERIC_WRITE;
            break;
        case Other::Deleting:
            access = DELETE;
            break;
        }
        // This side shares everything, so a refusal can come only from the reader's own sharing
        // mode: Windows refuses an open that does not share an access already held. A reader that
        // shares reading alone gets past GENERIC_READ but not past GENERIC_WRITE or DELETE.
        handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~OtherHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The CF_DIB the system serves: width and height from its header, or nothing.
QSize systemClipboardDib()
{
    // A default QSize is invalid, so a clipboard that cannot be opened or holds no DIB never
    // equals an expected size.
    QSize size;
    if (!OpenClipboard(nullptr))
        return size;
    if (HANDLE data = GetClipboardData(CF_DIB)) {
        if (const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data))) {
            // A DIB stored from the top down has a negative height: -708 means 708 rows.
            size = QSize(header->biWidth, std::abs(header->biHeight));
            GlobalUnlock(data);
        }
    }
    // The data handle belongs to the clipboard, so it is unlocked but not freed, and the clipboard
    // is closed whether or not a DIB was found.
    CloseClipboard();
    return size;
}

QImage plainImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    return image;
}

}  // namespace

class PlatformWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void readWholeFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("other");
        // False means that the result must be empty, which is also how an empty file comes out.
        QTest::addColumn<bool>("read");
        QTest::newRow("plain file") << "file" << int(Other::None) << true;
        QTest::newRow("another program reads it too") << "file" << int(Other::Reading) << true;
        // Half written: the tool must not take it, the writer keeps the file as it is.
        QTest::newRow("another program writes it") << "file" << int(Other::Writing) << false;
        QTest::newRow("another program may delete it") << "file" << int(Other::Deleting) << false;
        QTest::newRow("empty file") << "empty" << int(Other::None) << false;
        QTest::newRow("folder") << "folder" << int(Other::None) << false;
        QTest::newRow("missing file") << "missing" << int(Other::None) << false;
        QTest::newRow("the null device") << "NUL" << int(Other::None) << false;
        QTest::newRow("a named pipe") << "pipe" << int(Other::None) << false;
    }

    void readWholeFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, other);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The length is the leading byte plus 25 characters, without the terminating zero.
        const QByteArray content("\x89PNG not really, but bytes", 26);
        QString path = dir.filePath(QStringLiteral("picture.png"));
        HANDLE pipe = INVALID_HANDLE_VALUE;
        if (kind == QLatin1String("file") || kind == QLatin1String("empty")) {
            // The file closes at the end of this block. That writes the content out and drops the
            // test's own write handle, which would otherwise count as another writer during the
            // read.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("file"))
                file.write(content);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("picture.png")));
        } else if (kind == QLatin1String("NUL")) {
            path = QStringLiteral("NUL");
        } else if (kind == QLatin1String("pipe")) {
            // The process id keeps two runs at the same time from sharing a pipe name. Nothing is
            // ever written to the pipe.
            path = QStringLiteral("\\\\.\\pipe\\varo-post-test-%1").arg(GetCurrentProcessId());
            pipe = CreateNamedPipeW(reinterpret_cast<const wchar_t*>(path.utf16()), PIPE_ACCESS_OUTBOUND,
                                    PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, nullptr);
            QVERIFY(pipe != INVALID_HANDLE_VALUE);
        }
        // Opened once the file is complete and held across the read. Being declared after dir, it
        // is closed before the temporary folder is removed.
        const OtherHandle held(nativePath(path), Other(other));
        if (other != int(Other::None))
            QVERIFY(held.handle != INVALID_HANDLE_VALUE);
        const picture::PictureBytes bytes = post::ReadWholeFile(path);
        // Closed ahead of the checks, because a failing check returns from the function at once.
        if (pipe != INVALID_HANDLE_VALUE)
            CloseHandle(pipe);
        if (read)
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), content);
        else
            QVERIFY2(bytes.empty(), qPrintable(QStringLiteral("%1 bytes read").arg(bytes.size())));
    }

    // Qt would flush only as its clipboard window goes with the application object; the tool flushes at once.
    void exitFlushesTheClipboard()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setImage(plainImage(392, 708));
        QTRY_VERIFY(clipboard->ownsClipboard());
        app::KeepClipboardAfterExit();
        // Both halves matter: the application no longer owns the clipboard, yet the system still
        // serves the picture, recognised by its size.
        QVERIFY2(!clipboard->ownsClipboard(), "the tool's data object is still on the clipboard");
        QCOMPARE(systemClipboardDib(), QSize(392, 708));
    }

    void exitLeavesAnotherProgramsClipboard()
    {
        // A clipboard owner of its own: with none, the system refuses the data.
        const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        QVERIFY(owner);
        QVERIFY(OpenClipboard(owner));
        // Also makes the window passed to OpenClipboard the new owner.
        EmptyClipboard();
        const char text[] = "another program's";
        // The clipboard takes movable memory only, and sizeof includes the terminating zero that
        // CF_TEXT needs. Once SetClipboardData succeeds the system owns the block, so it is not
        // freed here.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
        std::memcpy(GlobalLock(memory), text, sizeof text);
        GlobalUnlock(memory);
        QVERIFY(SetClipboardData(CF_TEXT, memory));
        CloseClipboard();
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        app::KeepClipboardAfterExit();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("another program's"));
        DestroyWindow(owner);
    }

    // Last: the end of the session makes Qt quit the application.
    void sessionEndClosesAndFlushes()
    {
        app::QuitOnTerminationSignals();
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QClipboard* clipboard = QGuiApplication::clipboard();
        // A size other than the 392 by 708 used earlier, so a picture left from that test cannot
        // pass for this one.
        clipboard->setImage(plainImage(40, 30));
        QTRY_VERIFY(clipboard->ownsClipboard());
        const auto hwnd = reinterpret_cast<HWND>(window.winId());
        // The window belongs to this thread, so the call returns only after the message has been
        // handled. The flush is therefore checked at once, while the closing of the window may
        // take further turns of the event loop.
        SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        // Flushed before the message is answered, after which the system may end the process at once.
        QVERIFY(!clipboard->ownsClipboard());
        QCOMPARE(systemClipboardDib(), QSize(40, 30));
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(PlatformWindowsTest)
#include "platform_windows_test.moc"

/*
 * Drives a shown post window through screenshot export and picture copying, then compares what
 * lands on the clipboard with the window's own rendering, pixel for pixel. Every test gets a new
 * window whose clock has been stopped, so two images differ only through what the test itself
 * does. The clipboard outlives the window and is shared by all the tests, so those that check
 * replacement first put a known text on it. The remaining tests cover stacking order, failed
 * captures, and carets or selections that must stay out of the image.
 */
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include "control_names.h"
#include "edit_box.h"
#include "picture/bmp.h"
#include "picture_image.h"
#include "image_targets.h"
#include "post_picture.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "status_timer.h"
#include "window_picture.h"

using namespace post;

namespace {

QImage clipboardImage()
{
    // QImage's equality also depends on the pixel format, so both sides of a comparison are
    // brought to RGB32 first.
    return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
}

QImage exportNow(PostWindow& window)
{
    app::ExportScreenshot(window);
    return clipboardImage();
}

// Qt keeps child widgets in stacking order, with the topmost last, so the search runs from the end
// for the top and from the start for the bottom. Children that are not widgets have no place in
// the stack and are skipped. Null means there is no child widget.
QWidget* topmostControl(PostWindow& window, bool top)
{
    const QObjectList& children = window.children();
    if (top) {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->isWidgetType())
                return static_cast<QWidget*>(*it);
    } else {
        for (QObject* o : children)
            if (o->isWidgetType())
                return static_cast<QWidget*>(o);
    }
    return nullptr;
}

}  // namespace

class ExportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PostWindow> window_;

private slots:
    void init()
    {
        window_ = std::make_unique<PostWindow>(app::RuntimeHandlers());
        window_->start();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Past the first tick the clock text only changes with the minute; stopping it keeps images comparable.
        QTRY_COMPARE(window_->timer(kClockTimer)->period(), 500);
        window_->setPeriod(kClockTimer, 0);
    }

    // Destroying the window here means the next init() starts with none; its assignment alone
    // would build the new window before the old one went.
    void cleanup() { window_.reset(); }

    void captureIsAComplete24BitBmpOfTheWindow()
    {
        const picture::PictureBytes bmp = app::CaptureWindowImage(window_.get());
        // 54 bytes of headers plus 708 rows of 1176 bytes: 54 + 832608 = 832662.
        QCOMPARE(bmp.size(), 832662u);
        QCOMPARE(bmp[0], 'B');
        QCOMPARE(bmp[1], 'M');
        // The low byte of the pixel data offset: a 14-byte file header followed by a 40-byte info
        // header.
        QCOMPARE(bmp[10], 54);
        // Rows are padded to a multiple of four bytes; 392 * 3 = 1176 already is one, so this
        // width needs no padding.
        QCOMPARE(picture::Bmp24RowStride(392), 1176u);
        // The round trip through the bitmap conversion keeps every pixel of the window as drawn.
        const QImage back = PictureToBitmap(bmp).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(back.size(), QSize(392, 708));
        QCOMPARE(back, window_->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    void exportReplacesEverythingOnTheClipboardWithOneImage()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        const QImage image = exportNow(*window_);
        QCOMPARE(image.size(), QSize(392, 708));
        QCOMPARE(image, window_->grab().toImage().convertToFormat(QImage::Format_RGB32));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasImage());
        // The text set above must be gone, not merely joined by an image.
        QVERIFY(!data->hasText());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    // A Wayland compositor may keep only the first type offered; only PNG means something to every program. The
    // icon formats read the same each time (Qt's icon writer leaves bytes undefined).
    void bothPicturesAreOfferedAsPngFirstWithDefinedIcons_data()
    {
        QTest::addColumn<bool>("threeTimes");
        QTest::newRow("export") << false;
        QTest::newRow("Ctrl+Shift+C") << true;
    }

    void bothPicturesAreOfferedAsPngFirstWithDefinedIcons()
    {
        QFETCH(bool, threeTimes);
        if (threeTimes)
            app::CopyPostPicture(*window_);
        else
            app::ExportScreenshot(*window_);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasImage());
        // value(0) yields an empty string for an empty list, so a clipboard with no formats fails
        // the comparison instead of reading out of range.
        QCOMPARE(data->formats().value(0), QStringLiteral("image/png"));
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // The copied picture has three times the window's width and height: 3 * 392 = 1176 and 3 *
        // 708 = 2124.
        QCOMPARE(image.size(), threeTimes ? QSize(1176, 2124) : QSize(392, 708));
        for (const QString& format : {QStringLiteral("image/ico"), QStringLiteral("image/cur")}) {
            const QByteArray bytes = data->data(format);
            QCOMPARE(bytes, keeper::IconBytes(image));
            // Reading the same format again has to give identical bytes, which undefined bytes in
            // the icon could break.
            QCOMPARE(data->data(format), bytes);
        }
    }

    void doubleClickOnTheIconStripExports()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        QWidget* strip = window_->control(kIconStrip);
        // The right button goes first: the text must survive it, which shows that the image found
        // later came from the left double-click.
        QTest::mouseDClick(strip, Qt::RightButton, Qt::NoModifier, QPoint(20, 9));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("earlier text"));
        QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 9));
        QCOMPARE(clipboardImage().size(), QSize(392, 708));
    }

    void failedCaptureLeavesNoImage()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        QVERIFY(app::CaptureWindowImage(nullptr).empty());
        // An empty picture still clears the clipboard, so the user cannot paste stale content
        // believing it to be the new image.
        app::CopyPictureToClipboard({});
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        app::CopyPictureToClipboard({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't'});
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
    }

    void exportRestacksNicknameOnTopAndCoverAtBottomAndLooksTheSame()
    {
        // Taken before any export, so the comparison below shows that restacking has no visible
        // effect.
        const QImage before = window_->grab().toImage();
        const QImage first = exportNow(*window_);
        QCOMPARE(topmostControl(*window_, true), window_->control(kCoverNickname));
        QCOMPARE(topmostControl(*window_, false), window_->control(kCover));
        QCOMPARE(window_->grab().toImage(), before);
        // A second export changes nothing further and replaces the first image.
        window_->setText(kPostText, QStringLiteral("second"));
        const QImage second = exportNow(*window_);
        QVERIFY(second != first);
        QCOMPARE(second, window_->grab().toImage().convertToFormat(QImage::Format_RGB32));
        QCOMPARE(topmostControl(*window_, true), window_->control(kCoverNickname));
    }

    void caretAndSelectionNeverReachTheImage_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("multi-line") << QString(kPostText);
        QTest::newRow("single-line") << QString(kFirstComment);
    }

    void caretAndSelectionNeverReachTheImage()
    {
        QFETCH(QString, box);
        const QImage unfocused = exportNow(*window_);
        QWidget* editor = window_->editBox(box)->editor();
        window_->activateWindow();
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        // The caret blinks; across a full blink period, and until the screen has shown it (later on a busy
        // machine), the export never shows it.
        bool caretSeen = false;
        QElapsedTimer clock;
        clock.start();
        // Runs for at least 1200 ms, then up to 10 s if no caret has appeared. Seen at 300 ms, the
        // loop still goes on to 1200; seen at 3000 ms, it ends after that pass; never seen, it
        // gives up at 10 s.
        while (clock.elapsed() < 1200 || (!caretSeen && clock.elapsed() < 10000)) {
            const QImage screen = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
            caretSeen = caretSeen || screen != unfocused;
            QCOMPARE(exportNow(*window_), unfocused);
            QTest::qWait(60);
        }
        // Without a caret on screen at least once, the equal exports above would prove nothing.
        QVERIFY(caretSeen);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(exportNow(*window_), unfocused);
        // The box is editable again afterwards, with its selection intact.
        QTest::keyClicks(editor, QStringLiteral("typed"));
        // Typing replaces a selection, so the box holds just this word only if the export left
        // everything selected.
        QCOMPARE(window_->text(box), QStringLiteral("typed"));
    }

    void selectionLeftInAnotherBoxStaysHidden()
    {
        const QImage plain = exportNow(*window_);
        window_->activateWindow();
        auto* post = qobject_cast<QPlainTextEdit*>(window_->editBox(kPostText)->editor());
        post->setFocus();
        QTRY_VERIFY(post->hasFocus());
        post->selectAll();
        QWidget* comment = window_->editBox(kFirstComment)->editor();
        QTest::mouseClick(comment, Qt::LeftButton);
        QTRY_VERIFY(comment->hasFocus());
        // Guards the comparison below: had the click elsewhere dropped the selection, there would
        // be nothing to hide.
        QVERIFY(post->textCursor().hasSelection());
        // The caret of the focused comment line may be in either blink phase; the export never shows it.
        QCOMPARE(exportNow(*window_), plain);
    }
};

QTEST_MAIN(ExportTest)
#include "export_test.moc"

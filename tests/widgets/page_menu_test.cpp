/*
 * Tests the window's page menu and the post files behind it, from right-click, keys and drops to
 * the dialogs, messages and the redrawn page. Most tests build a Shown window whose file dialog is
 * answered by FakeDialog, change it with MadePost, and compare either its drawn image or the
 * PostDocument that CapturePost returns. Message boxes block their caller, so a MessageWatch
 * answers them from a timer. Settings live in a temporary folder and are cleared before each test,
 * which empties the recent list, while files written there stay until the end.
 */
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "common_dialog.h"
#include "control_names.h"
#include "dropped_picture.h"
#include "edit_box.h"
#include "picture_box.h"
#include "picture_history.h"
#include "post_actions.h"
#include "post_file/post_file.h"
#include "post_window.h"
#include "recent_posts.h"
#include "menu_driver.h"
#include "shown_window.h"
#include "translations.h"
#include "window_document.h"

using namespace post;
using menu_driver::item;
using menu_driver::openMenu;

namespace {

// A point of the window in each kind of place a right-click can land.
const QPoint kBarePoint(30, 600), kStripPoint(300, 12), kCoverAt(100, 100), kPostTextAt(150, 280);

// The quality of 95 matters for JPEG, where it keeps the four colours close to the originals.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

picture::PictureBytes toBytes(const QByteArray& bytes)
{
    return picture::PictureBytes(bytes.begin(), bytes.end());
}

// Quarters of four colours, so that a fit or a crop placed otherwise shows.
QImage quartersImage(QSize size = {120, 60})
{
    // Halves are whole numbers, so sizes should be even; an odd one would leave the last row or
    // column unpainted. The default 120 x 60 gives quarters of 60 x 30.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, w, h, Qt::green);
    painter.fillRect(0, h, w, h, Qt::blue);
    painter.fillRect(w, h, w, h, Qt::yellow);
    return image;
}

// The window as drawn, the status clock left out: it follows the wall clock, not the post.
QImage pageImage(PostWindow& window)
{
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Blacks out the clock's corner in each image alike, so that two windows grabbed in different
    // minutes can still be equal. The temporary painter ends with this statement, before the image
    // is returned.
    QPainter(&image).fillRect(QRect(0, 0, 70, 24), Qt::black);
    return image;
}

// Stands in for the file dialog, answering as told and keeping the settings it was shown with.
struct FakeDialog {
    QString answer;  // empty: the user cancels
    // Counts each time the dialog is asked, also when the answer is to cancel.
    int openings = 0;
    DialogSettings shown;

    // The runner keeps a pointer to this object, so it has to stay in place for as long as the
    // window may open a dialog. Opening and saving both come through this one dialog, told apart
    // by the settings' kind.
    void install(PostWindow& window)
    {
        window.dialog(kOpenDialog)->runner = [this](QWidget*, DialogSettings& settings) {
            ++openings;
            // Copied before the answer is written in, so shown.fileName is the name the tool
            // proposed and not the one chosen.
            shown = settings;
            if (answer.isEmpty())
                return false;
            settings.fileName = answer;
            return true;
        };
    }
};

// Answers the next message box and keeps its text.
struct MessageWatch {
    QString text;
    bool seen = false;

    // Starts looking as soon as an event loop runs. When the watched call shows a modal box, that
    // is the box's own loop, so the watch has to be made before a call that blocks.
    MessageWatch() { QTimer::singleShot(0, [this] { poll(); }); }
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box yet: look again in 20 ms.
        if (!box) {
            if (!stopped)
                QTimer::singleShot(20, [this] { poll(); });
            return;
        }
        // No further look is scheduled from here on, so one watch answers one box.
        seen = true;
        text = box->text();
        // Closing the box lets the call that showed it return to the test.
        box->button(QMessageBox::Ok)->click();
    }
    ~MessageWatch() { stopped = true; }
    bool stopped = false;
};

// Texts and pictures a user could have made, unlike the sample's in every part.
struct MadePost {
    // A wide cover, a square avatar and a tall main picture, so that each meets its box with a
    // different shape.
    QImage cover = quartersImage({200, 60});
    QImage avatar = quartersImage({40, 40});
    QImage main = quartersImage({60, 180});

    // Order matters: the picture comes before its fit, and Crop before the crop is moved. The
    // pictures arrive as PNG, BMP and JPEG, so three formats pass through a post file. The main
    // picture is changed last, which the undo check of a later test relies on.
    void makeIn(PostWindow& window) const
    {
        window.setText(kNickname, QStringLiteral("摄影师小王"));
        window.setText(kPostText, QStringLiteral("新的一天 🌅\n第二行"));
        window.setText(kFirstComment, QStringLiteral("甲：好看"));
        window.setText(kPostTime, QStringLiteral("3小时前"));
        DropPicture(window, kCover, toBytes(encoded(cover, "PNG")));
        SetFit(window, kCover, DisplayMode::Crop);
        window.pictureBox(kCover)->moveCrop({40, 0});
        DropPicture(window, kPostAvatar, toBytes(encoded(avatar, "BMP")));
        DropPicture(window, kMainPicture, toBytes(encoded(main, "JPEG")));
        SetFit(window, kMainPicture, DisplayMode::Whole);
    }
};

}  // namespace

// Qt runs the tests in the order declared, which the last one depends on, since what it installs
// stays for the process.
class PageMenuTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsFolder_;

    // A shown window with its dialog already replaced, so that no test opens a real file dialog.
    // With no answer set, the dialog cancels.
    struct Shown : ShownWindow {
        FakeDialog dialog;
        Shown() { dialog.install(window); }
    };



    // Null when the menu has no recent item or the item has no submenu.
    static QMenu* recentMenu(QMenu* menu)
    {
        QAction* recent = item(menu, "recent");
        return recent ? recent->menu() : nullptr;
    }

    // Chooses an item as a user does, by clicking it, and waits for what it runs to begin.
    static void choose(QMenu* menu, QAction* action)
    {
        // A missing or disabled item fails here, before its geometry is used for the click.
        QVERIFY(action && action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    static void closeMenus()
    {
        // A submenu is a popup on top of its menu, so popups are closed one after another until
        // none is active.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    QString path(const QString& name) const { return settingsFolder_.filePath(name); }

    // A post file written by the tool's own writer.
    QString writePost(const QString& name, const PostDocument& document) const
    {
        // Failures are only warned about here; the path is returned all the same, and the test
        // then fails where it opens the file.
        const QString file = path(name);
        const PostFileWriteResult written = PostFileBytes(document);
        // Empty bytes mean that the document could not be written, and reason says why.
        if (written.bytes.empty())
            qWarning("no post file: %s", qPrintable(written.reason));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(written.bytes.data()), qint64(written.bytes.size())) !=
                qint64(written.bytes.size()))
            qWarning("post file not written");
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(settingsFolder_.isValid());
        // Keeps the recent list and the last folder of the user running the tests out of them, and
        // theirs untouched.
        app::UseSettingsFile(settingsFolder_.filePath(QStringLiteral("settings.ini")));
    }

    void init()
    {
        // Without this, files opened by one test would show up in the next one's recent list.
        app::Settings()->clear();
    }

    void cleanup()
    {
        // A test that fails early can leave its menu open, and the next test would take that popup
        // for its own.
        closeMenus();
    }

    // Each row gives a window point and the object name of the menu expected there; an empty name
    // stands for a menu that is neither of the two.
    void thePageMenuOpensWhereNoPictureMenuOrTextIs_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("menu");
        QTest::newRow("the bare page") << kBarePoint << "page menu";
        QTest::newRow("the icon strip, a picture without a menu") << kStripPoint << "page menu";
        QTest::newRow("the like icon") << QPoint(98, 599) << "page menu";
        QTest::newRow("the post's time label") << QPoint(110, 570) << "page menu";
        QTest::newRow("the cover, a picture with a menu") << kCoverAt << "picture menu";
        QTest::newRow("the cover's nickname over the cover") << QPoint(240, 200) << "picture menu";
        QTest::newRow("the post text, which has its own") << kPostTextAt << "";
    }

    void thePageMenuOpensWhereNoPictureMenuOrTextIs()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, menu);
        Shown s;
        QMenu* opened = openMenu(s.window, at);
        QVERIFY(opened);
        // The text's menu has no name to compare with, so it is enough that one opened and that it
        // is not one of the window's own.
        if (menu.isEmpty())
            QVERIFY(opened->objectName() != QLatin1String("page menu") &&
                    opened->objectName() != QLatin1String("picture menu"));
        else
            QCOMPARE(opened->objectName(), menu);
    }

    void theItemsInOrderWithTheirKeys()
    {
        Shown s;
        QMenu* menu = openMenu(s.window, kBarePoint);
        QVERIFY(menu);
        // An empty name marks a separator. In the text, & stands before the access key and a tab
        // before the shortcut.
        struct Item {
            const char* name;
            const char* text;
        };
        const Item expected[] = {
            {"open", "&Open post…\tCtrl+O"},
            {"save", "&Save post…\tCtrl+Shift+S"},
            {"recent", "&Recent posts"},
            {"sample", "&New sample post"},
            {"", ""},
            {"copy screenshot", "&Copy screenshot to clipboard"},
            {"copy picture", "Copy &high-resolution picture\tCtrl+Shift+C"},
            {"save picture", "Save high-resolution &picture…\tCtrl+S"},
            {"", ""},
            {"close", "Clos&e\tEsc"},
        };
        const QList<QAction*> actions = menu->actions();
        // Checked before the loop, because expected is indexed by the menu's own count.
        QCOMPARE(actions.size(), qsizetype(std::size(expected)));
        // Access keys seen so far, in lower case, so that two items differing only in case still
        // count as a clash.
        QSet<QChar> keys;
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const Item& want = expected[i];
            if (!*want.name) {
                QVERIFY2(actions[i]->isSeparator(), qPrintable(QString::number(i)));
                continue;
            }
            QCOMPARE(actions[i]->objectName(), QString::fromLatin1(want.name));
            QCOMPARE(actions[i]->text(), QString::fromUtf8(want.text));
            // Each item's own key, so that one key press chooses it.
            const QString words = actions[i]->text().section(QLatin1Char('\t'), 0, 0);
            // For the last item the words are \"Clos&e\", the & is at 4 and the key is e. An & at
            // the end would have no letter after it, hence the second condition.
            const qsizetype amp = words.indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0 && amp + 1 < words.size(), want.name);
            QVERIFY2(!keys.contains(words.at(amp + 1).toLower()), want.name);
            keys.insert(words.at(amp + 1).toLower());
        }
        // Nothing opened yet: the recent list is empty and says so by being off.
        QVERIFY(!item(menu, "recent")->isEnabled());
        for (const char* name : {"open", "save", "sample", "copy screenshot", "copy picture", "save picture", "close"})
            QVERIFY2(item(menu, name)->isEnabled(), name);
    }

    void theWindowsKeysOpenThePostDialogsFromAnywhere_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("kind");
        // Three places for the focus and two shortcuts make six rows; an empty name is the window
        // itself. Text boxes are included because they handle keys of their own.
        for (const QString& focus : {QString(), QString(kPostText), QString(kNickname)}) {
            const QString where = focus.isEmpty() ? QStringLiteral("the window") : focus;
            QTest::newRow(qPrintable(QStringLiteral("Ctrl+O in ") + where))
                << focus << int(Qt::Key_O) << int(Qt::ControlModifier) << int(DialogKind::Open);
            QTest::newRow(qPrintable(QStringLiteral("Ctrl+Shift+S in ") + where))
                << focus << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier) << int(DialogKind::Save);
        }
    }

    void theWindowsKeysOpenThePostDialogsFromAnywhere()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, kind);
        Shown s;
        QWidget* target = focus.isEmpty() ? static_cast<QWidget*>(&s.window) : s.window.editBox(focus)->editor();
        // The key goes to the widget that has the focus, so a text box gets the first chance to
        // swallow it.
        target->setFocus();
        const QString before = s.window.text(kPostText);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The dialog has no answer set and so cancels: the test sees what was proposed and nothing
        // is opened or saved.
        QTRY_COMPARE(s.dialog.openings, 1);
        QCOMPARE(int(s.dialog.shown.kind), kind);
        QVERIFY(s.dialog.shown.filter.contains(QLatin1String("*.varopost")));
        // Saving needs more than opening: an extension to add and a proposed name that already
        // carries it.
        if (kind == int(DialogKind::Save)) {
            QCOMPARE(s.dialog.shown.defaultExtension, QStringLiteral("varopost"));
            QVERIFY(s.dialog.shown.fileName.endsWith(QLatin1String(".varopost")));
        }
        // The key typed nothing into the text.
        QCOMPARE(s.window.text(kPostText), before);
    }

    void aCapturedPostIsTheSampleUntilChangedAndRefersToTheArtwork()
    {
        Shown s;
        const PostDocument sample = SamplePost();
        PostDocument captured = CapturePost(s.window);
        // The clock shows the present time, so it is set to the sample's before the documents are
        // compared whole.
        captured.texts[kClockText] = sample.texts.at(kClockText);
        QVERIFY(captured == sample);
        // An untouched picture is recorded as a reference to the built-in artwork and carries no
        // bytes of its own.
        for (const auto& [name, picture] : captured.pictures)
            QVERIFY2(picture.artwork != Asset::None && !picture.bytes, qPrintable(name));
        QCOMPARE(captured.mainPictures.size(), std::size_t(1));
        QCOMPARE(captured.mainPictures.front().artwork, Asset::MainPicture);

        MadePost().makeIn(s.window);
        captured = CapturePost(s.window);
        QCOMPARE(captured.texts.at(kNickname), QStringLiteral("摄影师小王"));
        // MadePost sets the nickname once; the name over the cover follows it.
        QCOMPARE(captured.texts.at(kCoverNickname), QStringLiteral("摄影师小王"));
        QCOMPARE(captured.texts.at(kPostTime), QStringLiteral("3小时前"));
        QCOMPARE(captured.texts.count(kClockText), std::size_t(1));
        const PostPicture& cover = captured.pictures.at(kCover);
        // A picture of the user's own is the other way round from the sample's: bytes, and no
        // artwork.
        QVERIFY(cover.artwork == Asset::None && cover.bytes);
        QCOMPARE(cover.mode, DisplayMode::Crop);
        QCOMPARE(cover.crop, s.window.pictureBox(kCover)->crop());
        // Shows that moveCrop had an effect. With the crop still in the middle, the comparison
        // above would say little.
        QVERIFY(cover.crop != QPointF(0.5, 0.5));
        // Compares the contents: the document holds the file's bytes as they were dropped, not a
        // picture encoded anew.
        QVERIFY(*cover.bytes == s.window.pictureBox(kCover)->pictureBytes());
        // The avatars change together and keep one copy of their file.
        QVERIFY(captured.pictures.at(kPostAvatar).bytes == captured.pictures.at(kCoverAvatar).bytes);
        QCOMPARE(captured.mainPictures.front().mode, DisplayMode::Whole);
    }

    void anAppliedPostShowsWhatItWasCapturedFrom()
    {
        Shown made;
        MadePost().makeIn(made.window);
        const QImage want = pageImage(made.window);
        const PostDocument document = CapturePost(made.window);

        Shown other;
        // Makes sure the images differ beforehand, as otherwise the equality below would prove
        // nothing.
        QVERIFY(pageImage(other.window) != want);
        // ApplyPost returns the reason for a failure, so an empty string is success.
        QCOMPARE(ApplyPost(other.window, document), QString());
        QCOMPARE(pageImage(other.window), want);
        // Capturing again catches what the image cannot show, such as the bytes behind a picture.
        // The clock is evened out as it may have moved on.
        PostDocument again = CapturePost(other.window);
        again.texts[kClockText] = document.texts.at(kClockText);
        QVERIFY(again == document);

        // And back to the sample, pixel for pixel.
        Shown fresh;
        app::ShowSamplePost(other.window);
        QCOMPARE(pageImage(other.window), pageImage(fresh.window));
    }

    void aPostAppliedStartsThePictureHistoriesAfresh()
    {
        Shown s;
        MadePost().makeIn(s.window);
        // The histories must hold something first, or finding them empty afterwards would mean
        // nothing.
        QVERIFY(s.window.pictureBox(kCover)->history().canUndo());
        QCOMPARE(ApplyPost(s.window, SamplePost()), QString());
        // The cover's avatar is on the list because it changes together with the post's.
        for (const QString& box : {QString(kCover), QString(kMainPicture), QString(kPostAvatar), QString(kCoverAvatar)}) {
            QVERIFY2(!s.window.pictureBox(box)->history().canUndo(), qPrintable(box));
            QVERIFY2(!s.window.pictureBox(box)->history().canRedo(), qPrintable(box));
        }
    }

    // Each row breaks one picture of a post and gives the words by which the failure has to name
    // it.
    void aPictureThatDoesNotDecodeChangesNothing_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("named");
        const QByteArray png = encoded(quartersImage(), "PNG");
        // Half a PNG still has a good signature and header, so the fault comes out during decoding
        // and not at recognition.
        QTest::newRow("a cut PNG for the cover") << QString(kCover) << png.left(png.size() / 2) << "the cover picture";
        QTest::newRow("text for the avatar") << QString(kPostAvatar) << QByteArray("not a picture") << "the avatar";
        QTest::newRow("a JPEG's first bytes alone for the main picture")
            << QString(kMainPicture) << QByteArray("\xFF\xD8\xFF\xE0", 4) << "the main picture";
    }

    void aPictureThatDoesNotDecodeChangesNothing()
    {
        QFETCH(QString, box);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, named);
        Shown s;
        // The window holds a changed post, so falling back to the sample would be noticed as well.
        MadePost().makeIn(s.window);
        const QImage before = pageImage(s.window);
        const PostDocument shown = CapturePost(s.window);

        // The rest of the document is good and differs from what is shown. If texts or other
        // pictures were applied before the broken one was found, the image and the capture below
        // would change.
        PostDocument document = SamplePost();
        document.texts[kNickname] = QStringLiteral("不应出现");
        PostPicture broken;
        broken.bytes = std::make_shared<const picture::PictureBytes>(toBytes(bytes));
        // Main pictures are kept in a list of their own, the others in a map by box name.
        if (box == kMainPicture)
            document.mainPictures = {broken};
        else
            document.pictures[box] = broken;
        const QString failure = ApplyPost(s.window, document);
        QVERIFY2(failure.contains(named), qPrintable(failure));
        QCOMPARE(pageImage(s.window), before);
        PostDocument after = CapturePost(s.window);
        // The clock may have ticked between the two captures, so it is taken over from the first.
        after.texts[kClockText] = shown.texts.at(kClockText);
        QVERIFY(after == shown);
        // Its history too: the last change can still be undone.
        QVERIFY(s.window.pictureBox(kMainPicture)->history().canUndo());
    }

    void aFileThatDoesNotOpenIsNamedWithWhyAndChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");  // null: no file at all; "/": a folder
        QTest::newRow("no such file") << "gone.varopost" << QByteArray();
        QTest::newRow("a folder") << "folder.varopost" << QByteArray("/");
        // An empty array is not a null one: this row creates a file of zero bytes, while the null
        // array of the first row creates none.
        QTest::newRow("an empty file") << "empty.varopost" << QByteArray("");
        QTest::newRow("a picture renamed") << "picture.varopost" << encoded(quartersImage(), "PNG");
        // The first six bytes of a ZIP entry: recognisable as an archive, but ending inside the
        // header.
        QTest::newRow("a cut archive") << "cut.varopost" << QByteArray("PK\x03\x04\x14\x00", 6);
    }

    void aFileThatDoesNotOpenIsNamedWithWhyAndChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        const QString file = path(name);
        if (contents == "/") {
            QVERIFY(QDir().mkpath(file));
        } else if (!contents.isNull()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(contents);
        }
        Shown s;
        MadePost().makeIn(s.window);
        const QImage before = pageImage(s.window);
        // Made before the call, because OpenPostFile shows its message box and returns once that
        // is answered.
        MessageWatch message;
        // Must be announced beforehand; Qt Test also fails the test if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^post not opened from ")));
        QVERIFY(!app::OpenPostFile(s.window, file));
        QVERIFY(message.seen);
        QVERIFY2(message.text.contains(QDir::toNativeSeparators(file)), qPrintable(message.text));
        // A reason follows the name.
        QVERIFY2(message.text.section(QStringLiteral("\n\n"), 1).trimmed().size() > 3, qPrintable(message.text));
        QCOMPARE(pageImage(s.window), before);
        // A file that could not be opened does not enter the recent list.
        QVERIFY(app::RecentPosts().isEmpty());
    }

    void savedAndOpenedThroughTheMenuAndTheRecentList()
    {
        const QString file = path(QStringLiteral("小王的帖子.varopost"));
        QImage made;
        {
            // The first window lives in this block, so it is gone before the second opens the
            // file; what the second shows can only come from the disk.
            Shown s;
            MadePost().makeIn(s.window);
            made = pageImage(s.window);
            s.dialog.answer = file;
            QMenu* menu = openMenu(s.window, kBarePoint);
            QVERIFY(menu);
            choose(menu, item(menu, "save"));
            // The click returns before the save has to be finished, so the file is waited for.
            QTRY_VERIFY(QFile::exists(file));
            QCOMPARE(s.dialog.shown.kind, DialogKind::Save);
        }
        // Saving puts the file on the recent list just as opening does.
        QCOMPARE(app::RecentPosts(), QStringList{file});

        Shown s;
        // The new window starts out different, so the match further down is the work of opening
        // the file.
        QVERIFY(pageImage(s.window) != made);
        QMenu* menu = openMenu(s.window, kBarePoint);
        QVERIFY(menu && item(menu, "recent")->isEnabled());
        QMenu* recent = recentMenu(menu);
        QCOMPARE(recent->actions().size(), 1);
        // The entry shows its number as access key, the file name and then the folder; the full
        // path is in the tooltip.
        QCOMPARE(recent->actions().front()->text(), QStringLiteral("&1 小王的帖子.varopost  (%1)")
                                                        .arg(QDir::toNativeSeparators(settingsFolder_.path())));
        QCOMPARE(recent->actions().front()->toolTip(), QDir::toNativeSeparators(file));
        // Triggered directly, so the menu underneath is still open and is closed by the next line.
        recent->actions().front()->trigger();
        closeMenus();
        QTRY_COMPARE(pageImage(s.window), made);

        // The next save proposes the file the post came from, in its folder.
        s.dialog.answer.clear();
        // The answer was cleared, so the dialog cancels and nothing is written; what counts is the
        // name and folder it was shown with.
        app::SavePost(s.window);
        QCOMPARE(s.dialog.shown.fileName, QFileInfo(file).fileName());
        // Both paths are cleaned and use forward slashes, so that spelling alone cannot make them
        // differ.
        QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(s.dialog.shown.initialDirectory)),
                 QDir::cleanPath(settingsFolder_.path()));
        // The open dialog starts in the folder last chosen.
        app::OpenPost(s.window);
        QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(s.dialog.shown.initialDirectory)),
                 QDir::cleanPath(settingsFolder_.path()));
    }

    void theRecentListHoldsTheLastTenNewestFirst()
    {
        // Twelve files are opened, two more than the list holds, so the oldest have to fall out.
        Shown s;
        QStringList opened;
        for (int i = 0; i < 12; ++i) {
            const QString file = writePost(QStringLiteral("post%1.varopost").arg(i), SamplePost());
            QVERIFY(app::OpenPostFile(s.window, file));
            // Kept newest first, as the list should be: after the loop, index 0 is post11 and
            // index 5 is post6.
            opened.prepend(QDir::cleanPath(file));
        }
        // Opened again: to the front, not twice.
        QVERIFY(app::OpenPostFile(s.window, opened.at(5)));
        // The expected order is now post6, post11, post10 and so on. The first ten end with post2,
        // while post1 and post0 are off the list.
        opened.move(5, 0);
        QMenu* menu = openMenu(s.window, kBarePoint);
        QMenu* recent = recentMenu(menu);
        QVERIFY(recent);
        QStringList listed;
        // The text is shortened for display; the action's data holds the path itself.
        for (QAction* action : recent->actions())
            listed << action->data().toString();
        QCOMPARE(listed, opened.mid(0, 10));
        // The tenth entry takes its 0 as access key, since the 1 already belongs to the first.
        QVERIFY(recent->actions().back()->text().startsWith(QStringLiteral("1&0 post")));
        QCOMPARE(recent->actions().back()->toolTip(), QDir::toNativeSeparators(opened.at(9)));
    }

    void aRecentFileThatHasGoneIsSaidAndDropped()
    {
        Shown s;
        const QString kept = writePost(QStringLiteral("kept.varopost"), SamplePost());
        const QString gone = writePost(QStringLiteral("gone.varopost"), SamplePost());
        QVERIFY(app::OpenPostFile(s.window, kept));
        QVERIFY(app::OpenPostFile(s.window, gone));
        QVERIFY(QFile::remove(gone));
        // The window gets a post of its own, so that a failed opening which cleared or replaced it
        // would show.
        MadePost().makeIn(s.window);
        const QImage before = pageImage(s.window);

        QMenu* menu = openMenu(s.window, kBarePoint);
        QMenu* recent = recentMenu(menu);
        QCOMPARE(recent->actions().size(), 2);
        MessageWatch message;
        // The file opened last is at the front, and that is the one removed.
        recent->actions().front()->trigger();
        closeMenus();
        QTRY_VERIFY(message.seen);
        QVERIFY2(message.text.contains(QDir::toNativeSeparators(gone)), qPrintable(message.text));
        // The entry that failed is dropped and the other one stays.
        QCOMPARE(app::RecentPosts(), QStringList{QDir::cleanPath(kept)});
        QCOMPARE(pageImage(s.window), before);
    }

    void aSaveThatFailsNamesTheFileAndWritesNothing()
    {
        Shown s;
        // The folder does not exist and is not created by the test, so the file cannot be written
        // there.
        const QString file = path(QStringLiteral("no such folder/post.varopost"));
        s.dialog.answer = file;
        MessageWatch message;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^post not saved to ")));
        app::SavePost(s.window);
        QVERIFY(message.seen);
        QVERIFY2(message.text.contains(QDir::toNativeSeparators(file)), qPrintable(message.text));
        QVERIFY(!QFile::exists(file));
        // A name that was chosen but not written must not be offered as a recent post.
        QVERIFY(app::RecentPosts().isEmpty());
    }

    void theSampleItemBringsTheSamplePostBack()
    {
        // An untouched window gives the image that the changed one has to return to.
        Shown fresh;
        Shown s;
        MadePost().makeIn(s.window);
        QMenu* menu = openMenu(s.window, kBarePoint);
        choose(menu, item(menu, "sample"));
        QTRY_COMPARE(pageImage(s.window), pageImage(fresh.window));
    }

    void theCloseItemClosesTheWindow()
    {
        Shown s;
        QMenu* menu = openMenu(s.window, kBarePoint);
        choose(menu, item(menu, "close"));
        QTRY_VERIFY(!s.window.isVisible());
    }

    void theScreenshotItemCopiesTheWindow()
    {
        Shown s;
        // Puts text in place of any earlier picture, so that an image found below comes from the
        // menu item.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QMenu* menu = openMenu(s.window, kBarePoint);
        choose(menu, item(menu, "copy screenshot"));
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(kWindowWidth, kWindowHeight));
    }

    // The bare page, a picture box and a text box would each treat a drop in their own way; a post
    // file has to open from all three.
    void aDroppedPostFileOpensAndADroppedPictureStaysAPicture_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("on the bare page") << kBarePoint;
        QTest::newRow("on the cover") << kCoverAt;
        QTest::newRow("on the post text") << kPostTextAt;
    }

    void aDroppedPostFileOpensAndADroppedPictureStaysAPicture()
    {
        QFETCH(QPoint, at);
        Shown made;
        MadePost().makeIn(made.window);
        // Named as no post file: its contents decide.
        const QString file = writePost(QStringLiteral("dropped.zip"), CapturePost(made.window));

        Shown s;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        // Sends the drop to the innermost widget at the point, as a real one would be, with the
        // position in that widget's own coordinates.
        QWidget* under = s.window.childAt(at);
        QWidget* target = under ? under : &s.window;
        const QPoint local = target->mapFrom(&s.window, at);
        QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A drop follows only where the drag was accepted, so that is checked first.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(pageImage(s.window), pageImage(made.window));
        // A dropped post joins the recent list like one opened through the menu.
        QCOMPARE(app::RecentPosts(), QStringList{QDir::cleanPath(file)});

        // A picture named like a post file is still a picture.
        const QString picture = path(QStringLiteral("photo.varopost"));
        QFile out(picture);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(encoded(quartersImage(), "PNG"));
        // Closed so that the bytes are on disk before the file is looked at.
        out.close();
        QMimeData photo;
        photo.setUrls({QUrl::fromLocalFile(picture)});
        // The name ends in .varopost but the contents are a PNG; the next line shows the opposite
        // case, a post named .zip.
        QVERIFY(DroppedPostFile(photo).isEmpty());
        QVERIFY(!DroppedPostFile(data).isEmpty());
    }

    void aDroppedPostFileThatFailsIsSaidOnceTheDropIsOver()
    {
        const QString file = path(QStringLiteral("broken.varopost"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Begins with the ZIP signature, so the file is taken for a post at the drop and fails
        // when it is read.
        out.write("PK\x03\x04 and nothing of an archive");
        out.close();
        Shown s;
        MadePost().makeIn(s.window);
        const QImage before = pageImage(s.window);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(kBarePoint, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.window, &enter);
        QDropEvent drop(QPointF(kBarePoint), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The warning is announced ahead of the drop, since it may come as early as the event
        // itself.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^post not opened from ")));
        QApplication::sendEvent(&s.window, &drop);
        // The drop event has returned before any message shows.
        QVERIFY(!QApplication::activeModalWidget());
        // Made after the drop, unlike in the other tests: the box appears from the event loop
        // later on, and a watch is needed from here.
        MessageWatch message;
        QTRY_VERIFY(message.seen);
        QVERIFY2(message.text.contains(QDir::toNativeSeparators(file)), qPrintable(message.text));
        QCOMPARE(pageImage(s.window), before);
    }

    // Last: the translator stays installed for the rest of the process.
    void theMenuSpeaksChineseUnderAChineseLocale()
    {
        // The number returned has to be above zero, or the texts below would be compared without a
        // translation in place. The window is made afterwards, so that it is built with the
        // translator installed.
        QVERIFY(app::InstallTranslations(*qApp, QLocale(QLocale::Chinese, QLocale::China)) > 0);
        Shown s;
        QMenu* menu = openMenu(s.window, kBarePoint);
        QVERIFY(menu);
        QStringList texts;
        // Separators have no text, and the shortcut after the tab is cut off, which leaves the
        // eight translated names in menu order.
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        const QStringList expected{"打开帖子(&O)…", "保存帖子(&S)…", "最近的帖子(&R)", "示例帖子(&N)",
                                   "复制截图到剪贴板(&C)", "复制高清图片(&H)", "保存高清图片(&P)…", "关闭(&E)"};
        QCOMPARE(texts, expected);
    }
};

QTEST_MAIN(PageMenuTest)
#include "page_menu_test.moc"

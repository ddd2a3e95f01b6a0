/*
 * Drives the picture menus of a post window through menu items, clicks, drags and drops, and
 * judges the outcome mainly by colours sampled from the grabbed boxes. The tests build a fresh
 * window, put a picture on the clipboard or behind a fake file dialog, choose an item and then
 * look at every box the change should reach. A table of the boxes with a menu lets one test body
 * run over the cover, the main picture and both avatars. The clipboard, the mouse timestamp and
 * the fixture directory outlive a single test, so a test sets the clipboard before it pastes.
 */
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common_dialog.h"
#include "control_names.h"
#include "paste_notice.h"
#include "picture_box.h"
#include "picture_history.h"
#include "picture_operations.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "menu_driver.h"
#include "shown_window.h"
#include "translations.h"
#include "transparent_label.h"
#include "window_picture.h"

using namespace post;
using menu_driver::item;
using menu_driver::openMenu;
using menu_driver::choose;

namespace {

// A change made at either avatar must show in both, so the two rows of the table share this list.
const QStringList kAvatars{kPostAvatar, kCoverAvatar};

// Red, green and blue differ from each other by 255 in two channels, far beyond the default
// tolerance of near(), so a match can mean only one of them.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kSilver(0xC0, 0xC0, 0xC0), kWhite(255, 255, 255);

// The boxes with a menu, a point inside each, the boxes a change there changes and the fits offered.
struct MenuBox {
    // Shown when a check fails, and used as the row name in the data-driven right-press test.
    const char* what;
    QString name;
    // In window coordinates, since menus are opened and pictures dropped through the window and
    // not through the box.
    QPoint at;
    // Holds the box itself as well, so a loop over this list covers the box clicked and its
    // partners.
    QStringList changes;
    // Object names of the fit items in menu order; the menu test compares the whole sequence.
    // "whole" is present for the main picture only, which other tests use to tell its menu apart.
    QStringList fits;
    QStringList setItems = {};  // the picture area's items for making and changing its set
};
// Rows that give no sixth value keep the empty setItems of the default initialiser, so their
// expected menu goes straight from paste to undo.
const MenuBox kMenuBoxes[] = {
    {"cover 背景图", kCover, {100, 100}, {kCover}, {"stretch", "crop"}},
    {"main picture 主图", kMainPicture, {240, 430}, {kMainPicture}, {"stretch", "crop", "whole"},
     {"paste new", "add", "remove", "earlier", "later"}},
    {"post avatar 图片框1", kPostAvatar, {45, 265}, kAvatars, {"stretch", "crop"}},
    {"cover avatar 图片框3", kCoverAvatar, {341, 216}, kAvatars, {"stretch", "crop"}},
};

// Writes to memory, at quality 95 so that a lossy format such as JPEG barely shifts the colours
// that are compared later.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// One colour all over looks the same stretched or cropped, so a test using it learns which picture
// is shown without depending on where it is placed.
QImage solidImage(QColor colour, QSize size = {40, 40})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A tall picture of three equal bands, red over green over blue: any fit that keeps the proportions in a box
// wider than a third of its height shows only green in the middle unless the crop moved.
QImage bandsImage(int width = 60)
{
    QImage image(width, width * 3, QImage::Format_RGB32);
    QPainter painter(&image);
    // With the default width of 60 the image is 60 x 180: red in rows 0 to 59, green in 60 to 119,
    // blue in 120 to 179.
    painter.fillRect(0, 0, width, width, kRed);
    painter.fillRect(0, width, width, width, kGreen);
    painter.fillRect(0, 2 * width, width, width, kBlue);
    return image;
}

// Colours changing smoothly along both sides, so a crop or fit placed differently shows as a colour difference.
QImage gradientImage()
{
    QImage image(90, 270, QImage::Format_RGB32);
    // Red grows with y and blue with x while green stays at 128. The divisors are the height and
    // width less one, so the last pixel, x 89 and y 269, reaches exactly (255, 128, 255). They
    // must change along with the image size.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(y * 255 / 269, 128, x * 255 / 89));
    return image;
}

// Judges each channel by itself, so all three may be off by the tolerance at once. A tolerance of
// 0 asks for exactly the same red, green and blue.
bool near(QColor a, QColor b, int tolerance = 16)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Grabbing the widget renders it and its children but no siblings lying over it. The fixed format
// drops alpha and lets two grabs be compared whole.
QImage grabBox(PostWindow& window, const QString& name)
{
    return window.control(name)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The box's colour at a share of its width and height.
QColor colourAt(PostWindow& window, const QString& name, double x, double y)
{
    const QImage image = grabBox(window, name);
    // A share of 1.0 would land one past the last pixel, so both indices are capped: in a box 300
    // wide, 0.95 gives column 285 and 1.0 gives 299 instead of 300.
    return image.pixelColor(std::min(int(x * image.width()), image.width() - 1),
                            std::min(int(y * image.height()), image.height() - 1));
}

// Stands in for the file dialog, answering as told.
struct FakeDialog {
    QString answer;  // empty: the user cancels
    // Counts cancelled runs too, since it goes up before the answer is looked at.
    int openings = 0;

    // The runner keeps a pointer to this object, so it must stay at its address for as long as the
    // window may open the dialog. The answer is read on each run, which lets a test change it
    // between two openings.
    void install(PostWindow& window)
    {
        window.dialog(kOpenDialog)->runner = [this](QWidget*, DialogSettings& settings) {
            ++openings;
            if (answer.isEmpty())
                return false;
            settings.fileName = answer;
            return true;
        };
    }
};

// Drops data on a window point through the window's own dispatch, as the platform does.
bool dropOn(PostWindow& window, QPoint at, const QMimeData& data)
{
    QWindow* handle = window.windowHandle();
    const Qt::DropActions actions = Qt::CopyAction;
    // Enter and move have to precede the drop: Qt's widget window picks its drag target from them
    // and ignores a drop that has none. The events only borrow the data, so the caller keeps it
    // alive and owns it.
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

// Watches a FIFO from the writing side while it lives: a writer that does not wait gets in only while a reader has
// the FIFO open, or waits in open() for a writer, which this one then releases with an empty write end.
class FifoWatch {
public:
    // The thread starts in the constructor body, after the path and both flags are initialised,
    // because it reads them at once.
    explicit FifoWatch(const QString& path) : path_(QFile::encodeName(path))
    {
        watcher_ = std::thread([this] {
            while (!stop_) {
                // With O_NONBLOCK a write-only open of a FIFO fails immediately while there is no
                // reader, so a valid descriptor proves that somebody has opened it for reading.
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // Stays set once a reader was seen, so the test can ask at the end instead of
                    // at the right moment.
                    opened_ = true;
                    ::close(fd);
                }
                // A reader blocked in open() stays there until a writer comes, so it is still
                // waiting at the next try 5 ms later.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // The flag must be set before the join, or the loop would never end. Without the join,
    // destroying a running std::thread would terminate the process.
    ~FifoWatch()
    {
        stop_ = true;
        watcher_.join();
    }
    bool opened() const { return opened_; }

private:
    QByteArray path_;
    // Both are shared between the test's thread and the watcher, hence atomic.
    std::atomic<bool> stop_{false}, opened_{false};
    std::thread watcher_;
};

// The note a refused paste shows over the box, if one shows.
QLabel* pasteNotice(PostWindow& window)
{
    // The note is a window of its own on screen yet still a direct child object of the post
    // window, which is why it can be found by name. A result that is not null says it exists, not
    // that it is visible.
    return window.findChild<QLabel*>(QStringLiteral("paste notice"), Qt::FindDirectChildrenOnly);
}

// Returns a heap object for setClipboard(), which passes the ownership on to the clipboard.
QMimeData* imageData(const QByteArray& bytes, const char* format = "image/png")
{
    auto* data = new QMimeData;
    data->setData(QLatin1String(format), bytes);
    return data;
}

}  // namespace

// QTest runs the private slots in the order they are declared, and a slot ending in _data supplies
// the rows for the slot of the same name. The helpers stand outside the slots section so that they
// are not run as tests.
class PictureMenuTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The directory lives as long as the test object, so a name used again overwrites the earlier
    // fixture. A failed write ends the process, because the checks that follow would only blame
    // the menu for a missing file.
    QString file(const QString& name, const QImage& image, const char* format = "PNG")
    {
        const QString path = dir_.filePath(name);
        if (!image.save(path, format, 95))
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

    // The base is constructed before the constructor body runs, so its window is there when the
    // fake dialog is installed. The dialog has to be a member because the runner points at it.
    struct Shown : ShownWindow {
        FakeDialog dialog;
        Shown() { dialog.install(window); }
    };




    // A right click on a window point through the platform's own input path, pressed `after` ms past the last
    // press: presses closer than the double-click interval make the second one a double-click, as on a desktop.
    static void rightClick(PostWindow& window, QPoint at, int after)
    {
        QWindow* handle = window.windowHandle();
        const QPointF global = handle->mapToGlobal(QPointF(at));
        // QTest's own counter is advanced, so the next press counts from this one. The release is
        // stamped 10 ms later without moving the counter, which keeps `after` a distance from
        // press to press.
        QTest::lastMouseTimestamp += after;
        qt_handleMouseEvent(handle, at, global, Qt::RightButton, Qt::RightButton, QEvent::MouseButtonPress,
                            Qt::NoModifier, QTest::lastMouseTimestamp);
        qt_handleMouseEvent(handle, at, global, Qt::NoButton, Qt::RightButton, QEvent::MouseButtonRelease,
                            Qt::NoModifier, QTest::lastMouseTimestamp + 10);
        // Lets pending events run, so that a menu opened by the click is the active popup when the
        // caller asks for it.
        QCoreApplication::processEvents();
    }

    // The clipboard takes ownership: pass a heap object and do not delete it. The content stays
    // until it is replaced, so one call serves several windows in a loop.
    static void setClipboard(QMimeData* data)
    {
        QGuiApplication::clipboard()->setMimeData(data);
    }

    // Moves `from` by `by`, both in box coordinates, with the left button held. Passing
    // Qt::NoModifier turns it into the plain drag that should move the window.
    static void ctrlDrag(PictureBox* box, QPoint from, QPoint by, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QWidget* receiver = box;
        QMouseEvent press(QEvent::MouseButtonPress, from, box->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(receiver, &press);
        // Passed up to the window, which then takes the rest of the drag.
        if (!press.isAccepted())
            receiver = box->window();
        // Four equal steps; for a drag of (0, 40) they lie 10, 20, 30 and 40 below the start.
        // Multiplying before dividing makes the last one end exactly on the release point.
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + by * step / 4;
            // The local position is mapped to whichever widget receives the event while the global
            // one stays as it is, so the two agree whether the box or the window handles the drag.
            QMouseEvent move(QEvent::MouseMove, box->mapTo(receiver, at), box->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            QApplication::sendEvent(receiver, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, box->mapTo(receiver, from + by), box->mapToGlobal(from + by),
                            Qt::LeftButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(receiver, &release);
    }

private slots:
    // QTest calls this after every test and every data row. A test may end with its menu still
    // closing, and the next one would otherwise find that popup as the active one.
    void cleanup()
    {
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    void rightClickOpensTheMenuOnEachPictureBoxWithEveryItemAndItsAccelerator()
    {
        Shown s;
        for (const MenuBox& box : kMenuBoxes) {
            QMenu* menu = openMenu(s.window, box.at);
            QVERIFY2(menu && menu->objectName() == QLatin1String("picture menu"), box.what);
            QStringList names;
            // A set, so a letter used twice makes it smaller than the list of names. Letters are
            // lowered first because an accelerator ignores case.
            QSet<QChar> accelerators;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                names << action->objectName();
                const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
                QVERIFY2(amp >= 0 && amp + 1 < action->text().size(), qPrintable(action->text()));
                accelerators.insert(action->text().at(amp + 1).toLower());
            }
            // For the cover this expects replace, paste, undo, redo, stretch, crop; the main
            // picture has its five set items between paste and undo and "whole" at the end, twelve
            // in all.
            QCOMPARE(names, QStringList({"replace", "paste"}) + box.setItems + QStringList({"undo", "redo"}) + box.fits);
            QCOMPARE(accelerators.size(), names.size());
            // Nothing has changed yet, and the built-in picture is stretched as it always was.
            QVERIFY(!item(menu, "undo")->isEnabled());
            QVERIFY(!item(menu, "redo")->isEnabled());
            QVERIFY(item(menu, "stretch")->isChecked());
            // The menu must be gone before the next box is tried, or its right click would go to
            // the open popup.
            menu->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
    }

    void theMenuKeyOpensTheMenuOfTheBoxUnderThePointer()
    {
        Shown s;
        QCursor::setPos(s.window.mapToGlobal(QPoint(240, 430)));
        // The platform may move the pointer with a delay, and the event below depends on where it
        // is.
        QTRY_COMPARE(s.window.mapFromGlobal(QCursor::pos()), QPoint(240, 430));
        // The event names the window's corner, not the main picture. Getting the menu with
        // "whole", which only the main picture offers, shows that the pointer's place decides.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), s.window.mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(&s.window, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QVERIFY(item(menu, "whole"));
        menu->close();
    }

    void theNicknameOverTheCoverOpensTheCoversMenu()
    {
        Shown s;
        QMenu* menu = openMenu(s.window, QPoint(250, 199));
        QVERIFY(menu);
        // A fit item without "whole" marks the picture menu of a box other than the main picture.
        QVERIFY(item(menu, "crop") && !item(menu, "whole"));
        menu->close();
    }

    void otherBoxesOpenThePageMenuAndTextsKeepTheirOwn()
    {
        Shown s;
        // The point is part of the failure message, since the same check runs for all five.
        for (const QPoint at : {QPoint(300, 12), QPoint(98, 599), QPoint(372, 577), QPoint(40, 400), QPoint(110, 570)}) {
            QMenu* menu = openMenu(s.window, at);
            QVERIFY2(menu && menu->objectName() == QLatin1String("page menu"),
                     qPrintable(QStringLiteral("no page menu at %1,%2").arg(at.x()).arg(at.y())));
            menu->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        // The post text's own edit menu, with none of the picture items.
        QMenu* menu = openMenu(s.window, QPoint(150, 280));
        QVERIFY(menu);
        QVERIFY(menu->objectName() != QLatin1String("picture menu"));
        QVERIFY(!item(menu, "replace"));
        menu->close();
    }

    void aRightPressSoonAfterTheLastOpensTheMenuAgain_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("picture");
        // Set for the one row whose text has to be clicked into editing before the right presses
        // begin.
        QTest::addColumn<bool>("editTheTime");
        for (const MenuBox& box : kMenuBoxes)
            QTest::newRow(box.what) << box.at << true << false;
        QTest::newRow("the nickname's edit menu") << QPoint(150, 247) << false << false;
        QTest::newRow("the post text's edit menu") << QPoint(150, 280) << false << false;
        QTest::newRow("the time editor's edit menu") << QPoint(100, 570) << false << true;
    }

    void aRightPressSoonAfterTheLastOpensTheMenuAgain()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, picture);
        QFETCH(bool, editTheTime);
        Shown s;
        if (editTheTime) {
            // Editing must be under way before the first right press; the end of the test then
            // checks that it is still going on.
            QTest::mouseClick(s.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            QTRY_VERIFY(s.window.label(kPostTime)->isEditing());
        }
        // The first press comes long after any earlier one and counts as single. The next two
        // follow at 50 ms, within the double-click interval, so the menu must also open from a
        // press delivered as a double-click.
        for (const int after : {1000, 50, 50}) {
            rightClick(s.window, at, after);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY2(menu, qPrintable(QStringLiteral("no menu %1 ms after the last press").arg(after)));
            // Compares two truths, so a picture box must give the picture menu and a text must
            // give some other one.
            QCOMPARE(menu->objectName() == QLatin1String("picture menu"), picture);
            // Closing by key leaves the mouse timestamp alone, so the next distance still counts
            // from this press.
            QTest::keyClick(menu, Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        // Later clicks of the other tests are not taken for a part of these.
        QTest::lastMouseTimestamp += 1000;
        // Neither the menus nor the Escape that closed them may end the editing.
        if (editTheTime)
            QVERIFY(s.window.label(kPostTime)->isEditing());
    }

    void replaceDoesWhatTheDoubleClickDoes()
    {
        for (const MenuBox& box : kMenuBoxes) {
            // A new window for each box, so a change made at one cannot pass for the result at the
            // next.
            Shown s;
            s.dialog.answer = file(QStringLiteral("red.png"), solidImage(kRed));
            choose(s.window, box.at, "replace");
            // Exactly one opening: the item reached the dialog and did not run it twice.
            QCOMPARE(s.dialog.openings, 1);
            for (const QString& name : box.changes)
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.5), kRed), box.what);
            // A cancel empties the boxes, as after a double-click.
            s.dialog.answer.clear();
            choose(s.window, box.at, "replace");
            for (const QString& name : box.changes)
                QVERIFY2(s.box(name)->pictureBytes().empty(), box.what);
        }
    }

    void pasteTakesEveryKindOfClipboardPicture_data()
    {
        QTest::addColumn<QString>("kind");
        // image/x-portable-pixmap: a format only Qt reads, as other programs may offer one.
        for (const char* kind : {"image/png", "image/jpeg", "image/bmp", "application/x-qt-image",
                                 "image/x-portable-pixmap", "text/uri-list", "x-special/gnome-copied-files"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void pasteTakesEveryKindOfClipboardPicture()
    {
        QFETCH(QString, kind);
        const QImage blue = solidImage(kBlue);
        const QString path = file(QStringLiteral("blue.png"), blue);
        // The type decides how the picture is offered. In the last branch mid(6) drops "image/",
        // so "image/jpeg" gives the encoder name JPEG. The GNOME type carries the action "copy" on
        // its first line and the file addresses after it.
        auto* data = new QMimeData;
        if (kind == QLatin1String("text/uri-list"))
            data->setUrls({QUrl::fromLocalFile(path)});
        else if (kind == QLatin1String("x-special/gnome-copied-files"))
            data->setData(kind, "copy\n" + QUrl::fromLocalFile(path).toEncoded());
        else if (kind == QLatin1String("application/x-qt-image"))
            data->setImageData(blue);
        else if (kind == QLatin1String("image/x-portable-pixmap"))
            data->setData(kind, encoded(blue, "PPM"));
        else
            data->setData(kind, encoded(blue, kind.mid(6).toUpper().toLatin1().constData()));
        setClipboard(data);
        for (const MenuBox& box : kMenuBoxes) {
            Shown s;
            choose(s.window, box.at, "paste");
            for (const QString& name : box.changes)
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.5), kBlue), box.what);
        }
    }

    void pasteIsOffOrChangesNothingWithoutAPicture_data()
    {
        // %1, %2 and %3 in the content stand for the text file, the cut PNG and the FIFO, whose
        // paths are known only when the test runs.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        // Tells whether the paste item must be enabled. The picture must stay unchanged in either
        // case.
        QTest::addColumn<bool>("offered");
        QTest::newRow("text only") << "text/plain" << QByteArray("a picture, not") << false;
        QTest::newRow("a web address") << "text/uri-list" << QByteArray("https://example.com/cat.jpg\r\n") << false;
        QTest::newRow("a missing file") << "text/uri-list" << QByteArray("file:///nonexistent/cat.jpg\r\n") << false;
        QTest::newRow("a copied text file") << "x-special/gnome-copied-files" << QByteArray("copy\nfile://%1") << false;
        QTest::newRow("a copied folder") << "x-special/gnome-copied-files" << QByteArray("copy\nfile:///tmp") << false;
        // Offered although the file holds no pixels: the item is on, and triggering it must leave
        // the box and its history as they were.
        QTest::newRow("a file cut after its PNG signature") << "text/uri-list" << QByteArray("file://%2\r\n") << true;
        QTest::newRow("broken PNG data") << "image/png" << QByteArray("\x89PNG\r\n\x1a\n broken", 16) << true;
        // Named as a picture, but a FIFO: nothing may open it to wait for a writer that never comes.
        QTest::newRow("a FIFO") << "text/uri-list" << QByteArray("file://%3\r\n") << false;
        QTest::newRow("a FIFO a GTK file manager copied") << "x-special/gnome-copied-files"
                                                          << QByteArray("copy\nfile://%3") << false;
        // /dev/zero has no end, so code that read it as a file to its end would never come back.
        QTest::newRow("a device") << "text/uri-list" << QByteArray("file:///dev/zero\r\n") << false;
    }

    void pasteIsOffOrChangesNothingWithoutAPicture()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(bool, offered);
        const QString text = dir_.filePath(QStringLiteral("notes.txt"));
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a picture\n") > 0);
        notes.close();
        const QString cut = dir_.filePath(QStringLiteral("cut.png"));
        QFile cutFile(cut);
        // The 40 bytes hold the 8 of the signature, the 25 of the header chunk and 7 of the chunk
        // after it, so no pixel data is left to decode.
        QVERIFY(cutFile.open(QIODevice::WriteOnly) && cutFile.write(encoded(solidImage(kBlue), "PNG").left(40)) == 40);
        cutFile.close();
        const QString fifo = dir_.filePath(QStringLiteral("fifo.png"));
        // The test runs once per row in the same directory, and mkfifo fails on a path that
        // exists, so a FIFO from an earlier row is used again.
        QVERIFY(QFile::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // Started before any window is opened and read after the last, so it covers the menu and
        // the paste of every box. It also frees a reader stuck in open(), which turns a hang into
        // a failed check.
        const FifoWatch watch(fifo);
        auto* data = new QMimeData;
        QString filled = QString::fromLatin1(content);
        filled.replace(QLatin1String("%1"), text).replace(QLatin1String("%2"), cut).replace(QLatin1String("%3"), fifo);
        data->setData(kind, filled.toUtf8());
        setClipboard(data);
        for (const MenuBox& box : kMenuBoxes) {
            Shown s;
            const QImage before = grabBox(s.window, box.name);
            QMenu* menu = openMenu(s.window, box.at);
            QVERIFY(menu);
            QCOMPARE(item(menu, "paste")->isEnabled(), offered);
            if (offered)
                item(menu, "paste")->trigger();
            menu->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QCOMPARE(grabBox(s.window, box.name), before);
            // A refused paste must not leave a step that undoes nothing.
            QVERIFY2(!s.box(box.name)->history().canUndo(), box.what);
            // The paste itself, which the item offered or not, goes by the same rules.
            QVERIFY(!PastePicture(s.window, box.name));
            QCOMPARE(grabBox(s.window, box.name), before);
        }
        QVERIFY2(!watch.opened(), "the FIFO was opened");
    }

    void aPasteThatShowsNothingSaysWhyInANoteThatGoesByItself_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        // The reason travels as an int, a type QTest columns can carry without registering the
        // enum, and is cast back in the test.
        QTest::addColumn<int>("why");
        QTest::addColumn<QString>("words");
        const auto unreadable = int(PasteRefusal::Unreadable), none = int(PasteRefusal::NoPicture);
        QTest::newRow("garbage as PNG") << "image/png" << QByteArray("no PNG at all") << unreadable
                                        << "The clipboard's picture cannot be read";
        QTest::newRow("a PNG cut after its signature")
            << "image/png" << encoded(solidImage(kBlue), "PNG").left(40) << unreadable
            << "The clipboard's picture cannot be read";
        QTest::newRow("text only") << "text/plain" << QByteArray("a picture, not") << none
                                   << "The clipboard holds no picture";
        QTest::newRow("a missing file") << "text/uri-list" << QByteArray("file:///nonexistent/cat.jpg\r\n") << none
                                        << "The clipboard holds no picture";
    }

    void aPasteThatShowsNothingSaysWhyInANoteThatGoesByItself()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(int, why);
        QFETCH(QString, words);
        Shown s;
        auto* data = new QMimeData;
        data->setData(kind, content);
        setClipboard(data);
        // Taken before the paste, to prove later that the note is not drawn into the box.
        const QImage before = grabBox(s.window, kMainPicture);
        QVERIFY(!PastePicture(s.window, kMainPicture));
        QLabel* notice = pasteNotice(s.window);
        QVERIFY(notice);
        QCOMPARE(notice->text(), words);
        // The literal words are checked above; this ties them to the reason, so a note with the
        // right text under the wrong reason fails.
        QCOMPARE(notice->text(), PasteRefusalText(PasteRefusal(why)));
        QTRY_VERIFY(notice->isVisible());
        // Over the box, and never in the window's own picture.
        QVERIFY(QRect(s.box(kMainPicture)->mapToGlobal(QPoint(0, 0)), s.box(kMainPicture)->size())
                    .contains(notice->geometry().center()));
        QVERIFY(notice->isWindow());
        QCOMPARE(grabBox(s.window, kMainPicture), before);
        // A second refusal replaces the note rather than piling another on it.
        QVERIFY(!PastePicture(s.window, kMainPicture));
        // Retried, as the replaced note may be deleted only once events run.
        QTRY_COMPARE(s.window.findChildren<QLabel*>(QStringLiteral("paste notice"), Qt::FindDirectChildrenOnly).size(), 1);
        // The note has to go without any input. The limit of 10 s is longer than QTRY_VERIFY's
        // default of 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!pasteNotice(s.window), 10000);
        // A paste that shows its picture says nothing.
        setClipboard(imageData(encoded(solidImage(kBlue), "PNG")));
        QVERIFY(PastePicture(s.window, kMainPicture));
        QVERIFY(!pasteNotice(s.window));
    }

    void eachFitShowsThePictureAsItPromises()
    {
        setClipboard(imageData(encoded(bandsImage(), "PNG")));
        for (const MenuBox& box : kMenuBoxes) {
            Shown s;
            choose(s.window, box.at, "paste");
            for (const QString& name : box.changes) {
                // Stretched: all three bands, top to bottom.
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.05), kRed), box.what);
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.5), kGreen), box.what);
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.95), kBlue), box.what);
            }
            // Worked for the main box, 304 x 230: the 60 x 180 bands grow to 304 x 912, and the
            // centred 230 rows run from 341 to 571. Green covers 304 to 608, so neither red nor
            // blue can show.
            choose(s.window, box.at, "crop");
            for (const QString& name : box.changes) {
                QCOMPARE(s.box(name)->mode(), DisplayMode::Crop);
                // The middle band covers the whole box, in proportion.
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.02), kGreen), box.what);
                QVERIFY2(near(colourAt(s.window, name, 0.02, 0.98), kGreen), box.what);
            }
            if (box.fits.contains(QLatin1String("whole"))) {
                choose(s.window, box.at, "whole");
                // 230 points tall: a third as wide at the left, the page's white beside it.
                QVERIFY(near(colourAt(s.window, box.name, 0.05, 0.05), kRed));
                QVERIFY(near(colourAt(s.window, box.name, 0.05, 0.95), kBlue));
                // The picture is about 76 of the 304 points wide, so a share of 0.3, column 91, is
                // already beside it. Tolerance 0 asks for the exact white of the page.
                QVERIFY(near(colourAt(s.window, box.name, 0.3, 0.5), kWhite, 0));
                QVERIFY(near(colourAt(s.window, box.name, 0.95, 0.05), kWhite, 0));
            }
            // Red is back at the top, so the crop only changed the display and kept the whole
            // picture.
            choose(s.window, box.at, "stretch");
            for (const QString& name : box.changes)
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.05), kRed), box.what);
        }
    }

    void theFitStaysForLaterPicturesAndTheirDecodingScale()
    {
        Shown s;
        // 1200 x 1600 decodes at 3/8 (450 wide) to cover 304 x 230, at 2/8 (300 x 400) to fit inside it.
        const QImage portrait = gradientImage().scaled(1200, 1600);
        setClipboard(imageData(encoded(portrait, "JPG"), "image/jpeg"));
        // To cover the box, 2/8 gives 300 and falls short of 304, so crop and stretch need 3/8,
        // which is 450. To fit inside, the height of 230 decides: 1/8 gives only 200, so 2/8 is
        // taken and the width is 300.
        for (const auto& [fit, width] : {std::pair{"crop", 450}, std::pair{"whole", 300}, std::pair{"stretch", 450}}) {
            // The fit is chosen before the paste, so the checks below see whether it outlasts the
            // change of picture and already guides the decoding.
            choose(s.window, QPoint(240, 430), fit);
            choose(s.window, QPoint(240, 430), "paste");
            QVERIFY(s.box(kMainPicture)->picture());
            QCOMPARE(s.box(kMainPicture)->picture()->width, width);
            QCOMPARE(s.box(kMainPicture)->mode(), std::string_view(fit) == "crop"    ? DisplayMode::Crop
                                           : std::string_view(fit) == "whole" ? DisplayMode::Whole
                                                                              : DisplayMode::Stretch);
        }
    }

    void ctrlDragSlidesTheCropAndAPlainDragMovesTheWindow()
    {
        setClipboard(imageData(encoded(bandsImage(), "PNG")));
        for (const MenuBox& box : kMenuBoxes) {
            Shown s;
            choose(s.window, box.at, "paste");
            choose(s.window, box.at, "crop");
            PictureBox* target = s.box(box.name);
            const QPoint middle = target->rect().center();
            // A plain drag leaves the crop where it is.
            const QPoint before = s.window.pos();
            // The crop starts centred at (0.5, 0.5), and without Ctrl it must stay there while the
            // window moves.
            ctrlDrag(target, middle, QPoint(0, 40), Qt::NoModifier);
            QCOMPARE(target->crop(), QPointF(0.5, 0.5));
            QTRY_VERIFY(s.window.pos() != before);
            // Pulled far down, the picture shows its top; far up, its bottom; the partners follow.
            ctrlDrag(target, middle, QPoint(0, 3000));
            for (const QString& name : box.changes) {
                QCOMPARE(s.box(name)->crop().y(), 0.0);
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.1), kRed), box.what);
            }
            ctrlDrag(target, middle, QPoint(0, -3000));
            for (const QString& name : box.changes)
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.9), kBlue), box.what);
            // Sideways the picture covers the box exactly, so it stays.
            ctrlDrag(target, middle, QPoint(200, 0));
            QCOMPARE(target->crop().x(), 0.5);
            // Each drag is one step back.
            QVERIFY(UndoPicture(s.window, box.name));
            for (const QString& name : box.changes)
                QVERIFY2(near(colourAt(s.window, name, 0.5, 0.1), kRed), box.what);
        }
    }

    void stretchedPicturesIgnoreACtrlDrag()
    {
        Shown s;
        PictureBox* cover = s.box(kCover);
        const QPoint before = s.window.pos();
        // A stretched picture hides nothing that could slide, so even with Ctrl the drag moves the
        // window and the crop keeps its default.
        ctrlDrag(cover, QPoint(100, 50), QPoint(0, 40));
        QCOMPARE(cover->crop(), QPointF(0.5, 0.5));
        QTRY_VERIFY(s.window.pos() != before);
    }

    void undoAndRedoWalkEveryKindOfChange()
    {
        for (const MenuBox& box : kMenuBoxes) {
            Shown s;
            // The look before any change, to which the last undo must return exactly.
            const QImage artwork = grabBox(s.window, box.name);
            // What each step leaves, by the colour at the top and the middle of the box.
            struct Step {
                const char* what;
                // Captures this round's locals by reference, so a step may run only inside the
                // loop over the boxes.
                std::function<void()> change;
                QColor top, middle;
            };
            const QString red = file(QStringLiteral("red.png"), solidImage(kRed));
            // Can live on the stack, unlike the clipboard's data, because the drop events only
            // borrow it.
            QMimeData green;
            green.setData(QStringLiteral("image/png"), encoded(solidImage(kGreen), "PNG"));
            // From the dialog to the crop, neighbouring steps differ at the top or in the middle,
            // so an undo or redo that lands one step off is seen. Their order matters: "fit" and
            // "crop" need the bands that "paste" brought in.
            const std::vector<Step> steps{
                {"dialog", [&] { s.dialog.answer = red; choose(s.window, box.at, "replace"); }, kRed, kRed},
                {"drop", [&] { QVERIFY(dropOn(s.window, box.at, green)); }, kGreen, kGreen},
                {"paste", [&] { setClipboard(imageData(encoded(bandsImage(), "PNG"))); choose(s.window, box.at, "paste"); },
                 kRed, kGreen},
                {"fit", [&] { choose(s.window, box.at, "crop"); }, kGreen, kGreen},
                {"crop", [&] { ctrlDrag(s.box(box.name), QPoint(20, 20), QPoint(0, 3000)); }, kRed, kRed},
                {"cancel", [&] { s.dialog.answer.clear(); choose(s.window, box.at, "replace"); },
                 s.box(box.name)->background(), s.box(box.name)->background()},
            };
            // Returns a bool instead of checking by itself, since QVERIFY leaves only the function
            // it stands in and the test would run on.
            const auto shows = [&](const Step& step) {
                for (const QString& name : box.changes) {
                    if (!near(colourAt(s.window, name, 0.5, 0.05), step.top) ||
                        !near(colourAt(s.window, name, 0.5, 0.5), step.middle))
                        return false;
                }
                return true;
            };
            for (const Step& step : steps) {
                step.change();
                QVERIFY2(shows(step), step.what);
            }
            // Starts at the step before the last, because undoing a step shows what the one before
            // it left. Of six steps, five undos walk back to the first, and a sixth restores the
            // built-in picture.
            for (auto step = steps.rbegin() + 1; step != steps.rend(); ++step) {
                choose(s.window, box.at, "undo");
                QVERIFY2(shows(*step), step->what);
            }
            choose(s.window, box.at, "undo");
            QCOMPARE(grabBox(s.window, box.name), artwork);
            QMenu* menu = openMenu(s.window, box.at);
            QVERIFY(!item(menu, "undo")->isEnabled());
            menu->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
            // Replays all six from the start, expecting the same colours as when they were first
            // made.
            for (const Step& step : steps) {
                choose(s.window, box.at, "redo");
                QVERIFY2(shows(step), step.what);
            }
            // A new change after an undo leaves nothing to redo.
            choose(s.window, box.at, "undo");
            // The undo above took back the cancel, so the cropped picture is there again and
            // stretching it is a real change, which must drop the redo of the cancel.
            choose(s.window, box.at, "stretch");
            menu = openMenu(s.window, box.at);
            QVERIFY(!item(menu, "redo")->isEnabled());
            QVERIFY(item(menu, "undo")->isEnabled());
            menu->close();
        }
    }

    void undoKeepsAtLeastTwentyStepsAndNoMore()
    {
        static_assert(PictureHistory::kSteps >= 20);
        Shown s;
        std::vector<QColor> colours;
        for (int i = 0; i < int(PictureHistory::kSteps) + 5; ++i) {
            // Spreads the hues so that neighbours stay apart by more than the tolerance. If kSteps
            // were 20, 25 pastes would lie about 14 degrees apart, some 60 in one channel.
            colours.push_back(QColor::fromHsv(i * 359 / int(PictureHistory::kSteps + 5), 255, 255));
            setClipboard(imageData(encoded(solidImage(colours.back()), "PNG")));
            QVERIFY(PastePicture(s.window, kMainPicture));
        }
        int undone = 0;
        while (UndoPicture(s.window, kMainPicture)) {
            ++undone;
            // After n undos the picture shown is the one n before the last. With 25 pastes the
            // first undo shows index 23, the twentieth index 4.
            QVERIFY(near(colourAt(s.window, kMainPicture, 0.5, 0.5), colours[colours.size() - 1 - undone]));
        }
        // Five more pastes were made than the history holds, so the five oldest steps must be
        // gone.
        QCOMPARE(undone, int(PictureHistory::kSteps));
    }

    void windowAndBothExportsShowTheSameFitAndCrop()
    {
        setClipboard(imageData(encoded(gradientImage(), "PNG")));
        for (const MenuBox& box : kMenuBoxes) {
            // "crop moved" is no menu item: it stands for choosing "crop" and then sliding it by a
            // Ctrl drag.
            for (const char* fit : {"stretch", "crop", "crop moved", "whole"}) {
                if (std::string_view(fit) == "whole" && !box.fits.contains(QLatin1String("whole")))
                    continue;
                Shown s;
                choose(s.window, box.at, "paste");
                choose(s.window, box.at, std::string_view(fit) == "crop moved" ? "crop" : fit);
                if (std::string_view(fit) == "crop moved")
                    ctrlDrag(s.box(box.name), QPoint(20, 20), QPoint(0, 37));
                const QImage window = s.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QImage one = app::RenderWindow(&s.window, 1);
                // Rendered at three times the size, so the picture is scaled anew and its
                // placement must come out the same in finer detail.
                const QImage three = app::RenderWindow(&s.window, 3);
                QCOMPARE(one.size(), QSize(392, 708));
                QCOMPARE(three.size(), QSize(392 * 3, 708 * 3));
                for (const QString& name : box.changes) {
                    const QRect place = s.window.control(name)->geometry();
                    int compared = 0;
                    // Samples every seventh point and stays 3 away from the edges, where scaling
                    // and borders could differ.
                    for (int y = place.top() + 3; y < place.bottom() - 3; y += 7) {
                        for (int x = place.left() + 3; x < place.right() - 3; x += 7) {
                            // Points covered by another widget, such as a label over the cover,
                            // would compare that widget and not the picture.
                            if (s.window.childAt(x, y) != s.window.control(name))
                                continue;
                            ++compared;
                            const QColor shown = window.pixelColor(x, y);
                            const QString where = QStringLiteral("%1 %2 at %3,%4").arg(box.what, fit).arg(x).arg(y);
                            // At the same scale the export must match the window exactly. At three
                            // times the size, window point x covers columns 3x to 3x + 2, so 3x +
                            // 1 is the middle one: 31 for x = 10. A tolerance of 10 allows for the
                            // finer scaling.
                            QVERIFY2(near(one.pixelColor(x, y), shown, 0), qPrintable(where));
                            QVERIFY2(near(three.pixelColor(3 * x + 1, 3 * y + 1), shown, 10), qPrintable(where));
                        }
                    }
                    // Guards against a pass in which nearly all points were skipped as covered.
                    QVERIFY(compared > 20);
                }
            }
        }
    }

    // Last: the translator stays installed for the rest of the process.
    void theMenuSpeaksChineseUnderAChineseLocale()
    {
        Shown s;
        QMenu* menu = openMenu(s.window, QPoint(240, 430));
        QVERIFY(menu);
        // Checked first in English, so the later texts are known to come from the translator
        // installed in between.
        QCOMPARE(item(menu, "replace")->text(), QStringLiteral("R&eplace…"));
        menu->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // A result of 0 would leave the menu in English, so the test stops here.
        QVERIFY(app::InstallTranslations(*qApp, QLocale(QLocale::Chinese, QLocale::China)) > 0);
        menu = openMenu(s.window, QPoint(240, 430));
        QVERIFY(menu);
        // Listed in menu order without separators. The accelerator follows in brackets, as the
        // words have no Latin letter to underline, and replace keeps the E it has in English.
        const QStringList expected{"替换(&E)…", "粘贴(&P)",     "粘贴为新图(&N)", "添加图片(&A)…", "删除此图(&D)",
                                   "前移(&F)",   "后移(&B)",     "撤销(&U)",       "重做(&R)",      "拉伸(&S)",
                                   "裁剪填满(&C)", "完整显示(&W)"};
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        QCOMPARE(texts, expected);
        menu->close();
        // The paste tests above have no row for NoAnswer, so its text is checked only here.
        QCOMPARE(PasteRefusalText(PasteRefusal::NoAnswer), QStringLiteral("剪贴板没有响应"));
        QCOMPARE(PasteRefusalText(PasteRefusal::NoPicture), QStringLiteral("剪贴板里没有图片"));
        QCOMPARE(PasteRefusalText(PasteRefusal::Unreadable), QStringLiteral("剪贴板里的图片无法读取"));
    }
};

// Creates the application object and runs the test class. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(PictureMenuTest)
#include "picture_menu_test.moc"

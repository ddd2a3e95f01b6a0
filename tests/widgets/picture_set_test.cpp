/*
 * Drives a real post window through its context menu, its file dialog, the clipboard and drag
 * events, and checks how the main picture's area turns from one picture into a set of up to nine
 * and back. The fixtures are plain one-colour images, so a test learns which picture a cell shows,
 * and in what order, by sampling the cell's middle. Files given to the area by a drop or by the
 * dialog load in the background, so a test waits for picturesLoading() to turn false, or for the
 * expected count or colours, before it judges the set. Several tests then undo once to prove that
 * a whole change was recorded as one step.
 */
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QMutex>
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
#include "picture_area.h"
#include "picture_box.h"
#include "picture_files_loader.h"
#include "picture_operations.h"
#include "post_window.h"
#include "menu_driver.h"
#include "shown_window.h"

using namespace post;
using menu_driver::item;
using menu_driver::openMenu;
using menu_driver::choose;

namespace {

// kSilver is what a box without a picture paints; the removal test compares it with a tolerance of
// 0.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0), kSilver(0xC0, 0xC0, 0xC0);
// Index i is the colour of fixture picture i. There are eleven, two more than a set holds, so that
// a row can offer too many files. Any two entries differ by at least 127 in some channel, far
// beyond the tolerance of near(), so one cannot pass for another; a new colour has to keep that
// distance.
const QColor kColours[] = {kRed, kGreen, kBlue, kYellow, QColor(0, 255, 255), QColor(255, 0, 255),
                           QColor(128, 0, 0), QColor(0, 128, 0), QColor(0, 0, 128), QColor(128, 128, 0),
                           QColor(0, 128, 128)};

// The channels are compared one by one, so a pixel may be off by the tolerance in all three and
// still match. The default leaves room for what JPEG does to a plain colour; 0 asks for the exact
// colour.
bool near(QColor a, QColor b, int tolerance = 16)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor middleOf(PictureBox* box)
{
    // The middle is taken from the grabbed image and not from the box's size, because on a scaled
    // screen the grab has more pixels than the widget has points.
    const QImage image = box->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Stands in for the file dialog: the files it answers with, none for a cancel.
struct FakeDialog {
    // Read at each opening, so a test can change the answer between two openings of the same
    // dialog.
    QStringList answer;
    int openings = 0;
    bool askedForSeveral = false;

    // The runner keeps a pointer to this object, which therefore has to stay where it is for as
    // long as the window may open its dialog.
    void install(PostWindow& window)
    {
        window.dialog(kOpenDialog)->runner = [this](QWidget*, DialogSettings& settings) {
            ++openings;
            askedForSeveral = settings.multipleFiles;
            // A cancel leaves the settings as the program filled them in.
            if (answer.isEmpty())
                return false;
            // Both fields are filled, since a caller asking for one file reads fileName and one
            // asking for several reads fileNames.
            settings.fileNames = answer;
            settings.fileName = answer.constFirst();
            return true;
        };
    }
};

// Drops data on a window point through the window's own dispatch, as the platform does.
bool dropOn(PostWindow& window, QPoint at, const QMimeData& data)
{
    // The events go to the native window, not to a widget, so that Qt itself finds the widget
    // under the point. The handle exists once the window has been shown.
    QWindow* handle = window.windowHandle();
    const Qt::DropActions actions = Qt::CopyAction;
    // Enter and move have to come before the drop: Qt picks the target widget from them and hands
    // the drop to that target.
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

// The caller owns the result; the tests hold it in a unique_ptr that lives beyond the drop. The
// URLs keep the order of the files, which the set is expected to keep too.
QMimeData* urls(const QStringList& files)
{
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& file : files)
        list << QUrl::fromLocalFile(file);
    data->setUrls(list);
    return data;
}

// The lines the drop's and the pictures' diagnostics write while the test looks, from any thread: the workers that
// read the files write theirs too.
QStringList* gLines = nullptr;
// Guards both the pointer gLines and the list it points to.
QMutex gLinesLock;
QtMessageHandler gPrevious = nullptr;
// Takes the lines of the varo.post categories while a collector exists. Everything else, and
// whatever arrives once gLines is null again, goes on to the handler that was installed before, so
// other messages still reach the test's output.
void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QMutexLocker locked(&gLinesLock);
    if (gLines && context.category && QByteArray(context.category).startsWith("varo.post"))
        gLines->append(message);
    else if (gPrevious)
        gPrevious(type, context, message);
}

// Collects for as long as the object lives. The handler reaches it through globals, so two of
// these must not exist at the same time.
struct Diagnostics {
    QStringList lines;
    Diagnostics()
    {
        // The lines a test looks for may be debug messages, so debug output of both categories is
        // switched on by name.
        QLoggingCategory::setFilterRules(QStringLiteral("varo.post.drop.debug=true\nvaro.post.picture.debug=true"));
        // Set before the handler goes in, so that the first message it gets already finds a list.
        gLines = &lines;
        gPrevious = qInstallMessageHandler(Collect);
    }
    ~Diagnostics()
    {
        // The old handler comes back first, and then the pointer is cleared under the lock. A
        // worker that is still inside Collect finishes its append before the list is destroyed,
        // and one that enters later sees null.
        qInstallMessageHandler(gPrevious);
        const QMutexLocker locked(&gLinesLock);
        gLines = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    // Searches under the lock because a worker may be appending at the same moment. A part of a
    // line is enough to match.
    bool said(const QString& words) const
    {
        const QMutexLocker locked(&gLinesLock);
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(words); });
    }
};

}  // namespace

// Each test opens a window of its own, but the folder of fixtures is shared by the whole run:
// writing a name again replaces the file, and a file stays there for later rows.
class PictureSetTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Counts the files prepared over all rows of the drop test and goes into their names, which
    // makes them unique in the shared folder.
    int drops_ = 0;

    // A failure to write ends the run at once, since no later check would mean anything. The 95
    // keeps a JPEG's plain colour close enough for near(); a PNG keeps its pixels exactly.
    QString file(const QString& name, QColor colour, const char* format = "PNG")
    {
        QImage image(48, 36, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir_.filePath(name);
        if (!image.save(path, format, 95))
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

    // The count must not exceed the eleven entries of kColours. Every call uses the same names,
    // and number i gets the same colour each time, so a second call rewrites the same pictures.
    QStringList files(int count)
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << file(QStringLiteral("colour-%1.png").arg(i), kColours[i]);
        return list;
    }

    // Callers give it a picture's extension, so the file can be turned down only for what is in
    // it.
    QString textFile(const QString& name)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("not a picture at all, though named like one");
        return path;
    }

    // A header claiming far more pixels than a picture may have, refused before its memory is taken.
    QString hostileFile(const QString& name, const QString& kind)
    {
        QByteArray bytes;
        if (kind == QLatin1String("huge gif")) {
            // A 65535 x 65535 screen and image, with one pixel's data.
            bytes = QByteArray("GIF89a\xff\xff\xff\xff\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00"
                               "\xff\xff\xff\xff\x00\x02\x02D\x01\x00;",
                               35);
        } else {
            // A BMP of 2^30 x 2^30 pixels, 24 bits each, in a file of a hundred bytes.
            bytes = QByteArray("BM", 2);
            // File size, reserved, pixel offset, header size, width, height, planes, bits, then the rest zero.
            const std::pair<quint32, int> fields[] = {{154, 4},     {0, 4},       {54, 4}, {40, 4}, {1u << 30, 4},
                                                      {1u << 30, 4}, {1, 2},       {24, 2}, {0, 4},  {0, 4},
                                                      {2835, 4},    {2835, 4},    {0, 4},  {0, 4}};
            // Writes each value with its low byte first, as BMP wants it: the width 1 << 30
            // becomes 00 00 00 40, and 24 in two bytes becomes 18 00. Together with the two
            // letters the fields make a header of 54 bytes, which is also the pixel offset they
            // state.
            for (const auto& [value, size] : fields)
                for (int i = 0; i < size; ++i)
                    bytes.append(char((value >> (8 * i)) & 0xFF));
            // With the 54 header bytes this gives the 154 bytes stated as the file size.
            bytes.append(100, '\0');
        }
        const QString path = dir_.filePath(name + QStringLiteral(".png"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // A shown window whose file dialog is replaced as soon as it is built, so no test that uses it
    // waits for a real dialog.
    struct Shown : ShownWindow {
        FakeDialog dialog;
        Shown() { dialog.install(window); }
        PictureArea& area() const { return *window.pictureArea(kMainPicture); }
        // A window point inside a cell.
        QPoint at(int index) const
        {
            // A cell's geometry is relative to the area, while menus and drops are aimed in window
            // coordinates, hence the mapping. The index must be that of an existing cell.
            return area().mapTo(&window, area().cell(index)->geometry().center());
        }
    };




    // The colours the cells show, in order, once no load is running.
    static QList<QColor> shown(Shown& s)
    {
        QList<QColor> colours;
        for (int i = 0; i < s.area().count(); ++i)
            colours << middleOf(s.area().cell(i));
        return colours;
    }

    // Answers false instead of failing the test, so that QTRY_VERIFY can poll it while a load is
    // running.
    static bool showsInOrder(Shown& s, const QList<QColor>& expected)
    {
        // Checked before any colour: the equal counts keep the indices below in range, and a set
        // that is still loading is not sampled.
        if (s.window.picturesLoading() || s.area().count() != expected.size())
            return false;
        const QList<QColor> colours = shown(s);
        for (qsizetype i = 0; i < expected.size(); ++i)
            if (!near(colours[i], expected[i]))
                return false;
        return true;
    }

    // Every path has to be a picture and there may be nine at most, or the final count will not
    // match. The drop adds an undo step of its own, so tests that count steps read the counter
    // after this call.
    static void makeSet(Shown& s, const QStringList& paths)
    {
        QVERIFY(DropPictures(s.window, kMainPicture, paths));
        QTRY_VERIFY(!s.window.picturesLoading());
        QCOMPARE(s.area().count(), int(paths.size()));
    }

private slots:
    // Runs after each row. A menu that is still closing would take the next row's mouse and key
    // events.
    void cleanup()
    {
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    void theAreasMenuOffersTheSetsItemsAsFarAsTheyApply_data()
    {
        QTest::addColumn<int>("pictures");  // 0: the sample post, -1: its box emptied by a cancel
        QTest::addColumn<int>("cell");
        QTest::addColumn<QStringList>("on");
        QTest::addColumn<QStringList>("off");
        QTest::newRow("the sample's picture") << 0 << 0 << QStringList{"add", "remove"}
                                              << QStringList{"earlier", "later"};
        QTest::newRow("an emptied box") << -1 << 0 << QStringList{"add"} << QStringList{"remove", "earlier", "later"};
        QTest::newRow("the first of three") << 3 << 0 << QStringList{"add", "remove", "later"}
                                            << QStringList{"earlier"};
        QTest::newRow("the middle of three") << 3 << 1 << QStringList{"add", "remove", "earlier", "later"}
                                             << QStringList{};
        // With nine pictures there is no room, so both ways of adding are off; the last cell has
        // no later neighbour.
        QTest::newRow("the last of nine") << 9 << 8 << QStringList{"remove", "earlier"}
                                          << QStringList{"add", "paste new", "later"};
    }

    void theAreasMenuOffersTheSetsItemsAsFarAsTheyApply()
    {
        QFETCH(int, pictures);
        QFETCH(int, cell);
        QFETCH(QStringList, on);
        QFETCH(QStringList, off);
        Shown s;
        if (pictures > 0)
            makeSet(s, files(pictures));
        // The dialog has no answer here and reports a cancel, which for a single picture means
        // emptying its box.
        if (pictures < 0)
            ReplacePicture(s.window, kMainPicture);
        QMenu* menu = openMenu(s.window, s.at(cell));
        QVERIFY(menu);
        // An item has to exist to pass in either list, so one that was hidden instead of disabled
        // fails as well.
        for (const QString& name : on)
            QVERIFY2(item(menu, qPrintable(name)) && item(menu, qPrintable(name))->isEnabled(), qPrintable(name));
        for (const QString& name : off)
            QVERIFY2(item(menu, qPrintable(name)) && !item(menu, qPrintable(name))->isEnabled(), qPrintable(name));
        // A whole picture is the single box's; cells are square.
        QCOMPARE(item(menu, "whole") != nullptr, pictures <= 1);
        menu->close();
    }

    void addPicturesChoosesSeveralFilesAndAddsThemAfterTheOthersInOneStep()
    {
        Shown s;
        const PictureSet sample = s.area().pictures();
        s.dialog.answer = {file(QStringLiteral("red.png"), kRed), file(QStringLiteral("green.jpg"), kGreen, "JPEG")};
        choose(s.window, s.at(0), "add");
        QVERIFY(s.dialog.askedForSeveral);
        QTRY_VERIFY(!s.window.picturesLoading());
        QCOMPARE(s.area().count(), 3);
        // The picture that was there keeps its place and its very bytes; it is not encoded anew
        // when the set grows.
        QCOMPARE(s.area().cell(0)->pictureBytes(), *sample.front().bytes);
        QVERIFY(near(middleOf(s.area().cell(1)), kRed));
        QVERIFY(near(middleOf(s.area().cell(2)), kGreen));
        // One undo takes both away again.
        QVERIFY(UndoPicture(s.window, kMainPicture));
        QCOMPARE(s.area().pictures(), sample);
        // The single picture's own dialog is asked for one file, as it always was.
        s.dialog.answer = {file(QStringLiteral("blue.png"), kBlue)};
        ReplacePicture(s.window, kMainPicture);
        QVERIFY(!s.dialog.askedForSeveral);
    }

    // In a row whose count changes, the first file chosen must be a colour index, because the test
    // turns it into a number to check the cell after the old ones. Seven pictures and three chosen
    // make nine, so the last one chosen finds no room.
    void addPicturesSkipsWhatShowsNoPictureKeepsToNineAndACancelChangesNothing_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QStringList>("chosen");  // colours by index, "text" for a file that is no picture
        QTest::addColumn<int>("after");
        QTest::newRow("a cancel") << 1 << QStringList{} << 1;
        QTest::newRow("a text file among two pictures") << 1 << QStringList{"0", "text", "1"} << 3;
        QTest::newRow("nothing but a text file") << 1 << QStringList{"text"} << 1;
        QTest::newRow("more than there is room for") << 7 << QStringList{"8", "9", "10"} << 9;
    }

    void addPicturesSkipsWhatShowsNoPictureKeepsToNineAndACancelChangesNothing()
    {
        QFETCH(int, before);
        QFETCH(QStringList, chosen);
        QFETCH(int, after);
        Shown s;
        if (before > 1)
            makeSet(s, files(before));
        const PictureSet was = s.area().pictures();
        // Taken after makeSet, so that only the step made by adding is counted.
        const std::size_t steps = s.area().history().undoSteps();
        for (const QString& what : chosen)
            s.dialog.answer << (what == QLatin1String("text") ? textFile(QStringLiteral("notes.jpg"))
                                                              : file(QStringLiteral("chosen-%1.png").arg(what),
                                                                     kColours[what.toInt()]));
        AddPictures(s.window, kMainPicture);
        QTRY_VERIFY(!s.window.picturesLoading());
        QCOMPARE(s.area().count(), after);
        // When nothing was added, the undo history must not have grown either; otherwise an undo
        // would seem to do nothing.
        if (after == before) {
            QCOMPARE(s.area().pictures(), was);
            QCOMPARE(s.area().history().undoSteps(), steps);
        } else {
            // One step, however many files were added.
            QCOMPARE(s.area().history().undoSteps(), steps + 1);
            // The first of those chosen follows the pictures there were.
            QVERIFY(near(middleOf(s.area().cell(before)), kColours[chosen.front().toInt()]));
        }
    }

    void removingDownToOneGivesBackTheSinglePictureWithItsFitAndTheLastLeavesTheEmptyBox()
    {
        Shown s;
        // Set while there is one picture. The cells of a set are cropped, and this fit has to come
        // back once one picture is left.
        SetFit(s.window, kMainPicture, DisplayMode::Whole);
        s.dialog.answer = files(2);
        AddPictures(s.window, kMainPicture);
        QTRY_COMPARE(s.area().count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(s.area().cell(i)->mode(), DisplayMode::Crop);
        // Removes the sample picture, so red moves into the first cell and green into the second.
        choose(s.window, s.at(0), "remove");
        QCOMPARE(s.area().count(), 2);
        QVERIFY(near(middleOf(s.area().cell(0)), kRed));
        choose(s.window, s.at(1), "remove");
        QCOMPARE(s.area().count(), 1);
        QCOMPARE(s.area().cell(0)->mode(), DisplayMode::Whole);
        QCOMPARE(s.area().cell(0)->size(), QSize(304, 230));
        choose(s.window, s.at(0), "remove");
        // An area without pictures still has one cell, the empty box, so the count stays at 1. For
        // the same reason the first undo below expects 1 again: it refills the box with green, and
        // the next two bring back two and three pictures.
        QCOMPARE(s.area().count(), 1);
        QVERIFY(s.area().cell(0)->pictureBytes().empty());
        QVERIFY(near(middleOf(s.area().cell(0)), kSilver, 0));
        // Each removal is a step back.
        for (const int count : {1, 2, 3}) {
            QVERIFY(UndoPicture(s.window, kMainPicture));
            QCOMPARE(s.area().count(), count);
        }
    }

    // Each order lists fixture indices as the cells should show them. Moving cell 1 earlier and
    // cell 0 later are the same swap, so both rows expect 1, 0, 2, 3.
    void moveEarlierAndLaterSwapTheCellWithItsNeighbour_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("the second earlier") << 1 << "earlier" << QList<int>{1, 0, 2, 3};
        QTest::newRow("the first later") << 0 << "later" << QList<int>{1, 0, 2, 3};
        QTest::newRow("the last earlier") << 3 << "earlier" << QList<int>{0, 1, 3, 2};
        QTest::newRow("the third later") << 2 << "later" << QList<int>{0, 1, 3, 2};
    }

    void moveEarlierAndLaterSwapTheCellWithItsNeighbour()
    {
        QFETCH(int, cell);
        // Within this test the name hides the menu_driver function item.
        QFETCH(QString, item);
        QFETCH(QList<int>, order);
        Shown s;
        makeSet(s, files(4));
        const PictureSet before = s.area().pictures();
        choose(s.window, s.at(cell), qPrintable(item));
        QList<QColor> expected;
        for (const int i : order)
            expected << kColours[i];
        QVERIFY(showsInOrder(s, expected));
        QVERIFY(UndoPicture(s.window, kMainPicture));
        QCOMPARE(s.area().pictures(), before);
    }

    void pasteAsNewAddsTheClipboardsPictureAfterTheOthersWhileThereIsRoom()
    {
        Shown s;
        auto* data = new QMimeData;
        // The clipboard holds a file's address here, not image data, so the paste has to read the
        // file. The clipboard takes ownership of the data object.
        data->setUrls({QUrl::fromLocalFile(file(QStringLiteral("blue.png"), kBlue))});
        QGuiApplication::clipboard()->setMimeData(data);
        choose(s.window, s.at(0), "paste new");
        QCOMPARE(s.area().count(), 2);
        QVERIFY(near(middleOf(s.area().cell(1)), kBlue));
        // Replaces the whole set, so the next paste meets a full one and has to be refused.
        makeSet(s, files(9));
        QVERIFY(!PastePictureAsNew(s.window, kMainPicture));
        QCOMPARE(s.area().count(), 9);
        // Bytes that are no picture add nothing, and the note says why.
        auto* broken = new QMimeData;
        // The PNG signature is right, so the data is recognised by its start and fails only when
        // it is decoded.
        broken->setData(QStringLiteral("image/png"), "\x89PNG\r\n\x1a\n and nothing after");
        QGuiApplication::clipboard()->setMimeData(broken);
        // Makes room first: with eight pictures the refusal that follows can only come from the
        // bytes.
        QVERIFY(RemovePicture(s.window, kMainPicture, 8));
        const PictureSet before = s.area().pictures();
        QVERIFY(!PastePictureAsNew(s.window, kMainPicture));
        QCOMPARE(s.area().pictures(), before);
        QGuiApplication::clipboard()->clear();
    }

    void severalFilesDroppedBecomeTheSetInTheirOrderInOneStep()
    {
        Shown s;
        const PictureSet sample = s.area().pictures();
        const QStringList paths = files(4);
        const std::unique_ptr<QMimeData> data(urls(paths));
        QVERIFY(dropOn(s.window, s.at(0), *data));
        QTRY_VERIFY(showsInOrder(s, {kColours[0], kColours[1], kColours[2], kColours[3]}));
        QVERIFY(UndoPicture(s.window, kMainPicture));
        QCOMPARE(s.area().pictures(), sample);
    }

    void theDroppedFilesAreReadAwayFromTheWindowsThread()
    {
        Shown s;
        const std::unique_ptr<QMimeData> data(urls(files(3)));
        QVERIFY(dropOn(s.window, s.at(0), *data));
        // The set changes only when the window's loop takes the results, never inside the drop.
        QCOMPARE(s.area().count(), 1);
        QVERIFY(s.window.picturesLoading());
        QTRY_COMPARE(s.area().count(), 3);
    }

    void aDropKeepsTheFirstNineAndSkipsWhatShowsNoPicture_data()
    {
        QTest::addColumn<QStringList>("dropped");  // colours by index; "text", "folder", "fifo", "missing"
        QTest::addColumn<QList<int>>("shown");      // none: the set stays as it was
        QTest::addColumn<QString>("said");
        QTest::newRow("eleven files") << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}
                                      << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} << "2 more files were left out";
        QTest::newRow("a text file, a folder and a FIFO among pictures")
            << QStringList{"0", "text", "1", "folder", "fifo", "2"} << QList<int>{0, 1, 2} << "shows no picture:";
        QTest::newRow("pictures beyond the size limits among pictures")
            << QStringList{"0", "huge gif", "huge bmp", "1"} << QList<int>{0, 1} << "shows no picture:";
        QTest::newRow("a missing file among pictures") << QStringList{"missing", "3", "4"} << QList<int>{3, 4} << "";
        // The files are cut to the first nine before any of them is looked at. The one picture is
        // the tenth, so it is left out and the set stays as it was.
        QTest::newRow("the tenth of ten is the only picture")
            << QStringList{"text", "text", "text", "text", "text", "text", "text", "text", "text", "0"}
            << QList<int>{} << "1 more files were left out";
        QTest::newRow("none shows a picture") << QStringList{"text", "folder", "fifo"} << QList<int>{}
                                              << "none of the 3 files dropped shows a picture";
    }

    void aDropKeepsTheFirstNineAndSkipsWhatShowsNoPicture()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QList<int>, shown);
        QFETCH(QString, said);
        Shown s;
        // Starts collecting before the drop, so that nothing the load says is lost.
        Diagnostics log;
        QStringList paths;
        QString fifo;
        for (int i = 0; i < dropped.size(); ++i) {
            const QString& what = dropped[i];
            // Names of this row's own: a file an earlier row wrote must not stand in for a missing one.
            const QString name = QStringLiteral("dropped-%1-%2").arg(++drops_).arg(i);
            if (what == QLatin1String("text")) {
                paths << textFile(name + QStringLiteral(".png"));
            } else if (what == QLatin1String("folder")) {
                QDir(dir_.path()).mkpath(name);
                paths << dir_.filePath(name);
            } else if (what == QLatin1String("fifo")) {
                fifo = dir_.filePath(name + QStringLiteral(".jpg"));
                // Opening a FIFO for reading waits until someone writes to it. A loader that
                // simply opened this one would hang, so it has to be told apart by its file type.
                QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
                paths << fifo;
            } else if (what.startsWith(QLatin1String("huge"))) {
                paths << hostileFile(name, what);
            } else if (what == QLatin1String("missing")) {
                paths << dir_.filePath(name + QStringLiteral(".png"));
            } else {
                paths << file(name + QStringLiteral(".png"), kColours[what.toInt()]);
            }
        }
        const PictureSet before = s.area().pictures();
        const std::size_t steps = s.area().history().undoSteps();
        const std::unique_ptr<QMimeData> data(urls(paths));
        // The drop is expected to be accepted even when none of the files turns out to be a
        // picture, since that is known only after the load.
        QVERIFY(dropOn(s.window, s.at(0), *data));
        QTRY_VERIFY(!s.window.picturesLoading());
        if (shown.isEmpty()) {
            QCOMPARE(s.area().pictures(), before);
            QCOMPARE(s.area().history().undoSteps(), steps);
        } else {
            QList<QColor> expected;
            for (const int i : shown)
                expected << kColours[i];
            QVERIFY(showsInOrder(s, expected));
            QCOMPARE(s.area().history().undoSteps(), steps + 1);
        }
        if (!said.isEmpty())
            QVERIFY2(log.said(said), qPrintable(log.lines.join(u'\n')));
        if (!fifo.isEmpty()) {
            // A writer that does not wait finds no reader: the FIFO was never opened.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            // With these flags the open fails with ENXIO when nobody has the FIFO open for
            // reading; a reader still holding it would make the open succeed.
            QCOMPARE(fd, -1);
            QCOMPARE(errno, ENXIO);
        }
    }

    void oneFileDroppedOnACellReplacesOnlyThatCell()
    {
        Shown s;
        makeSet(s, files(3));
        const std::unique_ptr<QMimeData> data(urls({file(QStringLiteral("yellow.png"), kYellow)}));
        QVERIFY(dropOn(s.window, s.at(1), *data));
        QTRY_VERIFY(showsInOrder(s, {kColours[0], kYellow, kColours[2]}));
    }

    void severalFilesDroppedOnTheCoverGiveItTheFirst()
    {
        Shown s;
        const std::unique_ptr<QMimeData> data(urls(files(3)));
        // The point lies on the cover. Its picture is checked right after the drop, without the
        // wait the set needs.
        QVERIFY(dropOn(s.window, QPoint(100, 100), *data));
        QVERIFY(near(middleOf(s.box(kCover)), kColours[0]));
        QCOMPARE(s.area().count(), 1);
    }

    void aDropWhileAnotherLoadsReplacesItsResult()
    {
        Shown s;
        // The second drop follows without the event loop running in between, so the first has had
        // no chance to deliver its pictures.
        QVERIFY(DropPictures(s.window, kMainPicture, files(4)));
        QVERIFY(DropPictures(s.window, kMainPicture, {file(QStringLiteral("y.png"), kYellow),
                                                      file(QStringLiteral("b.png"), kBlue)}));
        QTRY_VERIFY(showsInOrder(s, {kYellow, kBlue}));
        // Only the second changed the set.
        QVERIFY(UndoPicture(s.window, kMainPicture));
        // Had the first drop been applied as well, this undo would have brought back its four
        // pictures.
        QCOMPARE(s.area().count(), 1);
    }

    void theDialogTakesSeveralFilesOnlyWhenAskedTo()
    {
        DialogSettings settings;
        settings.filter = OpenDialogFilter();
        QCOMPARE(MakeFileDialog(nullptr, settings)->fileMode(), QFileDialog::ExistingFile);
        settings.multipleFiles = true;
        QCOMPARE(MakeFileDialog(nullptr, settings)->fileMode(), QFileDialog::ExistingFiles);
        // multipleFiles is still set here: for a save the kind decides, and one name is asked for.
        settings.kind = DialogKind::Save;
        QCOMPARE(MakeFileDialog(nullptr, settings)->fileMode(), QFileDialog::AnyFile);
        // A runner that knows only single choices still gives its one file.
        CommonDialog dialog;
        dialog.runner = [](QWidget*, DialogSettings& chosen) {
            chosen.fileName = QStringLiteral("/one/file.png");
            return true;
        };
        QCOMPARE(dialog.chooseSeveral(nullptr), QStringList{QStringLiteral("/one/file.png")});
        dialog.runner = [](QWidget*, DialogSettings&) { return false; };
        // A cancel gives an empty list, not a list with an empty name in it.
        QCOMPARE(dialog.chooseSeveral(nullptr), QStringList());
    }

    void firstPicturesKeepsNineAndCountsTheRest_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("leftOut");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("two") << 2 << 2 << 0;
        QTest::newRow("nine") << 9 << 9 << 0;
        QTest::newRow("ten") << 10 << 9 << 1;
        // Nine of forty are kept and the other 31 are counted, not listed.
        QTest::newRow("forty") << 40 << 9 << 31;
    }

    void firstPicturesKeepsNineAndCountsTheRest()
    {
        QFETCH(int, given);
        QFETCH(int, kept);
        QFETCH(int, leftOut);
        QStringList names;
        for (int i = 0; i < given; ++i)
            names << QString::number(i);
        const DroppedFiles first = FirstPictures(names);
        // The kept files must be the leading ones in their given order, not just any nine.
        QCOMPARE(first.files, names.mid(0, kept));
        QCOMPARE(first.leftOut, leftOut);
    }
};

// The class is declared in this source file, so the code moc generates for it has to be included
// at the end, after the full declaration.
QTEST_MAIN(PictureSetTest)
#include "picture_set_test.moc"

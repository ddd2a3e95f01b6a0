/*
 * Drives the picture area of a post window from the outside and checks what it shows, where the
 * rows below it stand and what undo brings back. Small generated images, whose colours or stripes
 * tell the cells and their crops apart, go in through the area's own calls, the picture
 * operations, synthetic mouse, drag and menu events, or a scripted file dialog. The results are
 * read back as widget geometry, as grabbed pixels and as the picture drawn at three times the
 * size. No state passes between tests: each builds its own window, and records the rows, pictures
 * or history steps it will compare with before it changes anything.
 */
#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "common_dialog.h"
#include "control_names.h"
#include "picture_area.h"
#include "picture_box.h"
#include "picture_operations.h"
#include "post_picture.h"
#include "post_window.h"
#include "read_whole_file.h"
#include "runtime_handlers.h"
#include "shown_window.h"
#include "window_picture.h"

using namespace post;

namespace {

// Writes the image through a buffer into a byte array and copies that into the picture type. PNG,
// the default, is lossless, so the 95 costs no colour there; a lossy format would call for wider
// tolerances in the pixel checks.
picture::PictureBytes encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return {out.begin(), out.end()};
}

// One flat colour means that neither crop nor scale changes what a cell's centre shows, so a
// single pixel identifies the picture.
QImage solid(QColor colour, QSize size = {120, 90})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A distinct colour for each of nine pictures.
QColor Nth(int i)
{
    static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(30, 60, 200),
                                     QColor(220, 180, 20), QColor(150, 40, 170), QColor(20, 170, 170),
                                     QColor(240, 120, 20), QColor(90, 90, 90), QColor(120, 60, 20)};
    // Wraps after nine: index 9 gives the colour of index 0 again, so Pictures(12) ends with
    // repeats of its first three. The index must not be negative.
    return colours[i % 9];
}

std::vector<picture::PictureBytes> Pictures(int count)
{
    std::vector<picture::PictureBytes> out;
    for (int i = 0; i < count; ++i)
        out.push_back(encoded(solid(Nth(i))));
    return out;
}

// Compares channel by channel, with the tolerance itself still passing: red 200 against 206 is
// near at 6, against 207 it is not.
bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Where the table places every row that follows the picture area, as the default post shows them.
std::map<QString, QRect> FollowersAtRest(PostWindow& window)
{
    // Reads the live geometry, not the table's, so it has to be called before a test changes the
    // pictures if the result is to serve as the resting place.
    std::map<QString, QRect> out;
    for (const ControlRow& row : ControlTable())
        if (row.follows == Follows::PictureArea)
            out[QString(row.name)] = window.control(QString(row.name))->geometry();
    return out;
}

// The mean difference between horizontal neighbours inside `rect`: high for fine detail, low for a blur.
double Detail(const QImage& image, QRect rect)
{
    double sum = 0;
    int n = 0;
    // Each pixel is paired with its right neighbour, so x stops one short of the right edge: a
    // rect 210 wide gives 209 pairs a row. One-pixel black and white stripes score 255, a flat
    // colour 0. The rect must lie inside the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x < rect.right(); ++x, ++n)
            sum += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y)));
    // An empty rect, or one a single pixel wide, has no pairs; it counts as no detail instead of
    // dividing by zero.
    return n ? sum / n : 0;
}

// A stand-in for the file dialog answering with one file, or cancelling when it is empty.
void Answer(PostWindow& window, QString file)
{
    // The file name is captured by value because the runner is called later, after this function
    // has returned. A second call replaces the earlier answer, which lets one test first choose a
    // file and then cancel.
    window.dialog(kOpenDialog)->runner = [file](QWidget*, DialogSettings& settings) {
        if (file.isEmpty())
            return false;
        settings.fileName = file;
        return true;
    };
}

// The file is closed, and so flushed, when the function returns, before the caller can read it. If
// it can't be opened the path comes back empty.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const picture::PictureBytes& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

// A PNG whose header claims 10000 x 10000 pixels, more than a picture may have.
picture::PictureBytes OverThePixelLimit()
{
    picture::PictureBytes png = encoded(solid(Qt::red, {4, 4}));
    // Width and height are the first eight bytes of IHDR's data; the CRC no longer matches, as a forger's would not.
    for (int i : {16, 20}) {
        // Big-endian 00 00 27 10: 0x27 is 39, and 39 * 256 + 16 = 10000. The offsets 16 and 20
        // follow from eight bytes of signature, four of chunk length and four of chunk type.
        png[std::size_t(i)] = 0;
        png[std::size_t(i) + 1] = 0;
        png[std::size_t(i) + 2] = 0x27;
        png[std::size_t(i) + 3] = 0x10;
    }
    return png;
}

// Returns lower-case hex text, the form in which the expected digests below are written.
QByteArray Sha256(const void* data, std::size_t size)
{
    return QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(data), qsizetype(size)),
                                    QCryptographicHash::Sha256)
        .toHex();
}

// Hashes width * 4 bytes from each row, so the image must have four bytes a pixel. The dimensions
// themselves do not enter the digest; only the pixel bytes in row order do.
QByteArray PixelsSha256(const QImage& image)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return hash.result().toHex();
}

// A drag of `data` to one point, through the window's own dispatch as the platform sends it; true when dropped.
bool DropAt(PostWindow& window, QPoint at, const QMimeData& data)
{
    // Events go to the native window's handle, not to a widget, so the window finds the target
    // under the point itself. Sent straight to the area, they would pass over that routing.
    QWindow* handle = window.windowHandle();
    const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that an accepted state afterwards can only come from a receiver. The drop
    // below is treated the same way.
    enter.ignore();
    QCoreApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    // The move starts from the answer to the enter: a receiver that leaves the flag alone repeats
    // its first decision.
    move.setAccepted(enter.isAccepted());
    QCoreApplication::sendEvent(handle, &move);
    if (!move.isAccepted()) {
        // A refused drag ends with a leave, as a real one does when it goes away, so the window
        // isn't left in the middle of a drag before the next one starts.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return false;
    }
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

// The layout's cells are in the area's coordinates, while drops and grabs use the window's, hence
// the mapping. The cell index must be below the current count.
QPoint CentreInWindow(PostWindow& window, int cell)
{
    PictureArea* area = window.pictureArea(kMainPicture);
    return area->mapTo(&window, area->layout().cells[std::size_t(cell)].center());
}

}  // namespace

// Expected digests of the exported image's bytes, of the grabbed window's pixels and of the
// enlarged picture's pixels. They are kept apart so that a mismatch tells which of the three
// drawing paths changed.
constexpr const char* kExportSha256 = "cc14917de93784b6456e6f623cc5b33fd7853e15e95ae7836f5885fca6a49357";
constexpr const char* kWindowPixels = "7ed5f3f5631469321f1d572b5dd588b4c292c938db6e3b9d31190caf8286c75a";
constexpr const char* kPicturePixels = "bea46fbaf406ceb9207009969a68e26c1971ad8aa30aa41b8b9093ba7c0fe0f1";

// Qt Test runs each private slot as a test of its own, and a slot with the suffix _data supplies
// the rows for its namesake. The class has no fields, so the tests can be reordered or run singly.
class PictureAreaTest : public QObject {
    Q_OBJECT
private slots:
    void theDefaultPostHasOnePictureWhereTheTablePutsIt()
    {
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        QVERIFY(area);
        QCOMPARE(area->count(), 1);
        // Two lookups by one name: control() gives the whole area, box() the picture box inside
        // it. With a single picture that box is cell 0, which keeps code that knows only of one
        // box working.
        QCOMPARE(s.window.control(kMainPicture), static_cast<QWidget*>(area));
        QCOMPARE(s.box(kMainPicture), area->cell(0));
        QCOMPARE(area->geometry(), FindControl(kMainPicture)->place);
        QCOMPARE(area->cell(0)->geometry(), QRect(0, 0, 304, 230));
        QCOMPARE(s.box(kMainPicture)->mode(), DisplayMode::Stretch);
        QCOMPARE(area->followOffset(), 0);
        for (const auto& [name, place] : FollowersAtRest(s.window)) {
            const ControlRow* row = FindControl(name);
            // Only the corner is compared with the table, since the rows' offset is what the area
            // controls; their sizes are not checked here.
            QVERIFY2(place.topLeft() == row->place.topLeft(), qPrintable(name));
        }
        // Only the area's own rows follow it; those above it and the cover never move.
        QCOMPARE(FollowersAtRest(s.window).size(), 9u);
    }

    void theDefaultPostIsDrawnAsItWasBeforeThePictureArea()
    {
#ifdef Q_OS_WIN
        QSKIP("glyph edges are smoothed otherwise on Windows");
#endif
        // The sample post with its clock stopped, drawn by the tool before it had a picture area (the same fonts
        // under every locale). A change of the default post on purpose changes these.
        Handlers handlers = app::RuntimeHandlers();
        // Must happen before the window is built from these handlers. A tick that changed the time
        // between the captures would change the digests.
        handlers.bound.erase(Handler::ClockTick);
        PostWindow window(handlers);
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The fixed time is set before the first capture, so that all three images show the same
        // text.
        window.setText(kClockText, QStringLiteral("14:32"));
        const picture::PictureBytes bmp = app::CaptureWindowImage(window.handle());
        // 392 * 708 pixels at three bytes make 832608, and the two BMP headers add 54. Rows of
        // 1176 bytes are divisible by four, so they need no padding.
        QCOMPARE(bmp.size(), 832662u);
        QCOMPARE(Sha256(bmp.data(), bmp.size()), QByteArray(kExportSha256));
        // Converted to a fixed four-byte format first, because the digest covers raw pixel bytes
        // and the format of a grab may differ between platforms.
        QCOMPARE(PixelsSha256(window.grab().toImage().convertToFormat(QImage::Format_RGB32)),
                 QByteArray(kWindowPixels));
        QCOMPARE(PixelsSha256(app::PostPicture(window)), QByteArray(kPicturePixels));
    }

    // Checks the offset against the number of rows of cells. Cells are 74 high with 4 between
    // them, in a box of 230: one row leaves 230 - 74 = 156 spare, two rows 230 - 152 = 78, three
    // rows fill it exactly.
    void theRowsBelowKeepTheirDistanceFromTheAreasBottomEdge()
    {
        struct Case {
            int count;
            int offset;
        };
        // Each count gets a fresh window, so the order doesn't matter. Four pictures take two rows
        // and seven already take three, which is why 7 has the same offset as 9 and as the single
        // picture.
        for (const Case& c : {Case{1, 0}, Case{3, -156}, Case{4, -78}, Case{6, -78}, Case{9, 0}, Case{2, -156},
                              Case{7, 0}}) {
            ShownWindow s;
            // Taken before setPictures, while the window still shows the default post; all moved
            // positions are measured from here.
            const std::map<QString, QRect> rest = FollowersAtRest(s.window);
            PictureArea* area = s.window.pictureArea(kMainPicture);
            // The spy has to be connected before the pictures are set, or the signal would be
            // missed.
            QSignalSpy laidOut(area, &PictureArea::layoutChanged);
            QCOMPARE(area->setPictures(Pictures(c.count)), c.count);
            QCOMPARE(area->count(), c.count);
            QCOMPARE(area->followOffset(), c.offset);
            // Only one picture replacing one picture leaves the layout as it was. Seven and nine
            // have offset 0 as well, yet their cells are new, so the signal must come for them
            // too.
            QCOMPARE(laidOut.isEmpty(), c.offset == 0 && c.count == 1);
            const QString what = QStringLiteral("%1 pictures").arg(c.count);
            for (const auto& [name, place] : rest)
                QVERIFY2(s.window.control(name)->geometry() == place.translated(0, c.offset),
                         qPrintable(what + QStringLiteral(": ") + name));
            // Cells stand where the grid says, from the table's place of the area.
            for (int i = 0; i < c.count; ++i) {
                const QRect cell = LayoutPictureGrid(c.count).cells[std::size_t(i)];
                QCOMPARE(area->cell(i)->geometry(), cell);
                // Checks the same cell in window coordinates: 88, 314 is the area's corner in the
                // table. The area itself stays put; only the rows below it move.
                QCOMPARE(area->cell(i)->mapTo(&s.window, QPoint(0, 0)), QPoint(88, 314) + cell.topLeft());
                QCOMPARE(area->cell(i)->mode(), c.count == 1 ? DisplayMode::Stretch : DisplayMode::Crop);
            }
            // The page below the moved rows is white to the window's bottom, which stays where it was.
            QCOMPARE(s.window.size(), QSize(392, 708));
            const QImage shown = s.window.grab().toImage();
            // The third comment is the lowest row that follows the area. bottom() is the last row
            // of pixels inside it, so the white has to begin one further down.
            const int lastRow = rest.at(kThirdComment).bottom() + c.offset;
            for (int y = lastRow + 1; y < 708; ++y)
                for (int x = 0; x < 392; x += 3)
                    QVERIFY2(shown.pixel(x, y) == qRgb(255, 255, 255),
                             qPrintable(what + QStringLiteral(" at %1,%2").arg(x).arg(y)));
        }
    }

    // In the whole fit a wide picture is lower than its box, and the area hands the spare height
    // to the rows below as a negative offset. That offset depends on the picture's shape and on
    // the fit, so it has to be worked out again after a drop, a change of fit and an undo.
    void aLandscapePhotoInTheWholeFitLeavesNoBandAboveTheRows()
    {
        ShownWindow s;
        const std::map<QString, QRect> rest = FollowersAtRest(s.window);
        SetFit(s.window, kMainPicture, DisplayMode::Whole);
        QVERIFY(DropPicture(s.window, kMainPicture, encoded(solid(Qt::blue, {1600, 900}))));
        PictureArea* area = s.window.pictureArea(kMainPicture);
        // 304 x 171 shown, so everything below comes up by 59.
        QCOMPARE(area->followOffset(), -59);
        for (const auto& [name, place] : rest)
            QVERIFY2(s.window.control(name)->geometry() == place.translated(0, -59), qPrintable(name));
        // The time still stands 12 points below the picture, as below the full box before.
        QCOMPARE(s.window.control(kPostTime)->geometry().top() - (314 + 171), 556 - 544);
        const QImage shown = s.window.grab().toImage();
        // Row 170 is the last of the picture's 171 rows; the white check below leaves one row out
        // so that it doesn't depend on a smoothed edge.
        QVERIFY(near(shown.pixelColor(200, 314 + 170), Qt::blue, 8));
        QCOMPARE(shown.pixel(200, 314 + 172), qRgb(255, 255, 255));
        // A portrait one fills the height: nothing moves.
        QVERIFY(DropPicture(s.window, kMainPicture, encoded(solid(Qt::blue, {900, 1600}))));
        // 900 x 1600 scaled into the box is limited by its height: 230 high and about 129 wide.
        // The spare room is then at the sides, which the rows below don't care about.
        QCOMPARE(area->followOffset(), 0);
        QCOMPARE(s.window.control(kPostTime)->geometry(), rest.at(kPostTime));
        // And another fit gives the full box back.
        QVERIFY(DropPicture(s.window, kMainPicture, encoded(solid(Qt::blue, {1600, 900}))));
        QCOMPARE(area->followOffset(), -59);
        SetFit(s.window, kMainPicture, DisplayMode::Crop);
        QCOMPARE(area->followOffset(), 0);
        // A change of fit is a step of the history like a new picture, so one undo restores the
        // whole fit and with it the offset.
        QVERIFY(UndoPicture(s.window, kMainPicture));
        QCOMPARE(area->followOffset(), -59);
    }

    // Draws the same post in three ways and compares them: the grabbed window, the rendering at
    // scale 1, which must match exactly, and the one at scale 3, which can only match within
    // tolerances.
    void everyCountIsDrawnAlikeInTheWindowTheExportAndAtThreeTimes()
    {
        for (int count = 1; count <= 9; ++count) {
            ShownWindow s;
            PictureArea* area = s.window.pictureArea(kMainPicture);
            QCOMPARE(area->setPictures(Pictures(count)), count);
            const QString what = QStringLiteral("%1 pictures").arg(count);
            const QImage window = s.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage one = app::RenderWindow(&s.window, 1);
            const QImage three = app::PostPicture(s.window);
            // Three times 392 x 708. The sampling below relies on this exact factor.
            QCOMPARE(three.size(), QSize(1176, 2124));
            // The export is the window itself, pixel for pixel.
            QVERIFY2(one == window, qPrintable(what));
            for (int i = 0; i < count; ++i) {
                const QPoint centre = CentreInWindow(s.window, i);
                QVERIFY2(near(window.pixelColor(centre), Nth(i), 6), qPrintable(what));
                // A window pixel becomes a block of 3 x 3, and adding 1, 1 picks the middle of the
                // block, away from any blending at its edges.
                QVERIFY2(near(three.pixelColor(centre * 3 + QPoint(1, 1)), Nth(i), 6), qPrintable(what));
            }
            // The page's white between cells, at both sizes.
            if (count > 1) {
                // x 75 lies in the gap from 74 to 77 between the first two columns, and y 30 is
                // inside the first row. In the window that is 163, 344, and at three times the
                // size 490, 1033.
                const QPoint gap = area->mapTo(&s.window, QPoint(75, 30));
                QCOMPARE(window.pixel(gap), qRgb(255, 255, 255));
                QCOMPARE(three.pixel(gap * 3 + QPoint(1, 1)), qRgb(255, 255, 255));
            }
            // Everything else in the picture at 3x is where the window has it.
            int compared = 0, differing = 0;
            // Samples every fifth pixel in both directions, 78 by 141 or 10998 points, of which
            // fewer than 549 may differ. One element drawn in the wrong place at scale 3 shows up
            // here even if it has nothing to do with the pictures.
            for (int y = 2; y < 706; y += 5)
                for (int x = 2; x < 390; x += 5, ++compared)
                    differing += !near(three.pixelColor(3 * x + 1, 3 * y + 1), window.pixelColor(x, y), 40);
            // Text edges resample differently at 3x; pictures and the page do not.
            QVERIFY2(differing < compared / 20,
                     qPrintable(what + QStringLiteral(": %1 of %2").arg(differing).arg(compared)));
        }
    }

    // The larger picture must be drawn from the files' own pixels rather than by enlarging the
    // cells shown on screen. The stripes are as wide as a cell at three times the size, 74 * 3 =
    // 222, so each source pixel can land on one output pixel.
    void atThreeTimesEachCellIsDrawnFromItsOwnFile()
    {
        ShownWindow s;
        // One-pixel stripes: at 74 points they blur to grey, at 222 pixels they stay sharp.
        QImage stripes(222, 222, QImage::Format_RGB32);
        for (int y = 0; y < 222; ++y)
            for (int x = 0; x < 222; ++x)
                stripes.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        std::vector<picture::PictureBytes> set(6, encoded(stripes));
        PictureArea* area = s.window.pictureArea(kMainPicture);
        QCOMPARE(area->setPictures(std::move(set)), 6);
        const QImage three = app::PostPicture(s.window);
        // The counterexample: the window at its normal size blown up to the same dimensions. It
        // shows what the stripes would look like if the export merely enlarged the screen.
        const QImage enlarged = app::RenderWindow(&s.window, 1).scaled(three.size(), Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation);
        for (int i = 0; i < 6; ++i) {
            // Leaves a margin of 6 pixels on every side of the 222 pixel cell, hence 210, so the
            // contrast at the cell's border doesn't count as detail.
            const QRect cell(area->mapTo(&s.window, area->layout().cells[std::size_t(i)].topLeft()) * 3 + QPoint(6, 6),
                             QSize(210, 210));
            const double sharp = Detail(three, cell), blurred = Detail(enlarged, cell);
            // Two conditions, as either alone could mislead: an absolute level near the stripes'
            // full contrast, and a clear lead over the enlarged window.
            QVERIFY2(sharp > 100 && sharp > 4 * blurred,
                     qPrintable(QStringLiteral("cell %1: %2 vs %3").arg(i).arg(sharp).arg(blurred)));
        }
    }

    void aCellCropsItsPictureToFillCentredByDefault()
    {
        ShownWindow s;
        // Three bands, only the middle one inside a square cut from the centre.
        QImage bands(300, 100, QImage::Format_RGB32);
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 100; ++y)
                bands.setPixel(x, y, x < 100 ? qRgb(255, 0, 0) : x < 200 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
        PictureArea* area = s.window.pictureArea(kMainPicture);
        // Two pictures are the fewest that give square cells with the crop fit; a single one would
        // be stretched over the full box.
        std::vector<picture::PictureBytes> set{encoded(bands), encoded(bands)};
        QCOMPARE(area->setPictures(std::move(set)), 2);
        const QImage cell = area->cell(1)->grab().toImage();
        QCOMPARE(cell.size(), QSize(74, 74));
        // Two opposite corners and the centre. A square of 100 cut from the middle of 300 x 100
        // covers x 100 to 199, the green band, so any shift or stretch would bring in red or blue.
        for (const QPoint at : {QPoint(2, 2), QPoint(37, 37), QPoint(71, 71)})
            QVERIFY(near(cell.pixelColor(at), Qt::green, 10));
        // Its own stretch shows all three bands; the other cell keeps its crop.
        SetFit(s.window, kMainPicture, DisplayMode::Stretch, 1);
        QCOMPARE(area->cell(1)->mode(), DisplayMode::Stretch);
        QCOMPARE(area->cell(0)->mode(), DisplayMode::Crop);
        const QImage stretched = area->cell(1)->grab().toImage();
        QVERIFY(near(stretched.pixelColor(2, 37), Qt::red, 10));
        QVERIFY(near(stretched.pixelColor(71, 37), Qt::blue, 10));
    }

    // The colours meet at x 150, the centre of the default crop, so a slide in either direction
    // changes the colour in the middle of the cell. At 74 high the picture is 222 wide and hides
    // 74 on each side; a drag of 80 covers all of that.
    void aCtrlDragSlidesOnlyTheCellUnderIt()
    {
        ShownWindow s;
        QImage bands(300, 100, QImage::Format_RGB32);
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 100; ++y)
                bands.setPixel(x, y, x < 150 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        PictureArea* area = s.window.pictureArea(kMainPicture);
        std::vector<picture::PictureBytes> set{encoded(bands), encoded(bands), encoded(bands)};
        QCOMPARE(area->setPictures(std::move(set)), 3);
        const PictureSet before = area->pictures();
        // Noted before the drag, to tell a slide of the picture from a move of the window.
        const QPoint placed = s.window.pos();
        // As the window delivers them: to the area, the control under the pointer.
        const QPoint start = area->layout().cells[1].center();
        const auto send = [area](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            // Ctrl is held in every event of the gesture, and the global position goes along with
            // the local one, since a window that follows the pointer would have to work from
            // global coordinates.
            QMouseEvent event(type, at, area->mapToGlobal(at), button, held, Qt::ControlModifier);
            QApplication::sendEvent(area, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Several small moves with the button held, like a real drag; together they must still
        // make one step of history.
        for (int dx = 10; dx <= 80; dx += 10)
            send(QEvent::MouseMove, start + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPoint(80, 0), Qt::LeftButton, Qt::NoButton);
        // Dragged right, the picture's left part comes into the cell.
        QTRY_VERIFY(area->cell(1)->crop().x() < 0.5);
        QCOMPARE(area->cell(0)->crop(), QPointF(0.5, 0.5));
        QCOMPARE(area->cell(2)->crop(), QPointF(0.5, 0.5));
        QVERIFY(near(area->cell(1)->grab().toImage().pixelColor(37, 37), Qt::red, 10));
        // A Ctrl+drag slides the picture, not the window.
        QCOMPARE(s.window.pos(), placed);
        // One step of the area's history.
        QVERIFY(UndoPicture(s.window, kMainPicture));
        QVERIFY(area->pictures() == before);
    }

    void aDoubleClickOnACellReplacesThatCellAndACancelEmptiesIt()
    {
        QTemporaryDir dir;
        const QString file = WriteFile(dir, QStringLiteral("chosen.png"), encoded(solid(Qt::magenta)));
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        QCOMPARE(area->setPictures(Pictures(4)), 4);
        const PictureSet before = area->pictures();
        // The dialog's answer must be in place before the double-click, as the click is what asks
        // for it.
        Answer(s.window, file);
        QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, area->layout().cells[2].center());
        QTRY_VERIFY(area->cell(2)->pictureBytes() == ReadWholeFile(file));
        // Whole states are compared, not just the bytes, so a fit or crop changed by accident in a
        // neighbouring cell is caught too.
        for (int i : {0, 1, 3})
            QVERIFY(area->cell(i)->state() == before[std::size_t(i)]);
        QCOMPARE(area->cell(2)->mode(), DisplayMode::Crop);
        // Cancelled: that cell is an empty box, the others stay.
        Answer(s.window, {});
        QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, area->layout().cells[3].center());
        QTRY_VERIFY(!area->cell(3)->showsPicture());
        // Cancelling empties the cell but doesn't remove it; the grid and the rows below stay
        // where they were.
        QCOMPARE(area->count(), 4);
        QVERIFY(area->cell(0)->state() == before[0]);
        // A double-click on the page between cells opens nothing.
        int openings = 0;
        // Counts the opening and then answers false, which is a cancel. Events are processed after
        // the click, so an opening that was only queued is counted as well.
        s.window.dialog(kOpenDialog)->runner = [&openings](QWidget*, DialogSettings&) { return ++openings, false; };
        QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(76, 30));
        QCoreApplication::processEvents();
        QCOMPARE(openings, 0);
        // Both changes are steps of the one history.
        QVERIFY(UndoPicture(s.window, kMainPicture));
        // The first undo takes back the emptied cell, the second the chosen file, which leads to
        // the four pictures noted before either.
        QVERIFY(UndoPicture(s.window, kMainPicture));
        QVERIFY(area->pictures() == before);
    }

    void aFileDroppedOnACellReplacesThatCellAlone()
    {
        QTemporaryDir dir;
        const QString file = WriteFile(dir, QStringLiteral("dropped.png"), encoded(solid(Qt::magenta)));
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        QCOMPARE(area->setPictures(Pictures(6)), 6);
        const PictureSet before = area->pictures();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        // Cell 4 is the middle of the second row, so a drop credited to the wrong row or column
        // lands on a picture that the loop below checks.
        QVERIFY(DropAt(s.window, CentreInWindow(s.window, 4), data));
        QVERIFY(area->cell(4)->pictureBytes() == ReadWholeFile(file));
        QCOMPARE(area->count(), 6);
        for (int i : {0, 1, 2, 3, 5})
            QVERIFY(area->cell(i)->state() == before[std::size_t(i)]);
        // The page between cells takes none.
        QVERIFY(!DropAt(s.window, area->mapTo(&s.window, QPoint(76, 20)), data));
        // A single undo is enough only because the refused drop between the cells left no step
        // behind.
        QVERIFY(UndoPicture(s.window, kMainPicture));
        QVERIFY(area->pictures() == before);
    }

    // Records the full set after every kind of change, then walks the history back to the start
    // and forward again, comparing each stop with the record.
    void everyChangeOfTheSetIsOneStepBack()
    {
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        const std::map<QString, QRect> rest = FollowersAtRest(s.window);
        std::vector<PictureSet> seen{area->pictures()};
        // The change is made while the argument is evaluated, so the state stored here is already
        // the new one.
        const auto step = [&](bool made) {
            QVERIFY(made);
            seen.push_back(area->pictures());
        };
        step(area->insertPicture(1, encoded(solid(Nth(1)))));
        step(area->insertPicture(0, encoded(solid(Nth(2)))));
        step(area->movePicture(0, 2));
        step(DropPicture(s.window, kMainPicture, encoded(solid(Nth(3))), 1));
        SetFit(s.window, kMainPicture, DisplayMode::Stretch, 2);
        // Stored by hand, because this call's result isn't passed to step; the change of fit still
        // counts as a step.
        seen.push_back(area->pictures());
        step(area->removePicture(0));
        step(area->setPictures(Pictures(9)) == 9);
        QCOMPARE(area->followOffset(), 0);
        // Nothing changes for what would change nothing.
        QVERIFY(!area->insertPicture(3, encoded(solid(Qt::red))));
        QVERIFY(!area->movePicture(4, 4));
        // Nine pictures have the indices 0 to 8, so 9 names no cell.
        QVERIFY(!area->removePicture(9));
        // Seven changes were recorded after the starting state, which makes eight entries in seen
        // and seven steps. Had one of the refused calls above left a step, this would be eight.
        QCOMPARE(area->history().undoSteps(), seen.size() - 1);
        for (std::size_t i = seen.size() - 1; i > 0; --i) {
            QVERIFY(area->undo());
            QVERIFY2(area->pictures() == seen[i - 1], qPrintable(QString::number(i)));
            // The grid's offset for the count is the whole answer here only because no set in this
            // test uses the whole fit, which would add its own spare height.
            QCOMPARE(area->followOffset(), LayoutPictureGrid(area->count()).followOffset);
            QCOMPARE(s.window.control(kLikers)->geometry(), rest.at(kLikers).translated(0, area->followOffset()));
        }
        QVERIFY(!area->undo());
        // Back at the sample post, as it started.
        QCOMPARE(area->count(), 1);
        QCOMPARE(s.box(kMainPicture), area->cell(0));
        QCOMPARE(s.box(kMainPicture)->mode(), DisplayMode::Stretch);
        // Redo runs from entry 1, since entry 0 is the state that the undos have just reached.
        for (std::size_t i = 1; i < seen.size(); ++i) {
            QVERIFY(RedoPicture(s.window, kMainPicture));
            QVERIFY(area->pictures() == seen[i]);
        }
        // The area's history is bounded with every box's, by the post's one ledger.
        QCOMPARE(&area->history().ledger(), &s.box(kCover)->history().ledger());
        // The limit is in bytes and belongs to the shared ledger, so steps of the cover and of the
        // area draw on the same allowance.
        QCOMPARE(area->history().ledger().maxBytes(), HistoryLedger::kBytes);
    }

    // Compares the addresses of the boxes, not only their contents. A cell that was rebuilt from
    // its file would look the same but fail here.
    void steppingOverAMoveOrARemovalKeepsTheCellsThatShowTheSameFiles()
    {
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        QCOMPARE(area->setPictures(Pictures(5)), 5);
        std::vector<PictureBox*> cells;
        for (int i = 0; i < 5; ++i)
            cells.push_back(area->cell(i));
        QVERIFY(area->movePicture(0, 4));
        QCOMPARE(area->cell(4), cells[0]);
        QVERIFY(area->undo());
        QVERIFY(area->removePicture(2));
        QCOMPARE(area->count(), 4);
        // With the third picture gone, the box that stood at index 3 moves up to index 2 instead
        // of being made anew.
        QCOMPARE(area->cell(2), cells[3]);
        QVERIFY(area->undo());
        // Each file back in its own cell, nothing decoded again but the one put back.
        for (int i : {0, 1, 3, 4})
            QCOMPARE(area->cell(i), cells[std::size_t(i)]);
        QVERIFY(near(area->cell(2)->grab().toImage().pixelColor(37, 37), Nth(2), 6));
        // Index 3 is the first cell of the second row, one cell and one gap down: 74 + 4 = 78. It
        // checks that the kept boxes also went back to their places.
        QCOMPARE(area->cell(3)->mapTo(&s.window, QPoint(0, 0)), QPoint(88, 314 + 78));
    }

    void removingDownToOneGivesBackTheSinglePictureAndItsFit()
    {
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        SetFit(s.window, kMainPicture, DisplayMode::Whole);
        QVERIFY(area->insertPicture(1, encoded(solid(Nth(1)))));
        // The second picture turns the first into a grid cell, which crops. The single picture's
        // own fit has to be remembered meanwhile, as the removal below must bring it back.
        QCOMPARE(area->cell(0)->mode(), DisplayMode::Crop);
        // The whole picture is for the single box only.
        QVERIFY(area->removePicture(1));
        QCOMPARE(area->count(), 1);
        QCOMPARE(s.box(kMainPicture)->mode(), DisplayMode::Whole);
        QCOMPARE(s.box(kMainPicture)->geometry(), QRect(0, 0, 304, 230));
        // The last one removed leaves the empty box of a cancelled dialog.
        QVERIFY(area->removePicture(0));
        // The count doesn't fall to 0: an area without a picture still has one box, drawn in grey.
        QCOMPARE(area->count(), 1);
        QVERIFY(!s.box(kMainPicture)->showsPicture());
        QCOMPARE(s.box(kMainPicture)->grab().toImage().pixel(150, 100), QColor(0xC0, 0xC0, 0xC0).rgb());
        QCOMPARE(area->followOffset(), 0);
        // Added into the empty box, a picture takes it rather than standing beside nothing.
        QVERIFY(area->insertPicture(1, encoded(solid(Nth(4)))));
        QCOMPARE(area->count(), 1);
        QVERIFY(s.box(kMainPicture)->showsPicture());
    }

    void aCellThatIsOfferedNoPictureStaysAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("undecodable file") << QStringLiteral("garbage");
        QTest::newRow("over the pixel limit") << QStringLiteral("huge");
        QTest::newRow("empty file") << QStringLiteral("empty");
    }

    // Offers one unusable source in every way a picture can come in, and expects the set, the
    // history and the drawn window to be unchanged each time.
    void aCellThatIsOfferedNoPictureStaysAsItWas()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(kind);
        if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_WIN
            QSKIP("Windows has no FIFO in its file system");
#else
            // Opening a FIFO for reading normally waits for a writer, and none comes here. A read
            // that waited would hang the test, so this row also shows that reading such a path
            // returns.
            QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
#endif
        } else if (kind == QLatin1String("garbage"))
            path = WriteFile(dir, kind, picture::PictureBytes(5000, 0x5A));
        else if (kind == QLatin1String("huge"))
            path = WriteFile(dir, kind, OverThePixelLimit());
        else
            path = WriteFile(dir, kind, {});
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        QCOMPARE(area->setPictures(Pictures(5)), 5);
        const PictureSet before = area->pictures();
        // The count of steps is compared as well as the pictures: a refused offer that recorded an
        // identical state would pass the first check and still cost the user an undo that does
        // nothing.
        const std::size_t steps = area->history().undoSteps();
        const QImage shown = s.window.grab().toImage();
        // A drop or a paste on a cell, an added picture, a whole new set: none takes it.
        QVERIFY(!DropPicture(s.window, kMainPicture, ReadWholeFile(path), 3));
        QVERIFY(!area->insertPicture(5, ReadWholeFile(path)));
        std::vector<picture::PictureBytes> only;
        only.push_back(ReadWholeFile(path));
        only.push_back(ReadWholeFile(path));
        // A set without one usable picture returns 0 and leaves the old set standing, rather than
        // emptying the area.
        QCOMPARE(area->setPictures(std::move(only)), 0);
        QVERIFY(area->pictures() == before);
        QCOMPARE(area->history().undoSteps(), steps);
        QCOMPARE(s.window.grab().toImage(), shown);
        // Among good pictures it is skipped.
        std::vector<picture::PictureBytes> mixed = Pictures(2);
        // Put between two good pictures, so the result of 2 shows that the bad one is passed over
        // and doesn't end the reading of the set.
        mixed.insert(mixed.begin() + 1, ReadWholeFile(path));
        QCOMPARE(area->setPictures(std::move(mixed)), 2);
        QCOMPARE(area->count(), 2);
    }

    // Pictures can be decoded and scaled ahead of time and handed over ready. Both ways must give
    // the same pixels, in the window and at three times the size.
    void picturesPreparedElsewhereShowAsTheirBytesWould()
    {
        // A pattern that changes at every pixel in all channels, so a different scale, crop or
        // source would show; a flat colour would hide it.
        QImage detailed(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                detailed.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
        // One picture and four cover the two cases with different fits and sizes: the single
        // stretched box and the cropped cell.
        for (int count : {1, 4}) {
            ShownWindow fromBytes, prepared;
            std::vector<picture::PictureBytes> bytes(std::size_t(count), encoded(detailed));
            // The bytes are passed without a move because the loop below still needs them to
            // prepare the same pictures.
            QCOMPARE(fromBytes.window.pictureArea(kMainPicture)->setPictures(bytes), count);
            PictureArea* area = prepared.window.pictureArea(kMainPicture);
            std::vector<PreparedPicture> ready;
            for (picture::PictureBytes& b : bytes)
                ready.push_back(PreparePicture(std::move(b), area->lookFor(count), PictureArea::cellSize(count)));
            // Prepared bytes that show no picture are skipped as well.
            ready.push_back(
                PreparePicture(picture::PictureBytes(100, 7), area->lookFor(count), PictureArea::cellSize(count)));
            // One more was handed over than is counted: the unusable one at the end is dropped.
            QCOMPARE(area->setPictures(std::move(ready)), count);
            // The area only: the clocks may tick apart.
            const QRect place = area->geometry();
            QCOMPARE(prepared.window.grab(place).toImage(), fromBytes.window.grab(place).toImage());
            // The area's rectangle in the enlarged picture: 88, 314 with 304 x 230 becomes 264,
            // 942 with 912 x 690.
            const QRect threeTimes(place.topLeft() * 3, place.size() * 3);
            QCOMPARE(app::PostPicture(prepared.window).copy(threeTimes),
                     app::PostPicture(fromBytes.window).copy(threeTimes));
        }
    }

    void moreThanNinePicturesGiveTheFirstNine()
    {
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        QCOMPARE(area->setPictures(Pictures(12)), 9);
        QCOMPARE(area->count(), 9);
        // The colours repeat after nine, but the check still tells the first nine from the last
        // nine: those would begin with the colour of index 3.
        for (int i = 0; i < 9; ++i)
            QVERIFY(near(area->cell(i)->grab().toImage().pixelColor(37, 37), Nth(i), 6));
    }

    // The whole fit belongs to the single box, so the menu of a cell in a grid must not list it.
    void theMenuOfACellOffersNoWholePicture()
    {
        ShownWindow s;
        PictureArea* area = s.window.pictureArea(kMainPicture);
        QCOMPARE(area->setPictures(Pictures(3)), 3);
        // Sent to the window with a point over the second cell, so the window has to work out
        // which picture the menu is for. The event carries the point twice, in window and in
        // screen coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, CentreInWindow(s.window, 1),
                                s.window.mapToGlobal(CentreInWindow(s.window, 1)));
        QCoreApplication::sendEvent(&s.window, &event);
        QMenu* menu = nullptr;
        // The lookup is repeated on every try, since the menu may not exist yet when the event
        // returns.
        QTRY_VERIFY((menu = s.window.findChild<QMenu*>(QStringLiteral("picture menu"))) && menu->isVisible());
        QStringList names;
        for (const QAction* action : menu->actions())
            names << action->objectName();
        // Finding crop first shows that the list holds the names of the fits; without it the
        // absence of whole would prove nothing.
        QVERIFY(names.contains(QStringLiteral("crop")));
        QVERIFY(!names.contains(QStringLiteral("whole")));
        // Closed while the window still exists, so the popup doesn't stay open over whatever runs
        // next.
        menu->close();
    }
};

// Supplies main() with an application object, which the widgets need. The generated moc code is
// included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(PictureAreaTest)
#include "picture_area_test.moc"

/*
 * Checks how the post window replaces its pictures, by double-clicking boxes and comparing the
 * rendered pixels with what the chosen file should give. A fake runner takes the place of the file
 * dialog and answers at once with a prepared path or a cancel, so a test sets the answer first,
 * then clicks, then grabs the box. Fixtures go into one temporary directory that lives as long as
 * the test object, so equal file names overwrite each other. Functions ending in _data supply the
 * rows that the test of the same name fetches. Some tests skip the window and call the dialog and
 * file-reading helpers directly.
 */
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QFileDialog>
#include <QListView>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "common_dialog.h"
#include "control_names.h"
#include "picture_box.h"
#include "picture_operations.h"
#include "post_window.h"
#include "read_whole_file.h"
#include "runtime_handlers.h"
#include "shown_window.h"

using namespace post;

namespace {

// Renders the control into an image. The fixed RGB32 format makes each pixel opaque, so it can be
// compared with QColor::rgb(), and lets whole images be compared with ==. Sizes are in device
// pixels, so tests that expect exact sizes need a scale factor of 1.
QImage grabBox(PostWindow& window, const QString& name)
{
    return window.control(name)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Demands an exact match of every pixel, so it suits painted backgrounds and not JPEG content. An
// image with no pixels counts as plain.
bool isPlain(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour.rgb())
                return false;
    return true;
}

// Compares channel by channel because JPEG is lossy and shifts flat colours slightly. The
// tolerance must stay well below the distance between the test colours: red 220 against 30 differs
// by 190, far more than 12.
bool near(QRgb a, QColor b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// A JPEG of the image with an Exif block holding only the Orientation tag, right after SOI (big-endian TIFF).
QByteArray withExifOrientation(const QImage& image, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    const char exif[] = {'\xFF', '\xE1', 0, 32, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                         0, 1, 1, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<char>(orientation), 0, 0, 0, 0, 0, 0};
    // SOI takes the first two bytes, so the block goes in at offset 2. The explicit size is needed
    // because the block contains zero bytes, at which a plain C string would end.
    return jpeg.left(2) + QByteArray(exif, sizeof exif) + jpeg.mid(2);
}

// Stands in for the file dialog: records the settings it was opened with and answers as told.
struct FakeDialog {
    QString answer;  // empty: the user cancels
    int openings = 0;
    DialogSettings seen;

    // The runner captures this object by pointer, so the FakeDialog must stay at the same address
    // for as long as the window can open its dialog.
    void install(PostWindow& window)
    {
        window.dialog(kOpenDialog)->runner = [this](QWidget*, DialogSettings& settings) {
            ++openings;
            // Copied before the answer is written, so a test sees what the caller prepared and not
            // the name chosen here.
            seen = settings;
            // A cancel leaves settings.fileName as the caller set it; only the return value tells
            // of the cancel.
            if (answer.isEmpty())
                return false;
            settings.fileName = answer;
            return true;
        };
    }
};

}  // namespace

class ReplacementTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The format is passed apart from the name, so a file's contents can disagree with its
    // extension. A failed write aborts the whole run, since later checks on the picture would mean
    // nothing.
    QString fixture(const QString& name, const QImage& image, const char* format)
    {
        const QString path = dir_.filePath(name);
        if (!image.save(path, format, 95))
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

    QString solid(const QString& name, QColor colour, QSize size = {64, 64}, const char* format = "JPG")
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return fixture(name, image, format);
    }

    // The base class has already started the window and waited for it when the constructor body
    // runs, so the fake runner is installed on a window that is already up. With no answer set,
    // each opening counts as a cancel.
    struct Shown : ShownWindow {
        FakeDialog dialog;
        Shown() { dialog.install(window); }
    };

    // The click lands inside the box, at (10, 10) from its top-left corner. Tests look at the
    // result straight after this returns, so they rely on the choice being handled within the
    // event itself.
    void doubleClick(PostWindow& window, const QString& name)
    {
        QTest::mouseDClick(window.control(name), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    }

private slots:
    // The window is built here without handlers and is not shown, so the artwork has to be there
    // from construction on.
    void defaultArtworkIsShownInEveryBox()
    {
        PostWindow window;
        for (const QString name :
             {kIconStrip, kCover, kCoverAvatar, kPostAvatar, kMainPicture, kLikeIcon, kCommentButton}) {
            PictureBox* box = window.pictureBox(name);
            QVERIFY2(box->picture().has_value(), qPrintable(box->decodeFailure()));
        }
        // Both avatars must start from the same bytes, matching the way they are later replaced
        // together.
        QCOMPARE(window.pictureBox(kPostAvatar)->pictureBytes(), window.pictureBox(kCoverAvatar)->pictureBytes());
        QVERIFY(!window.pictureBox(kSeparator)->picture());
    }

    void separatorIsAOnePixelGreyLine()
    {
        PostWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage line = grabBox(window, kSeparator);
        QCOMPARE(line.size(), QSize(304, 1));
        QVERIFY(isPlain(line, QColor(0xD5, 0xD5, 0xD5)));
    }

    void dialogOpensWithTheSettingsOfEveryOpening()
    {
        Shown s;
        // Plants a name as an earlier opening would leave it; the check for an empty fileName
        // below fails if the window does not clear it before asking.
        s.window.dialog(kOpenDialog)->settings.fileName = QStringLiteral("/left/over.jpg");
        doubleClick(s.window, kCover);
        QCOMPARE(s.dialog.openings, 1);
        QCOMPARE(s.dialog.seen.kind, DialogKind::Open);
        QCOMPARE(s.dialog.seen.fileName, QString());
        QCOMPARE(s.dialog.seen.filter, OpenDialogFilter());
        QVERIFY(s.dialog.seen.filter.startsWith(QStringLiteral("图片文件|*.jpg|")));
        QCOMPARE(s.dialog.seen.initialDirectory, DesktopFolderPath());
        // The desktop folder may be unknown, which gives an empty path. Otherwise the path must
        // end with a separator.
        if (!s.dialog.seen.initialDirectory.isEmpty())
            QVERIFY(s.dialog.seen.initialDirectory.endsWith(QDir::separator()));
        // The dialog's filter string pairs a label and a pattern with a bar between them, while Qt
        // wants the pattern in brackets after the label.
        QCOMPARE(DialogFilters(QStringLiteral("图片文件|*.jpg")), QStringList{QStringLiteral("图片文件 (*.jpg)")});
    }

    // What the dialog says decides, not a name left in its settings from an earlier opening.
    void dialogGivesTheFileChosenAndNothingOnACancel_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("given");
        QTest::newRow("chosen") << true << QStringLiteral("/photos/猫.jpg") << QStringLiteral("/photos/猫.jpg");
        // The telling row: the runner leaves a name in the settings but returns false, so choose()
        // must give an empty string.
        QTest::newRow("cancelled, a name left") << false << QStringLiteral("/left/over.jpg") << QString();
        QTest::newRow("cancelled") << false << QString() << QString();
    }

    void dialogGivesTheFileChosenAndNothingOnACancel()
    {
        QFETCH(bool, chosen);
        QFETCH(QString, name);
        QFETCH(QString, given);
        CommonDialog dialog;
        dialog.runner = [&](QWidget*, DialogSettings& settings) {
            settings.fileName = name;
            return chosen;
        };
        QCOMPARE(dialog.choose(nullptr), given);
    }

    void chosenJpegReplacesTheCoverAndTheMainPicture_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("cover") << QString(kCover);
        QTest::newRow("main picture") << QString(kMainPicture);
    }

    void chosenJpegReplacesTheCoverAndTheMainPicture()
    {
        QFETCH(QString, box);
        Shown s;
        s.dialog.answer = solid(QStringLiteral("blue.jpg"), QColor(20, 40, 220));
        doubleClick(s.window, box);
        const QImage shown = grabBox(s.window, box);
        // Two points near opposite corners are sampled, so a picture drawn at its own 64x64 size
        // in one corner would not pass.
        QVERIFY(near(shown.pixel(5, 5), QColor(20, 40, 220)));
        QVERIFY(near(shown.pixel(shown.width() - 5, shown.height() - 5), QColor(20, 40, 220)));
    }

    // Cancelling removes the picture that was there instead of keeping it. Each row lists every
    // box that one click must empty.
    void cancelLeavesOnlyTheBackground_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<QColor>("background");
        // The avatars fall back to the palette's button colour, which depends on the style in use,
        // so it is read at run time; the cover and main picture have a fixed silver.
        const QColor face = QApplication::palette().color(QPalette::Button);
        QTest::newRow("cover") << QString(kCover) << QStringList{kCover} << QColor(0xC0, 0xC0, 0xC0);
        QTest::newRow("main picture") << QString(kMainPicture) << QStringList{kMainPicture} << QColor(0xC0, 0xC0, 0xC0);
        QTest::newRow("post avatar") << QString(kPostAvatar) << QStringList{kPostAvatar, kCoverAvatar} << face;
        QTest::newRow("cover avatar") << QString(kCoverAvatar) << QStringList{kPostAvatar, kCoverAvatar} << face;
    }

    void cancelLeavesOnlyTheBackground()
    {
        QFETCH(QString, clicked);
        QFETCH(QStringList, emptied);
        QFETCH(QColor, background);
        // The answer stays empty, so the fake dialog cancels.
        Shown s;
        doubleClick(s.window, clicked);
        for (const QString& name : emptied) {
            QVERIFY(!s.window.pictureBox(name)->picture());
            QVERIFY(isPlain(grabBox(s.window, name), background));
        }
    }

    void eitherAvatarLoadsBoth_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("post avatar") << QString(kPostAvatar);
        QTest::newRow("cover avatar") << QString(kCoverAvatar);
    }

    void eitherAvatarLoadsBoth()
    {
        QFETCH(QString, clicked);
        Shown s;
        s.dialog.answer = solid(QStringLiteral("green.jpg"), QColor(30, 200, 40));
        doubleClick(s.window, clicked);
        // One choice must serve both avatars; asking once for each box would count 2 here.
        QCOMPARE(s.dialog.openings, 1);
        for (const QString name : {kPostAvatar, kCoverAvatar}) {
            const QImage shown = grabBox(s.window, name);
            QVERIFY(near(shown.pixel(32, 32), QColor(30, 200, 40)));
        }
    }

    // Each row is a path the user could pick that yields no picture. The files are created here,
    // before the rows run.
    void unreadableChoicesEmptyTheBox_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing file") << dir_.filePath(QStringLiteral("gone.jpg"));
        QTest::newRow("directory") << dir_.path();
#ifndef Q_OS_WIN  // Windows' own kinds of file that are not regular files: tests/windows/
        // Reading this device never reaches an end, so a reader that simply reads until end of
        // file would hang or run out of memory.
        QTest::newRow("device") << QStringLiteral("/dev/zero");
        // Opening a fifo for reading normally blocks until a writer appears, and none does here,
        // so a plain open would freeze the window.
        const QString fifo = dir_.filePath(QStringLiteral("pipe.jpg"));
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        QTest::newRow("fifo") << fifo;
#endif
        QFile text(dir_.filePath(QStringLiteral("notes.jpg")));
        text.open(QIODevice::WriteOnly);
        text.write("this is a text file, not a picture\n");
        text.close();
        QTest::newRow("text named .jpg") << text.fileName();
        QFile tiny(dir_.filePath(QStringLiteral("tiny.jpg")));
        tiny.open(QIODevice::WriteOnly);
        // Starts like a JPEG and then breaks off, so a look at the signature alone would accept
        // it. The length is given because the data holds a zero byte, where the overload without a
        // length would stop.
        tiny.write("\xFF\xD8\xFF\xE0\x00\x10\x4A", 7);
        tiny.close();
        QTest::newRow("7 bytes") << tiny.fileName();
    }

    void unreadableChoicesEmptyTheBox()
    {
        QFETCH(QString, path);
        Shown s;
        s.dialog.answer = path;
        doubleClick(s.window, kCover);
        QVERIFY(!s.window.pictureBox(kCover)->picture());
        QVERIFY(isPlain(grabBox(s.window, kCover), QColor(0xC0, 0xC0, 0xC0)));
        // The window keeps working: the clock still ticks.
        s.window.setText(kClockText, QStringLiteral("x"));
        // The placeholder is replaced only when the clock writes its text again, which shows that
        // the event loop still runs after the failed load.
        QTRY_VERIFY_WITH_TIMEOUT(s.window.text(kClockText) != QStringLiteral("x"), 2000);
    }

    void pngIsTakenByItsContentsAndBlendedOverTheBox()
    {
        Shown s;
        QImage half(64, 64, QImage::Format_ARGB32);
        // Alpha 128 of 255 lets the silver background show through, so the result depends on
        // blending and not on the picture alone.
        half.fill(qRgba(255, 0, 0, 128));
        s.dialog.answer = fixture(QStringLiteral("halfred.jpg"), half, "PNG");  // PNG bytes named .jpg
        doubleClick(s.window, kCover);
        QVERIFY(s.window.pictureBox(kCover)->picture());
        // Over silver: 255*128/255 + 192*(1-128/255), truncated.
        const int green = (0 * 128 + 192 * 127) / 255;
        // Red gives (32640 + 24384) / 255 = 223 and green gives 24384 / 255 = 95 after integer
        // division; blue equals green.
        const int red = (255 * 128 + 192 * 127) / 255;
        // An exact match is possible because PNG is lossless and the colour is flat. Point (100,
        // 100) lies beyond the picture's own 64x64 pixels, so it also shows the stretching.
        QCOMPARE(grabBox(s.window, kCover).pixel(100, 100), qRgb(red, green, green));
    }

    void largeJpegIsSqueezedWithoutKeepingProportions_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("cover 392x197") << QString(kCover);
        QTest::newRow("main picture 304x230") << QString(kMainPicture);
    }

    void largeJpegIsSqueezedWithoutKeepingProportions()
    {
        QFETCH(QString, box);
        Shown s;
        // Four quadrants of distinct colours show that the whole picture is stretched over the whole box.
        QImage big(4000, 3000, QImage::Format_RGB32);
        const QColor colours[4] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220), QColor(230, 230, 30)};
        // The index is 2 for the lower half plus 1 for the right half: (3000, 500) gives 0 + 1 =
        // 1, the top-right colour.
        for (int y = 0; y < 3000; ++y)
            for (int x = 0; x < 4000; ++x)
                big.setPixel(x, y, colours[(y >= 1500) * 2 + (x >= 2000)].rgb());
        s.dialog.answer = fixture(QStringLiteral("big.jpg"), big, "JPG");
        doubleClick(s.window, box);
        const QImage shown = grabBox(s.window, box);
        const int w = shown.width(), h = shown.height();
        QVERIFY(near(shown.pixel(w / 4, h / 4), colours[0]));
        QVERIFY(near(shown.pixel(3 * w / 4, h / 4), colours[1]));
        QVERIFY(near(shown.pixel(w / 4, 3 * h / 4), colours[2]));
        QVERIFY(near(shown.pixel(3 * w / 4, 3 * h / 4), colours[3]));
        // The corners catch margins that the quadrant centres would miss. Fitted with its
        // proportions kept, the 4:3 picture would be only about 263 pixels wide in the 392x197
        // cover and leave bare strips beside it.
        QVERIFY(near(shown.pixel(1, 1), colours[0]));
        QVERIFY(near(shown.pixel(w - 2, h - 2), colours[3]));
    }

    void phonePhotoStandsUpright_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("orientation");
        // Stored quadrants by index: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; the upright
        // top-left, top-right, bottom-left and bottom-right show these.
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("cover, no turn") << QString(kCover) << 1 << QList<int>{0, 1, 2, 3};
        // Turned clockwise, the stored bottom-left quadrant moves to the top left, so the list
        // starts with 2; the stored top-left moves to the top right, so 0 comes next.
        QTest::newRow("cover, turned clockwise") << QString(kCover) << 6 << QList<int>{2, 0, 3, 1};
        QTest::newRow("cover, turned counter-clockwise") << QString(kCover) << 8 << QList<int>{1, 3, 0, 2};
        QTest::newRow("cover, upside down") << QString(kCover) << 3 << QList<int>{3, 2, 1, 0};
        QTest::newRow("main picture, turned clockwise") << QString(kMainPicture) << 6 << QList<int>{2, 0, 3, 1};
        QTest::newRow("avatars, turned clockwise") << QString(kPostAvatar) << 6 << QList<int>{2, 0, 3, 1};
    }

    void phonePhotoStandsUpright()
    {
        QFETCH(QString, box);
        QFETCH(int, orientation);
        QFETCH(QList<int>, shown);
        Shown s;
        // Landscape pixels and an Exif Orientation tag, as phones store portrait photos; large enough that
        // the box's reduced-scale decode is taken.
        QImage stored(1600, 1200, QImage::Format_RGB32);
        const QColor colours[4] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220), QColor(230, 230, 30)};
        {
            // The inner scope ends the painter before the image is encoded; an image should not be
            // read while a painter is still active on it.
            QPainter painter(&stored);
            for (int i = 0; i < 4; ++i)
                painter.fillRect(QRect((i % 2) * 800, (i / 2) * 600, 800, 600), colours[i]);
        }
        // Rows with the same orientation write the same file again with the same contents, so
        // sharing the name does no harm.
        QFile file(dir_.filePath(QStringLiteral("phone-%1.jpg").arg(orientation)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(withExifOrientation(stored, orientation));
        file.close();
        s.dialog.answer = file.fileName();
        doubleClick(s.window, box);
        // A click on the post avatar loads both avatars, so both must come out upright.
        const QStringList boxes = box == kPostAvatar ? QStringList{kPostAvatar, kCoverAvatar} : QStringList{box};
        for (const QString& name : boxes) {
            const QImage image = grabBox(s.window, name);
            const int w = image.width(), h = image.height();
            // The centre of each quadrant is sampled, away from the borders where scaling and JPEG
            // compression mix neighbouring colours.
            const QPoint corners[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
            for (int i = 0; i < 4; ++i) {
                const QRgb got = image.pixel(corners[i]);
                // For orientation 6 and i = 0, shown[0] is 2, so the top left of the box must have
                // colours[2], the blue stored at the bottom left.
                QVERIFY2(near(got, colours[shown[i]]),
                         qPrintable(QStringLiteral("%1: quadrant %2 shows #%3").arg(name).arg(i).arg(got & 0xFFFFFF, 6, 16, QChar(u'0'))));
            }
        }
    }

    // A 64x64 picture matches the avatar boxes exactly, so any scaling, shift or smoothing would
    // be a defect.
    void avatarSizedJpegFillsTheBoxPixelForPixel()
    {
        Shown s;
        QImage check(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                check.setPixel(x, y, qRgb(x * 4, y * 4, 128));
        // The gradient gives every pixel its own colour, with x * 4 reaching at most 252, and PNG
        // keeps it exactly; a JPEG would not allow the equality checks below.
        s.dialog.answer = fixture(QStringLiteral("gradient.png"), check, "PNG");
        doubleClick(s.window, kPostAvatar);
        QCOMPARE(grabBox(s.window, kPostAvatar), check);
        QCOMPARE(grabBox(s.window, kCoverAvatar), check);
    }

    void dialogListsJpegFilesInAnyLetterCase()
    {
        QTemporaryDir folder;
        // The files are empty, since the listing goes by name alone. Of the five, d.png and e.jpeg
        // must be filtered out.
        for (const char* name : {"a.jpg", "B.JPG", "c.Jpg", "d.png", "e.jpeg"}) {
            QFile f(folder.filePath(QString::fromLatin1(name)));
            f.open(QIODevice::WriteOnly);
        }
        DialogSettings settings;
        settings.filter = QStringLiteral("图片文件|*.jpg");
        settings.initialDirectory = folder.path() + u'/';
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(nullptr, settings);
        dialog->show();
        // This is the object name of the list inside Qt's own file dialog, so the lookup succeeds
        // only when the dialog is built from Qt widgets and not the native one.
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(view);
        // Reads the rows under the folder being shown, not the model's top level. Sorting makes
        // the comparison independent of the model's order.
        auto listed = [&] {
            QStringList names;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            names.sort(Qt::CaseInsensitive);
            return names;
        };
        // The file system model fills in the background, so the list is polled until it matches.
        // The extra brackets keep the commas in the braces from splitting the macro's arguments.
        QTRY_COMPARE(listed(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("B.JPG"), QStringLiteral("c.Jpg")}));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    }

    void clockTicksWhileTheDialogIsOpen()
    {
        Shown s;
        // Replaces the runner that Shown installed, so s.dialog plays no part in this test.
        s.window.dialog(kOpenDialog)->runner = [&](QWidget*, DialogSettings&) {
            s.window.setText(kClockText, QStringLiteral("x"));
            // A modal dialog runs its own event loop; stand in for it with one, until the clock has ticked.
            if (!QTest::qWaitFor([&] { return s.window.text(kClockText) != QStringLiteral("x"); }, 10000))
                qWarning("no tick of the clock in 10 s of the dialog");
            // Counts as a cancel. A timeout only warns here, because QVERIFY returns without a
            // value and cannot be used in a lambda that returns bool; the check after the
            // double-click makes the test fail.
            return false;
        };
        doubleClick(s.window, kCover);
        QVERIFY(s.window.text(kClockText) != QStringLiteral("x"));
    }

    void readWholeFileGivesEverythingOrNothing()
    {
        // An empty name, which is what a cancelled choice gives, must yield no bytes.
        QCOMPARE(ReadWholeFile(QString()).size(), 0u);
        QFile file(dir_.filePath(QStringLiteral("bytes.bin")));
        file.open(QIODevice::WriteOnly);
        QByteArray data(100000, '\0');
        // Since 7 is odd, each run of 256 bytes holds every byte value once, zeros and line ends
        // included, so stopping at a zero or translating line ends would show.
        for (int i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7);
        file.write(data);
        file.close();
        const auto bytes = ReadWholeFile(file.fileName());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), data);
        // A file that exists but holds nothing gives the same result as no file at all.
        QFile empty(dir_.filePath(QStringLiteral("empty.jpg")));
        empty.open(QIODevice::WriteOnly);
        empty.close();
        QCOMPARE(ReadWholeFile(empty.fileName()).size(), 0u);
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated moc source is
// included after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ReplacementTest)
#include "replacement_test.moc"

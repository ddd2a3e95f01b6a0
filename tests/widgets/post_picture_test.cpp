/*
 * Checks the picture of the whole post at three device pixels per point: how it looks, how it
 * reaches the clipboard and the disk, and what the user is told when a save fails. A fresh window
 * is built for each row, and its file dialog is replaced by one that answers with a path the test
 * has set, though a few tests run the real dialog. Looks are judged by comparing pixels with the
 * one-to-one export, with a drawing built separately or with an earlier picture of the same
 * window. Failures are provoked with absent folders and with a tiny file system that is mounted
 * and filled on purpose, and the tests then check that no partial file stays behind and that older
 * files survive.
 */
#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QListView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QToolTip>
#include <QTranslator>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <sys/mount.h>
#include <unistd.h>

#include "assets.h"
#include "common_dialog.h"
#include "control_names.h"
#include "edit_box.h"
#include "freed_memory.h"
#include "picture_box.h"
#include "picture_operations.h"
#include "post_actions.h"
#include "post_file/post_file.h"
#include "post_picture.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "status_timer.h"
#include "translations.h"
#include "window_picture.h"

using namespace post;

namespace {

// Three times the window's 392 x 708 points, which is the size of the one-to-one export.
const QSize kPictureSize(1176, 2124);
// Markers for a row's disk column. kNoDisk uses the ordinary temporary folder and kEmptyDisk
// mounts the tiny file system without filling it; zero or more is the number of bytes left free
// after filling.
constexpr int kNoDisk = -2;
constexpr int kEmptyDisk = -1;

// Each output pixel the plain mean of the scale × scale device pixels it covers.
QImage areaAverage(const QImage& big, int scale)
{
    const QImage in = big.convertToFormat(QImage::Format_RGB32);
    // Whole blocks only: columns or rows left over by the division would be dropped. At scale 3
    // the picture divides evenly, 1176 / 3 = 392.
    QImage out(in.width() / scale, in.height() / scale, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    const QRgb p = in.pixel(x * scale + dx, y * scale + dy);
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            // Half the divisor is added so that the mean is rounded and not cut off. At scale 3
            // there are nine pixels: a sum of 13 gives 17 / 9 = 1, and a sum of 14 gives 18 / 9 =
            // 2.
            const int n = scale * scale;
            out.setPixel(x, y, qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    return out;
}

// The mean absolute difference per channel, in levels from 0 to 255: images that are 4 apart in
// every channel give 4.0. The loops follow the size of a, so the caller compares the sizes first.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// How much neighbouring pixels differ: high for fine detail, low for anything smooth or enlarged.
double detail(const QImage& image, const QRect& area)
{
    // Looks at green alone and only at horizontal neighbours, which is enough for the black and
    // white patterns it is used on. The right edge of a QRect is inclusive, so x stops one short
    // of it to keep x + 1 inside; that leaves width - 1 pairs in a row, the number divided by
    // below.
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x)
            sum += std::abs(qGreen(image.pixel(x + 1, y)) - qGreen(image.pixel(x, y)));
    return sum / (double(area.width() - 1) * area.height());
}

// The post picture as other programs get it: pixels, with no ratio of its own.
QImage postPixels(PostWindow& window)
{
    QImage image = app::PostPicture(window);
    image.setDevicePixelRatio(1);
    return image;
}

// The callback libpng writes through. Its io pointer is the byte array handed to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// The same pixels through libpng at its default compression: the size the saved file must not exceed.
qsizetype libpngDefaultSize(const QImage& image)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where both structures are freed. The
    // -1 makes the caller's comparison fail, since no file size is at or below it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Format_RGB32 keeps four bytes a pixel, blue first on a little-endian machine. The filler
    // setting drops the fourth byte and the next call puts red first. Both come after the header
    // has been written, as libpng wants for a writer.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_bgr(png);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// Replaces whatever the clipboard held. The conversion gives the result the same format as the
// post picture, so that images can be compared directly.
QImage bmpExport(PostWindow& window)
{
    app::ExportScreenshot(window);
    return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
}

// Position is the caret and anchor the other end of the selection; keeping both shows a change in
// the selection's direction as well as in its extent. Without a selection they are equal.
struct EditorState {
    QString text;
    int position;
    int anchor;
    bool operator==(const EditorState&) const = default;
};

EditorState stateOf(QWidget* editor)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // A QLineEdit does not tell its anchor, so it is worked out: the anchor is whichever end
        // of the selection the caret is not at. With characters 2 to 4 selected and the caret at
        // 2, the anchor is 4. A start of -1 means that nothing is selected.
        const int start = line->selectionStart();
        if (start < 0)
            return {line->text(), line->cursorPosition(), line->cursorPosition()};
        const int end = start + int(line->selectedText().size());
        return {line->text(), line->cursorPosition(), line->cursorPosition() == start ? end : start};
    }
    // Anything that is not a line edit is taken to be a plain text edit.
    auto* plain = qobject_cast<QPlainTextEdit*>(editor);
    return {plain->toPlainText(), plain->textCursor().position(), plain->textCursor().anchor()};
}

// Answers the next modal box that opens (a message box or a dialog's question) and keeps its text.
struct ModalAnswer {
    QString text;
    bool seen = false;

    // Call it before the step that opens the box. That step blocks in the box's own event loop,
    // and the timer started here fires inside it. The timer refers to this object, which has to
    // live until the box has been answered.
    void arm(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, [this, button] { poll(button); });
    }

    void poll(QMessageBox::StandardButton button)
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Nothing is open yet, or the active modal widget is not a message box, such as a file
        // dialog: look again in 20 ms.
        if (!box) {
            QTimer::singleShot(20, [this, button] { poll(button); });
            return;
        }
        seen = true;
        // The text is read before the click, because the click closes the box. The box must have
        // the button asked for.
        text = box->text();
        box->button(button)->click();
    }
};

// A tmpfs of fifty pages mounted at a folder and gone with the object; root can write past no permission, but
// not past a full disk. Where mounting is refused (no privilege in a container) reason() says why.
class TinyFileSystem {
public:
    // The constructor does not fail when mounting is refused; callers ask mounted() and skip their
    // test with the reason.
    explicit TinyFileSystem(const QString& folder) : path_(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        // 200 KiB are fifty pages of 4096 bytes.
        if (mount("tmpfs", path_.constData(), "tmpfs", 0, "size=200k") == 0)
            mounted_ = true;
        else
            reason_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    // The detaching unmount works even while something still has a file open there, so the folder
    // can be removed afterwards.
    ~TinyFileSystem()
    {
        if (mounted_)
            umount2(path_.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    QString reason() const { return reason_; }

    // Fills it with one file until the disk is full, then frees spaceLeft bytes (a whole number of pages).
    bool fill(int spaceLeft)
    {
        // The filler file stays in the folder, so tests list the folder's contents after this
        // call, not before it.
        const QByteArray filler = path_ + "/filler";
        const int fd = open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(65536, 'f');
        off_t filled = 0;
        // The last write before the disk is full may be a short one, so the bytes actually written
        // are added up. The loop ends when a write fails.
        for (ssize_t n; (n = write(fd, chunk.constData(), chunk.size())) > 0;)
            filled += n;
        // errno is looked at first, while it still belongs to the failed write; only a full disk
        // counts as success. Shortening the file then frees the space: a spaceLeft of 4096 gives
        // back one page.
        const bool full = errno == ENOSPC && ftruncate(fd, filled - spaceLeft) == 0;
        close(fd);
        return full;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
    QString reason_;
};

}  // namespace

// init() builds the window for every row and cleanup() destroys it. The temporary folder lasts for
// the whole run, so files of earlier tests are still in it.
class PostPictureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PostWindow> window_;
    QTemporaryDir dir_;
    // The path the dialog answers with; empty means the user cancels.
    QString answer_;
    int openings_ = 0;
    // The settings as the program passed them, copied before the answer is filled in, so a test
    // can still see the proposed name.
    DialogSettings seen_;

    QString fixture(const QString& name, const QImage& image, const char* format, int quality = 95)
    {
        const QString path = dir_.filePath(name);
        if (!image.save(path, format, quality))
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

    // Hands over the encoded bytes of the file, so the window's own decoding is part of what is
    // tested.
    void setPictureFile(const QString& box, const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        window_->setPicture(box, picture::PictureBytes(bytes.begin(), bytes.end()));
    }

    // The key goes to the given editor, or to the window itself when there is none. The click
    // returns once the save is over, including its dialog and any message box, so results can be
    // checked on the next line.
    void saveThroughTheShortcut(QWidget* focus = nullptr)
    {
        QTest::keyClick(focus ? focus : window_.get(), Qt::Key_S, Qt::ControlModifier);
    }

private slots:
    void init()
    {
        window_ = std::make_unique<PostWindow>(app::RuntimeHandlers());
        // The same dialog object serves opening and saving, so this runner sees both kinds of
        // request.
        window_->dialog(kOpenDialog)->runner = [this](QWidget*, DialogSettings& settings) {
            ++openings_;
            seen_ = settings;
            if (answer_.isEmpty())
                return false;
            settings.fileName = answer_;
            return true;
        };
        answer_.clear();
        openings_ = 0;
        window_->start();
        // Keys and grabs need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Past the first tick the clock text only changes with the minute; stopping it keeps pictures comparable.
        QTRY_COMPARE(window_->timer(kClockTimer)->period(), 500);
        window_->setPeriod(kClockTimer, 0);
    }

    void cleanup() { window_.reset(); }

    void pictureIsThreeDevicePixelsPerPoint()
    {
        const QImage image = app::PostPicture(*window_);
        QCOMPARE(image.size(), kPictureSize);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.devicePixelRatio(), 3.0);
        // The separator is one point high: three device rows of its grey, white above and below.
        const QRect line = window_->control(kSeparator)->geometry();
        // Ten points in from the line's left end, clear of its corner, and turned into device
        // pixels.
        const int x = (line.left() + 10) * 3;
        for (int y = line.top() * 3; y < line.top() * 3 + 3; ++y)
            QCOMPARE(image.pixel(x, y), qRgb(0xD5, 0xD5, 0xD5));
        QCOMPARE(image.pixel(x, line.top() * 3 - 1), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(x, line.top() * 3 + 3), qRgb(255, 255, 255));
        // Only when this variable names a folder is the picture written there, to be looked at by
        // eye; no check depends on it.
        if (qEnvironmentVariableIsSet("VARO_PICTURE_DUMP"))
            image.save(qEnvironmentVariable("VARO_PICTURE_DUMP") + QStringLiteral("/default-3x.png"));
    }

    void reducedPictureMatchesTheExport_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("grain");
        QTest::newRow("default post") << false << false;
        QTest::newRow("long texts, scrolled box, replaced photos") << true << false;
        QTest::newRow("grainy photographs") << true << true;
    }

    // Takes the same window once at one pixel a point and once at three, averages each 3 x 3 block
    // of the large picture and expects nearly the small one. Anything drawn in another place or
    // left out of one of the two raises the difference.
    void reducedPictureMatchesTheExport()
    {
        QFETCH(bool, changed);
        QFETCH(bool, grain);
        if (changed) {
            QImage photo(1600, 1000, QImage::Format_RGB32);
            // A fixed start value makes the noise, and with it the result, the same in every run.
            // The unsigned arithmetic wraps around on purpose.
            std::uint32_t noise = 12345;
            for (int y = 0; y < photo.height(); ++y)
                for (int x = 0; x < photo.width(); ++x) {
                    noise = noise * 1664525u + 1013904223u;
                    // The top five bits give 0 to 31, so n runs from -16 to 15; without grain it
                    // is 0.
                    const int n = grain ? int(noise >> 27) - 16 : 0;
                    // Red and green are gradients that reach the ends of the range, so they are
                    // clamped. Blue alternates in squares of 40 pixels and stays between 24 and
                    // 227 even with the noise, so it needs no clamp.
                    photo.setPixel(x, y, qRgb(std::clamp(x * 255 / 1600 + n, 0, 255), std::clamp(y * 255 / 1000 - n, 0, 255),
                                              (x / 40 + y / 40) % 2 ? 220 + n / 2 : 40 + n));
                }
            setPictureFile(kMainPicture, fixture(QStringLiteral("photo.jpg"), photo, "JPG"));
            // Upside down and as a PNG, so that the two boxes show different pictures and exercise
            // both decoders.
            setPictureFile(kCover, fixture(QStringLiteral("cover.png"), photo.mirrored(), "PNG"));
            window_->setText(kNickname, QStringLiteral("A nickname far too long for the cover 😀"));
            window_->setText(kPostText,
                             QStringLiteral("第一行很长的文字，一直写到换行为止，然后还有更多的字。\r\n第二行\r\n第三行\r\n第四行"));
            auto* post = qobject_cast<QPlainTextEdit*>(window_->editBox(kPostText)->editor());
            // A scrolled box has to appear scrolled in both outputs, not from its first line.
            post->verticalScrollBar()->setValue(post->verticalScrollBar()->maximum());
            window_->setText(kThirdComment, QStringLiteral("路人甲：a comment much longer than its line 🎉🎉"));
            // Delivers what the changes above have queued, so that both pictures are taken from a
            // settled window.
            QCoreApplication::sendPostedEvents();
        }
        const QImage once = bmpExport(*window_);
        const QImage picture = app::PostPicture(*window_);
        if (qEnvironmentVariableIsSet("VARO_PICTURE_DUMP"))
            picture.save(qEnvironmentVariable("VARO_PICTURE_DUMP") + QStringLiteral("/%1-3x.png").arg(grain ? "grain" : changed ? "changed" : "default"));
        // The file Ctrl+S writes is no larger than libpng makes it at its defaults.
        const picture::PngResult png = app::PictureFileBytes(picture);
        QVERIFY(png.reason.empty());
        const qsizetype reference = libpngDefaultSize(picture);
        QVERIFY2(qsizetype(png.bytes.size()) <= reference,
                 qPrintable(QStringLiteral("%1 > %2").arg(png.bytes.size()).arg(reference)));
        const QImage reduced = areaAverage(picture, 3);
        // Checked before the pixels, because the comparison reads both images over the size of the
        // first.
        QCOMPARE(reduced.size(), once.size());
        const double difference = meanDifference(reduced, once);
        qInfo() << "mean difference" << difference;
        // Antialiasing at a finer grid, and pictures resampled from their sources: a few levels, no more.
        QVERIFY2(difference < 4.0, qPrintable(QString::number(difference)));
    }

    void finePhotoDetailIsKeptAtThreeTimes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        // A PNG is decoded whole; a large JPEG is decoded at a reduced DCT scale for the screen and again for 3×.
        QTest::newRow("PNG checkerboard, 1200 wide") << QStringLiteral("PNG") << QSize(1200, 908);
        // At 3/8 this picture is 912 x 690, exactly three times the box's 304 x 230; at 1/8 it is
        // the box's own size. The two uses therefore need different decodes.
        QTest::newRow("JPEG stripes, 2432 wide") << QStringLiteral("JPG") << QSize(2432, 1840);
    }

    // Draws a pattern so fine that it is lost at the window's own resolution, and measures how
    // much of it the large picture keeps compared with the small one blown up.
    void finePhotoDetailIsKeptAtThreeTimes()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QImage fine(size, QImage::Format_RGB32);
        const bool jpeg = format == QStringLiteral("JPG");
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Eight-pixel stripes survive a 3/8 DCT scale as three-pixel ones, and vanish at 1/8.
                const bool dark = jpeg ? (x / 4) % 2 : (x + y) % 2;
                // The JPEG gets bars four pixels wide in each shade and the PNG alternates single
                // pixels, the finest pattern there is.
                fine.setPixel(x, y, dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
        setPictureFile(kMainPicture,
                       fixture(QStringLiteral("fine.") + format.toLower(), fine, format.toLatin1().constData(), 100));
        const QRect box = window_->control(kMainPicture)->geometry();
        // The box in device pixels, drawn in by six on each side so that its edges, which are
        // sharp in any case, do not count as detail.
        const QRect inside(box.topLeft() * 3 + QPoint(6, 6), box.size() * 3 - QSize(12, 12));

        const QImage picture = app::PostPicture(*window_);
        // What a user would get by enlarging the ordinary export; the picture has to beat this.
        const QImage enlarged = bmpExport(*window_).scaled(kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double sharp = detail(picture, inside);
        const double blurred = detail(enlarged, inside);
        qInfo() << "detail at 3x" << sharp << "enlarged 1x" << blurred;
        // Both conditions are needed: the ratio alone would pass for two nearly flat images, and
        // the absolute value alone would not show that three times the pixels bring anything.
        QVERIFY2(sharp > 20 && sharp > 4 * blurred, qPrintable(QStringLiteral("%1 vs %2").arg(sharp).arg(blurred)));
        // The box keeps its screen pixels: nothing decoded for the picture stays behind.
        const auto* mainBox = window_->pictureBox(kMainPicture);
        // The limit is 1200 for the PNG, which has no smaller decode, and 608 for the JPEG. The
        // 912-pixel decode made for the large picture would exceed the latter if the box had kept
        // it.
        QVERIFY(mainBox->picture()->width <= std::max(304, size.width() == 1200 ? 1200 : 304 * 2));
    }

    void pictureShowsTheGifFrameTheWindowShows()
    {
        // Two 1 x 1 frames, red then blue, a second each, looping.
        static const unsigned char gif[] = {
            'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF,
            0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
            0x21, 0xF9, 4, 0, 100, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
            0x21, 0xF9, 4, 0, 100, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,
            0x3B};
        // Given as bytes, with no file in between; the frame count below confirms that the data is
        // read as an animation.
        window_->setPicture(kMainPicture, picture::PictureBytes(std::begin(gif), std::end(gif)));
        QCOMPARE(window_->pictureBox(kMainPicture)->picture()->frames.size(), 2u);
        QWidget* box = window_->control(kMainPicture);
        const QPoint centre = box->geometry().center() * 3;
        // Blue is the second frame and red follows only when the loop starts again, so this order
        // proves that the animation runs on and that the picture goes with it.
        for (const QRgb colour : {qRgb(0, 0, 255), qRgb(255, 0, 0)}) {
            // Waits for the box itself to show the colour. A frame lasts a second, which leaves
            // time to take the picture before the next one.
            QTRY_COMPARE(box->grab().toImage().pixel(box->width() / 2, box->height() / 2), colour);
            QCOMPARE(app::PostPicture(*window_).pixel(centre), colour);
        }
    }

    void labelsOverTheCoverStayTransparent()
    {
        // The nickname drawn over the cover changes only the pixels of its glyphs.
        const QRect label = window_->control(kCoverNickname)->geometry();
        const QRect area(label.topLeft() * 3, label.size() * 3);
        // The picture with an empty label shows the bare cover and serves as the reference.
        window_->setText(kCoverNickname, QString());
        const QImage bare = app::PostPicture(*window_);
        window_->setText(kCoverNickname, QStringLiteral("Varo"));
        const QImage named = app::PostPicture(*window_);
        int changed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                changed += bare.pixel(x, y) != named.pixel(x, y);
        // Some pixels must change or no text was drawn, but fewer than a third of the label's
        // area; a filled background behind the text would change far more.
        QVERIFY2(changed > 0 && changed < area.width() * area.height() / 3, qPrintable(QString::number(changed)));
        QCOMPARE(named.pixel(area.topLeft()), bare.pixel(area.topLeft()));
        QCOMPARE(named.pixel(area.bottomLeft()), bare.pixel(area.bottomLeft()));
    }

    void copyShortcutPutsTheOpaquePictureOnTheClipboard()
    {
        // Text is put there first to prove that the shortcut replaces the clipboard's whole
        // content and leaves no older format beside the image.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        QTest::keyClick(window_.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasImage());
        QVERIFY(!data->hasText());
        const QImage image = QGuiApplication::clipboard()->image();
        QCOMPARE(image.size(), kPictureSize);
        QVERIFY(!image.hasAlphaChannel());
        // Converted because the clipboard may hand the image back in another format; after that
        // the pixels must match exactly.
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), postPixels(*window_));
    }

    void saveShortcutOpensTheSaveDialogAndWritesAPng()
    {
        answer_ = dir_.filePath(QStringLiteral("saved.png"));
        saveThroughTheShortcut();
        QCOMPARE(openings_, 1);
        QCOMPARE(seen_.kind, DialogKind::Save);
        QCOMPARE(seen_.initialDirectory, DesktopFolderPath());
        QVERIFY(!seen_.title.isEmpty());
        QCOMPARE(seen_.defaultExtension, QStringLiteral("png"));
        // One filter only, so that the user cannot choose a format the program does not write.
        QCOMPARE(DialogFilters(seen_.filter).size(), 1);
        QVERIFY(seen_.filter.endsWith(QStringLiteral("|*.png")));
        const QRegularExpression proposed(QStringLiteral("^朋友圈_\\d{8}_\\d{4}\\.png$"));
        QVERIFY2(proposed.match(seen_.fileName).hasMatch(), qPrintable(seen_.fileName));

        QImage saved(answer_, "PNG");
        QCOMPARE(saved.size(), kPictureSize);
        QCOMPARE(saved.format(), QImage::Format_RGB32);  // 8-bit RGB, no alpha
        // PNG loses nothing, so the file read back must equal the picture pixel for pixel.
        QCOMPARE(saved, postPixels(*window_));
        // The open dialog that follows has its own settings again.
        answer_.clear();
        // The dialog is shared, so the save's title and extension have to be gone when it opens
        // for a file next.
        ShowOpenDialog(*window_);
        QCOMPARE(openings_, 2);
        QCOMPARE(seen_.kind, DialogKind::Open);
        QVERIFY(seen_.title.isEmpty());
        QVERIFY(seen_.defaultExtension.isEmpty());
    }

    void cancelledSaveWritesNothing()
    {
        // Compared with the list from before, not with an empty one, because earlier tests leave
        // files in this folder.
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
        answer_.clear();
        saveThroughTheShortcut();
        QCOMPARE(openings_, 1);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
    }

    void proposedNameHoldsTheLocalDateAndMinute()
    {
        // The 59 seconds are cut off, not rounded up to 0946.
        QCOMPARE(app::ProposedPictureName(QDateTime(QDate(2026, 12, 24), QTime(9, 45, 59))),
                 QStringLiteral("朋友圈_20261224_0945.png"));
        // Months, days and minutes are padded to two digits, so 2 January becomes 0102 and the
        // names sort by time.
        QCOMPARE(app::ProposedPictureName(QDateTime(QDate(2027, 1, 2), QTime(23, 5))),
                 QStringLiteral("朋友圈_20270102_2305.png"));
    }

    void shortcutsInAnEditBoxLeaveItsTextCaretAndSelection_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("select");
        QTest::newRow("multi-line, caret") << QString(kPostText) << false;
        QTest::newRow("multi-line, selection") << QString(kPostText) << true;
        QTest::newRow("single-line, caret") << QString(kFirstComment) << false;
        QTest::newRow("single-line, selection") << QString(kFirstComment) << true;
    }

    void shortcutsInAnEditBoxLeaveItsTextCaretAndSelection()
    {
        QFETCH(QString, box);
        QFETCH(bool, select);
        QWidget* editor = window_->editBox(box)->editor();
        // A key shortcut and the caret both depend on the editor really having the focus, which
        // arrives through the event loop.
        window_->activateWindow();
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        // Puts the caret two characters before the end of the line, so that a shortcut which moved
        // it to either end would show.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClick(editor, Qt::Key_Left);
        QVERIFY(stateOf(editor).position > 0);
        // Extends the selection by two characters to the left, which puts the caret before the
        // anchor; a selection rebuilt the other way round would not compare equal.
        if (select) {
            QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
            QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
        }
        const EditorState before = stateOf(editor);
        // Taken with the editor focused, for comparison with what the copy puts on the clipboard.
        const QImage plain = postPixels(*window_);

        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(stateOf(editor), before);
        QCOMPARE(QGuiApplication::clipboard()->image().size(), kPictureSize);
        // Neither caret nor selection is in the picture.
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), plain);

        answer_ = dir_.filePath(QStringLiteral("from-box.png"));
        saveThroughTheShortcut(editor);
        QCOMPARE(openings_, 1);
        QCOMPARE(stateOf(editor), before);
        QCOMPARE(QImage(answer_, "PNG").size(), kPictureSize);
        QVERIFY(editor->hasFocus());

        // The boxes' own keys still work: Ctrl+C copies the selection, Ctrl+V pastes it, Ctrl+Z undoes.
        if (select) {
            QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
            // The selection begins at the smaller of caret and anchor, and it is two characters
            // long.
            const QString selected = before.text.mid(std::min(before.position, before.anchor), 2);
            QCOMPARE(QGuiApplication::clipboard()->text(), selected);
            // Moves to the end of the line and drops the selection, so that the paste adds text
            // instead of replacing the selected characters.
            QTest::keyClick(editor, Qt::Key_End);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(window_->text(box), before.text + selected);
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(window_->text(box), before.text);
        }
        // Tab still does nothing and Esc still closes.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(window_->text(box), before.text);
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!window_->isVisible());
    }

    void realSaveDialogReturnsTheFocusWithTextCaretAndSelectionIntact_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("multi-line") << QString(kPostText);
        QTest::newRow("single-line") << QString(kFirstComment);
    }

    void realSaveDialogReturnsTheFocusWithTextCaretAndSelectionIntact()
    {
        QFETCH(QString, box);
        // Puts the real dialog back in place of the one init() installed, because the focus moves
        // only when a window really opens.
        window_->dialog(kOpenDialog)->runner = RunFileDialog;
        QWidget* editor = window_->editBox(box)->editor();
        window_->activateWindow();
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
        const EditorState before = stateOf(editor);
        QVERIFY(before.position != before.anchor);

        // The row's name is part of the path, so the second row does not meet the first one's file
        // and the question about replacing it. The path has no extension; the dialog is expected
        // to add .png.
        const QString path = dir_.filePath(QStringLiteral("through-the-dialog-") + QString::fromLatin1(QTest::currentDataTag()));
        QString proposed;
        // Works the dialog from within its own event loop, so it is scheduled before the key that
        // opens it. Until the dialog is visible it schedules itself again every 20 ms. It refers
        // to local variables, which is fine because the save below does not return before the
        // dialog is closed.
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                QTimer::singleShot(20, answer);
                return;
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            proposed = name->text();
            // Set rather than typed: a typed path opens the completer, which would take the Return.
            name->setText(path);
            // Called by name because accept() is not public in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
            // If the dialog did not take the name, it is closed anyway, so the test fails on the
            // file check instead of waiting for ever.
            if (dialog->isVisible())
                dialog->reject();
        };
        QTimer::singleShot(0, answer);
        saveThroughTheShortcut(editor);
        QVERIFY2(proposed.startsWith(QStringLiteral("朋友圈_")), qPrintable(proposed));
        QCOMPARE(QImage(path + QStringLiteral(".png"), "PNG").size(), kPictureSize);
        // The window system gives the focus back with a delay, hence the wait.
        QTRY_VERIFY(editor->hasFocus());
        QCOMPARE(stateOf(editor), before);
    }

    // The built-in photographs have a drawing at three times their pixels, which the 3x picture shows rather than the
    // window's pixels enlarged; whatever the box's fit.
    void builtInPhotographsAreDrawnFromTheirFinerDrawing_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QRect>("part");  // of the box, in points: what no other control covers
        QTest::addColumn<int>("fit");
        QTest::newRow("cover") << QString(kCover) << QRect(0, 0, 250, 120) << int(DisplayMode::Stretch);
        QTest::newRow("main picture") << QString(kMainPicture) << QRect(0, 0, 304, 230) << int(DisplayMode::Stretch);
        QTest::newRow("main picture cropped")
            << QString(kMainPicture) << QRect(0, 0, 304, 230) << int(DisplayMode::Crop);
        QTest::newRow("avatar") << QString(kPostAvatar) << QRect(0, 0, 64, 64) << int(DisplayMode::Stretch);
    }

    void builtInPhotographsAreDrawnFromTheirFinerDrawing()
    {
        QFETCH(QString, box);
        QFETCH(QRect, part);
        QFETCH(int, fit);
        PictureBox* picture = window_->pictureBox(box);
        picture->setMode(DisplayMode(fit));
        // The finer drawing is found by the bytes of the picture in the box, so this also checks
        // that the box still holds a built-in picture.
        const picture::PictureBytes* finer = post::FinerArtwork(picture->pictureBytes());
        QVERIFY(finer);
        const QImage image = app::PostPicture(*window_);
        const QSize device = picture->size() * 3;
        // The expected image is made with the fit, background, crop and device size of the box, so
        // it can be compared exactly and needs no tolerance.
        const picture::DecodeResult decoded = picture::DecodePicture(*finer, post::DecodeHintFor(picture->mode(), device));
        QVERIFY(decoded);
        const QImage expected = post::ScaledFrame(*decoded.picture, 0, picture->mode(), picture->background(),
                                                  picture->size(), device, 3, Qt::SmoothTransformation, picture->crop())
                                    .convertToFormat(QImage::Format_RGB32);
        // The box's place in the whole picture. The expected image starts at the box's own corner,
        // so only the part cut from the large picture is shifted by it.
        const QPoint corner = picture->mapTo(window_.get(), QPoint(0, 0)) * 3;
        const QRect shown(part.topLeft() * 3, part.size() * 3);
        QCOMPARE(image.copy(shown.translated(corner)), expected.copy(shown));
    }

    // The writer's threads and the 10 MiB picture must not leave memory behind: a user saves many times.
    void savesLeaveNoMemoryResident()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer keeps freed memory in quarantine");
#endif
        // Has to come before the first measurement: memory the allocator keeps for later use would
        // otherwise count as resident.
        app::ReturnLargeBlocksWhenFreed();
        // The resident size in KiB as the kernel reports it, or -1 when it cannot be read; the
        // check on the first value turns that into a failure.
        const auto resident = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return -1L;
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(status.readAll());
            return m.hasMatch() ? m.captured(1).toLong() : -1L;
        };
        const QString path = dir_.filePath(QStringLiteral("again.png"));
        // Does the work of a save without the dialog: draw, encode, write. The picture and the
        // bytes are both gone when it returns.
        const auto save = [&] {
            const picture::PngResult png = app::PictureFileBytes(app::PostPicture(*window_));
            QVERIFY(png.reason.empty());
            QCOMPARE(app::WritePictureFile(path, png.bytes), QString());
        };
        // Measured before the first save, so even what a single save leaves behind is counted.
        const long before = resident();
        QVERIFY(before > 0);
        for (int i = 1; i <= 5; ++i) {
            save();
            const long after = resident();
            // The limit of 4 MiB is for all saves so far together. One picture takes 1176 x 2124 x
            // 4 bytes, about 9.5 MiB, so a single one kept would already exceed it.
            QVERIFY2(after - before <= 4 * 1024, qPrintable(QStringLiteral("save %1: %2 KiB resident, %3 KiB before")
                                                               .arg(i).arg(after).arg(before)));
        }
    }

    // The relative paths are placed in the test's folder later, and the absolute ones are used as
    // they are. An error of 0 means that a reason must be given but its text is not fixed. The
    // process number makes the absent folder's name one that nothing else is likely to have
    // created.
    void failedSaveSaysWhichFileAndWhyAndChangesNothingElse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("disk");  // none of the test's own, or a tiny one with so much space left (bytes)
        QTest::addColumn<int>("error");
        QTest::newRow("folder gone") << QStringLiteral("/gone-%1/post.png").arg(QCoreApplication::applicationPid())
                                     << kNoDisk << ENOENT;
        // Root passes every permission check, but not a file system that holds no ordinary files.
        QTest::newRow("pseudo file system") << QStringLiteral("/proc/post.png") << kNoDisk << 0;
        QTest::newRow("disk smaller than the picture") << QStringLiteral("small/post.png") << kEmptyDisk << ENOSPC;
        QTest::newRow("full disk") << QStringLiteral("full/post.png") << 0 << ENOSPC;
    }

    void failedSaveSaysWhichFileAndWhyAndChangesNothingElse()
    {
        QFETCH(QString, path);
        QFETCH(int, disk);
        QFETCH(int, error);
        std::unique_ptr<TinyFileSystem> tiny;
        if (disk != kNoDisk) {
            // The folder of the picture becomes the mount point, so the file itself is the first
            // thing to need space there.
            path = dir_.filePath(path);
            tiny = std::make_unique<TinyFileSystem>(QFileInfo(path).path());
            if (!tiny->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a scratch file system: ") + tiny->reason()));
            // Without filling, the disk is empty but smaller than the picture, so the write starts
            // well and fails part of the way through.
            if (disk != kEmptyDisk)
                QVERIFY(tiny->fill(disk));
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        const QImage before = app::PostPicture(*window_);
        const QString text = window_->text(kPostText);
        answer_ = path;
        ModalAnswer message;
        // Armed first, because the failure message keeps the shortcut from returning until it is
        // answered.
        message.arm(QMessageBox::Ok);
        saveThroughTheShortcut();
        QVERIFY(message.seen);
        QVERIFY2(message.text.contains(path), qPrintable(message.text));
        // The reason is the system's, after the name.
        QVERIFY2(message.text.size() > path.size() + 40, qPrintable(message.text));
        // The message must end with the system's own words for this error, which shows that the
        // error number survived the clean-up after the failed write.
        if (error)
            QVERIFY2(message.text.endsWith(qt_error_string(error)), qPrintable(message.text));
        QVERIFY2(!message.text.contains(QStringLiteral("Unknown error")), qPrintable(message.text));
        QVERIFY(!QFileInfo::exists(path));
        // The wildcard also catches a temporary file named after the target.
        QCOMPARE(QFileInfo(path).dir().entryList({QStringLiteral("post.png*")}), QStringList());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("earlier text"));
        QCOMPARE(window_->text(kPostText), text);
        // A failed save must leave the window looking as before, down to the pixel.
        QCOMPARE(app::PostPicture(*window_), before);
    }

    void writingOntoAFullDiskSaysSoAndLeavesNothing_data()
    {
        // The space left is given in whole pages of 4096 bytes, the unit in which this file system
        // hands out space.
        QTest::addColumn<int>("spaceLeft");
        QTest::addColumn<int>("size");
        QTest::newRow("larger than the whole disk") << kEmptyDisk << 1'000'000;
        // Small enough to sit in a write buffer until the end.
        QTest::newRow("a few bytes onto a full disk") << 0 << 3;
        // The first page fits and the last 100 bytes do not, so the error comes after part of the
        // data has been stored.
        QTest::newRow("a little more than the page left") << 4096 << 4096 + 100;
        QTest::newRow("far more than the pages left") << 3 * 4096 << 100'000;
    }

    void writingOntoAFullDiskSaysSoAndLeavesNothing()
    {
        QFETCH(int, spaceLeft);
        QFETCH(int, size);
        const QString folder = dir_.filePath(QStringLiteral("tiny"));
        TinyFileSystem disk(folder);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a scratch file system: ") + disk.reason()));
        if (spaceLeft != kEmptyDisk)
            QVERIFY(disk.fill(spaceLeft));
        // Taken after filling, so it contains the filler file; afterwards the list must be the
        // same, with neither the target nor a temporary file in it.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        const picture::PictureBytes bytes(static_cast<std::size_t>(size), 0x5a);
        // The function returns the reason as text, and an empty string when the file was written.
        QCOMPARE(app::WritePictureFile(folder + QStringLiteral("/post.png"), bytes), qt_error_string(ENOSPC));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    }

    void writingReplacesAnExistingFileWhole()
    {
        const QString path = dir_.filePath(QStringLiteral("again.png"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Far longer than the three bytes written over it: any rest of the old content would show
        // in the file's size.
        old.write(QByteArray(5'000'000, 'x'));
        old.close();
        QCOMPARE(app::WritePictureFile(path, {1, 2, 3}), QString());
        QCOMPARE(QFileInfo(path).size(), 3);
        QVERIFY(!app::WritePictureFile(dir_.filePath(QStringLiteral("no/such/folder.png")), {1}).isEmpty());
    }

    // Up to the longest name a file system takes (255 bytes), where the usual temporary name beside it is too long.
    void writingReplacesAFileOfAnyNameLength_data()
    {
        QTest::addColumn<QString>("name");
        // Four bytes go to the extension: for 255 the name is 251 letters and .png. The lengths on
        // both sides of 250 try the point where a longer temporary name stops fitting.
        for (const int bytes : {200, 248, 249, 250, 254, 255})
            QTest::addRow("%d bytes", bytes) << QString(bytes - 4, QLatin1Char('p')) + QStringLiteral(".png");
        // The limit counts bytes, not characters: this one takes three bytes in UTF-8, so 83 of
        // them and the extension make 253 bytes, and 82 make 250.
        QTest::newRow("83 Chinese characters") << QString(83, QChar(0x670B)) + QStringLiteral(".png");
        QTest::newRow("82 Chinese characters") << QString(82, QChar(0x670B)) + QStringLiteral(".png");
    }

    void writingReplacesAFileOfAnyNameLength()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100'000, 'x'));
        old.close();
        // Permissions that a new file would not normally get, so it shows whether the replacement
        // took them over from the old file.
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        // Read back from the disk, so that the comparison is with what the file system really
        // stored.
        const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
        QCOMPARE(app::WritePictureFile(path, {1, 2, 3}), QString());
        QFile now(path);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), QByteArray("\x01\x02\x03"));
        QCOMPARE(QFileInfo(path).permissions(), permissions);
        // The folder belongs to this row alone, so the list must hold the target and no temporary
        // file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // A post file goes through the same rules, though it is written as it is built rather than from its bytes.
    void aPostFileIsWrittenWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("disk");  // none of the test's own, or a tiny one with so much space left (bytes)
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("error");
        QTest::newRow("a new file") << QStringLiteral("post.varopost") << kNoDisk << false << 0;
        QTest::newRow("over an older file") << QStringLiteral("post.varopost") << kNoDisk << true << 0;
        // 246 letters and the nine characters of .varopost make 255 bytes, which leaves no room
        // for a longer temporary name beside the file.
        QTest::newRow("over an older file of a 255-byte name")
            << QString(246, QLatin1Char('p')) + QStringLiteral(".varopost") << kNoDisk << true << 0;
        QTest::newRow("a new file of a 255-byte name")
            << QString(246, QLatin1Char('p')) + QStringLiteral(".varopost") << kNoDisk << false << 0;
        QTest::newRow("the folder gone") << QStringLiteral("gone/post.varopost") << kNoDisk << false << ENOENT;
        QTest::newRow("a disk smaller than the post") << QStringLiteral("post.varopost") << kEmptyDisk << false
                                                      << ENOSPC;
        QTest::newRow("a full disk") << QStringLiteral("post.varopost") << 0 << false << ENOSPC;
        QTest::newRow("a full disk, over an older file") << QStringLiteral("post.varopost") << 0 << true << ENOSPC;
    }

    void aPostFileIsWrittenWholeOrNotAtAll()
    {
        QFETCH(QString, name);
        QFETCH(int, disk);
        QFETCH(bool, existing);
        QFETCH(int, error);
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("posts"));
        QVERIFY(QDir().mkpath(folder));
        // Declared after the folder, so it is destroyed before it: the disk is unmounted first and
        // the folder can then be removed.
        std::unique_ptr<TinyFileSystem> tiny;
        if (disk != kNoDisk) {
            tiny = std::make_unique<TinyFileSystem>(folder);
            if (!tiny->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a scratch file system: ") + tiny->reason()));
        }
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray older("an older post");
        // The older post is written while there is still space, and the disk is filled up
        // afterwards.
        if (existing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(older);
        }
        // Both markers are negative and must not reach fill() as a number of bytes.
        if (disk != kNoDisk && disk != kEmptyDisk)
            QVERIFY(tiny->fill(disk));
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        // Larger than the tiny disk, so that it fills up in the middle of a picture.
        post::PostDocument document;
        document.texts[kPostText] = QStringLiteral("九张照片");
        // Three pictures of 100,000, 100,001 and 100,002 bytes come to 300,003, against 204,800 on
        // the tiny disk. Each has its own length and byte value, so pictures that were swapped or
        // cut short would not compare equal when read back.
        for (int i = 0; i < 3; ++i) {
            auto bytes = std::make_shared<picture::PictureBytes>(100'000 + i, std::uint8_t(0x40 + i));
            document.mainPictures.push_back({post::Asset::None, std::move(bytes), DisplayMode::Crop, {0.5, 0.5}});
        }
        const QString failure = app::WritePostFile(path, document);
        // On failure the folder must look as before, and an older post must still have its old
        // content, not merely its name.
        if (error) {
            QCOMPARE(failure, qt_error_string(error));
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
            if (existing) {
                QFile old(path);
                QVERIFY(old.open(QIODevice::ReadOnly));
                QCOMPARE(old.readAll(), older);
            }
            return;
        }
        QCOMPARE(failure, QString());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        const app::ReadPost read = app::ReadPostFile(path);
        QCOMPARE(read.failure, QString());
        // Reading the file back and comparing the documents covers the text as well as the
        // pictures with their fits and crops.
        QVERIFY(read.document == document);
    }

    void saveDialogAppendsPngAndConfirmsReplacingTheLongerName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("exists");
        // The extension is added unless the name already ends in it, in either case. Another
        // extension is kept and added to, so post.jpg becomes post.jpg.png.
        QTest::newRow("no extension") << "post" << "post.png" << false;
        QTest::newRow("another extension") << "post.jpg" << "post.jpg.png" << false;
        QTest::newRow("already .png") << "post.png" << "post.png" << false;
        QTest::newRow("upper-case .PNG") << "post.PNG" << "post.PNG" << false;
        QTest::newRow("appended name exists") << "kept" << "kept.png" << true;
    }

    void saveDialogAppendsPngAndConfirmsReplacingTheLongerName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(bool, exists);
        QTemporaryDir folder;
        if (exists) {
            QFile file(folder.filePath(chosen));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        DialogSettings settings;
        settings.kind = DialogKind::Save;
        settings.initialDirectory = folder.path();
        settings.filter = QStringLiteral("PNG|*.png");
        settings.defaultExtension = QStringLiteral("png");
        // Both answers are tried with an existing file: after No the dialog has to stay open,
        // after Yes it has to accept. Rows without such a file leave the loop after the first
        // round.
        for (const QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::Yes}) {
            const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(window_.get(), settings);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setFocus();
            QTest::keyClicks(name, typed);
            ModalAnswer question;
            // Armed before Return is pressed, because the question blocks that key press until it
            // is answered.
            if (exists)
                question.arm(reply);
            QTest::keyClick(name, Qt::Key_Return);
            // Where no question is expected this passes at once.
            QTRY_VERIFY(!exists || question.seen);
            if (exists && reply == QMessageBox::No) {
                // The question has to name the file with its extension, since that is the one that
                // would be replaced, not the shorter name that was typed.
                QVERIFY2(question.text.contains(chosen), qPrintable(question.text));
                QVERIFY(dialog->isVisible());
                continue;
            }
            QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
            // The dialog itself returns the longer name, so callers need not add the extension.
            QCOMPARE(dialog->selectedFiles(), QStringList{folder.filePath(chosen)});
            break;
        }
    }

    void typedNameWinsOverAFolderSelectedOnTheWay_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("pickedInTheList");
        QTest::newRow("save, the shown folder left selected") << int(DialogKind::Save) << false;
        QTest::newRow("open, the shown folder left selected") << int(DialogKind::Open) << false;
        QTest::newRow("save, a folder picked in the list") << int(DialogKind::Save) << true;
        QTest::newRow("open, a folder picked in the list") << int(DialogKind::Open) << true;
    }

    // Qt's dialog selects each folder a typed path names on its way, and a late re-sort of its folder model can
    // leave one of them selected (seen under load: the shown folder itself). The typed name must still be the
    // choice; a folder the user picked in the list must still be gone into.
    void typedNameWinsOverAFolderSelectedOnTheWay()
    {
        QFETCH(int, kind);
        QFETCH(bool, pickedInTheList);
        QTemporaryDir folder;
        const QString chosen = folder.filePath(QStringLiteral("other.png"));
        // Opening accepts only a file that exists; for saving the name stays free, so no question
        // about replacing it comes up.
        if (DialogKind(kind) == DialogKind::Open) {
            QFile file(chosen);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString inner = folder.filePath(QStringLiteral("inner"));
        QVERIFY(QDir().mkdir(inner));
        DialogSettings settings;
        settings.kind = DialogKind(kind);
        settings.initialDirectory = folder.path();
        settings.filter = QStringLiteral("PNG|*.png");
        settings.defaultExtension = QStringLiteral("png");
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(window_.get(), settings);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(name && list);
        // The list may show the file system model directly or through a proxy, so both are handled
        // here and in viewIndex.
        const auto* shown = qobject_cast<const QAbstractProxyModel*>(list->model());
        const auto* files = qobject_cast<const QFileSystemModel*>(shown ? shown->sourceModel() : list->model());
        QVERIFY(files);
        const auto viewIndex = [&](const QString& path) {
            const QModelIndex index = files->index(path);
            return shown ? shown->mapFromSource(index) : index;
        };
        // The model reads the folder in the background, and the inner folder can be selected only
        // once it is listed.
        QTRY_VERIFY(viewIndex(inner).isValid());
        name->setFocus();
        name->clear();
        // Typed before anything is selected, because the typing changes the selection by itself.
        QTest::keyClicks(name, chosen);
        if (pickedInTheList) {
            // Leaves the inner folder as the only selection, as a click by the user does.
            list->selectionModel()->select(viewIndex(inner), QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
            auto* button = dialog->findChild<QDialogButtonBox*>()->button(
                DialogKind(kind) == DialogKind::Open ? QDialogButtonBox::Open : QDialogButtonBox::Save);
            QTest::mouseClick(button, Qt::LeftButton);
            // The dialog goes into the folder and stays open; its result is still the one it
            // starts with, so nothing was chosen.
            QTRY_COMPARE(dialog->directory().absolutePath(), inner);
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            return;
        }
        // Adds the shown folder to the selection without clearing it, which recreates on purpose
        // the state described above.
        list->selectionModel()->select(viewIndex(folder.path()), QItemSelectionModel::Select |
                                                                     QItemSelectionModel::Rows);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        // Only the typed file may be returned, without the folder that was selected beside it.
        QCOMPARE(dialog->selectedFiles(), QStringList{chosen});
    }

    void iconStripTellsTheThreeOutputsAndTheTipIsInNoPicture()
    {
        QWidget* strip = window_->control(kIconStrip);
        const QString tip = strip->toolTip();
        QVERIFY(tip.contains(QStringLiteral("Ctrl+S")));
        QVERIFY(tip.contains(QStringLiteral("Ctrl+Shift+C")));
        QVERIFY(tip.contains(QStringLiteral("1176")));
        // Both outputs are taken before the tip appears, to compare with the same two while it is
        // on the screen.
        const QImage once = bmpExport(*window_);
        const QImage picture = app::PostPicture(*window_);
        QToolTip::showText(strip->mapToGlobal(QPoint(20, 9)), tip, strip);
        // The tip has to be really visible, or the comparisons below would prove nothing.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(bmpExport(*window_), once);
        QCOMPARE(app::PostPicture(*window_), picture);
        QToolTip::hideText();
    }

    void theToolsWordsFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tipStart");
        QTest::addColumn<QString>("failure");
        // Each row gives the dialog's title, the start of the tip and a part of the failure
        // message, so three different places that show words are checked.
        QTest::newRow("Simplified Chinese") << "zh_CN" << "保存朋友圈图片" << "双击" << "无法将图片保存为";
        // The one Chinese catalogue serves every Chinese locale rather than leaving them in English.
        QTest::newRow("Traditional Chinese") << "zh_TW" << "保存朋友圈图片" << "双击" << "无法将图片保存为";
        QTest::newRow("Singapore Chinese") << "zh_SG" << "保存朋友圈图片" << "双击" << "无法将图片保存为";
        QTest::newRow("English") << "en_US" << "Save the post as a picture" << "Double-click" << "could not be saved";
    }

    void theToolsWordsFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, title);
        QFETCH(QString, tipStart);
        QFETCH(QString, failure);
        // The translations go in before the window is built again, because the window set up by
        // the test framework for this row was made without them.
        app::InstallTranslations(*qApp, QLocale(locale));
        init();
        QVERIFY(window_->control(kIconStrip)->toolTip().startsWith(tipStart));
        // A folder that does not exist makes the save fail, which brings up the message whose
        // words are checked; the dialog's title is recorded on the way.
        answer_ = QStringLiteral("/gone-%1/post.png").arg(QCoreApplication::applicationPid());
        ModalAnswer message;
        message.arm(QMessageBox::Ok);
        saveThroughTheShortcut();
        QCOMPARE(seen_.title, title);
        QVERIFY2(message.text.contains(failure), qPrintable(message.text));
        // A deleted translator takes itself out of the application, so the next row starts without
        // this row's language.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>())
            delete translator;
    }
};

// As the class is declared in this source file, the code generated by moc is included below it.
QTEST_MAIN(PostPictureTest)
#include "post_picture_test.moc"

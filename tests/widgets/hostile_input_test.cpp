/*
 * Feeds broken, oversized and unreadable files to the cover picture box and checks that the window
 * stays usable and shows its grey background where nothing decodes. Small builders assemble PNG
 * and BMP bytes by hand, so that one field at a time can be made wrong. The tests share one
 * window, made in initTestCase, whose file dialog answers with answer_. A test writes a file,
 * sends its path through replaceCoverAndCheckTheWindowLives, then looks at the box.
 * cleanupTestCase runs after them and checks that the clock still ticks.
 */
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "common_dialog.h"
#include "control_names.h"
#include "picture_box.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "window_picture.h"

using namespace post;

namespace {

using Bytes = QByteArray;

Bytes encoded(const QImage& image, const char* format)
{
    Bytes out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return out;
}

// Every channel follows its own pattern, so neighbouring pixels differ and the encoded file has
// real content to cut. Pixel (40, 10) gets red 280 & 255 = 24, green 50 and blue (40 ^ 10) * 3 =
// 102.
QImage detailed(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
    return image;
}

// PNG stores its numbers with the highest byte first: 100000 is 0x186A0 and is appended as 00 01
// 86 A0.
void put32be(Bytes& b, quint32 v)
{
    for (int shift : {24, 16, 8, 0})
        b.append(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data, which is why
// both are joined before crc32 runs. With goodCrc false the XOR with a nonzero constant always
// gives a wrong checksum.
void chunk(Bytes& png, const char* type, const Bytes& data, bool goodCrc = true)
{
    put32be(png, static_cast<quint32>(data.size()));
    const Bytes typed = Bytes(type, 4) + data;
    png += typed;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()));
    put32be(png, goodCrc ? static_cast<quint32>(crc) : static_cast<quint32>(crc ^ 0xDEADBEEF));
}

// A PNG with the given header and raw (filtered) scanline data, compressed here.
Bytes png(quint32 w, quint32 h, int depth, int colourType, const Bytes& raw, bool goodCrc = true, Bytes palette = {})
{
    Bytes out("\x89PNG\r\n\x1a\n", 8);
    Bytes ihdr;
    put32be(ihdr, w);
    put32be(ihdr, h);
    // The three zero bytes are the compression, filter and interlace methods, which complete the
    // 13 bytes of IHDR.
    ihdr.append(static_cast<char>(depth)).append(static_cast<char>(colourType)).append(3, '\0');
    chunk(out, "IHDR", ihdr);
    if (!palette.isEmpty())
        chunk(out, "PLTE", palette);
    // compressBound gives room for the worst case; compress2 then overwrites size with the length
    // really used, and the resize below drops the rest of the buffer.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
              static_cast<uLong>(raw.size()), 9);
    z.resize(static_cast<qsizetype>(size));
    chunk(out, "IDAT", z, goodCrc);
    chunk(out, "IEND", {});
    return out;
}

// Builds the 14-byte file header and the 40-byte info header, 54 bytes in all, which is also the
// pixel offset written. The caller appends palette and pixels, and may pass sizes that contradict
// them.
Bytes bmpHeader(qint32 w, qint32 h, quint16 bpp, quint32 compression, quint32 fileSize)
{
    Bytes b("BM", 2);
    // Appends the n lowest bytes of v, lowest first, as BMP wants them: 54 in four bytes is 36 00
    // 00 00.
    auto le = [&](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    le(fileSize, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    // A negative size wraps to its two's complement, so -4 is written as FC FF FF FF and reads
    // back as -4.
    le(static_cast<quint32>(w), 4);
    le(static_cast<quint32>(h), 4);
    le(1, 2);
    le(bpp, 2);
    le(compression, 4);
    b.append(4 * 5, '\0');
    return b;
}

// 1 x 1 two-colour GIF.
const Bytes kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                 "D\x01\x00;",
                 35);

// Starts after the two-byte start marker. An FF followed by 00 is escaped scan data, FF FF is fill
// and D0 to D7 are restart markers, so none of these counts as a place to cut.
QList<int> markerOffsets(const Bytes& jpeg)
{
    QList<int> offsets;
    for (int i = 2; i + 1 < jpeg.size(); ++i) {
        const auto next = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7))
            offsets << i;
    }
    return offsets;
}

}  // namespace

class HostileInputTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<PostWindow> window_;
    QString answer_;
    // Runs after the path is chosen and before the dialog returns; a test sets it to change the
    // file in that gap and clears it afterwards.
    std::function<void()> afterDialog_;

    QString write(const QString& name, const Bytes& bytes)
    {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    // Chooses the path in the dialog for the cover, then checks that the window still works.
    void replaceCoverAndCheckTheWindowLives(const QString& path)
    {
        answer_ = path;
        QTest::mouseDClick(window_->control(kCover), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // Text replaces the picture an earlier call left on the clipboard; otherwise the size
        // check could pass without a new export.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        app::ExportScreenshot(*window_);
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(392, 708));
    }

    // Checks the box's state and what it draws, at two points far apart, so that a picture drawn
    // over one of them is noticed too.
    void expectOnlyBackground()
    {
        PictureBox* box = window_->pictureBox(kCover);
        QVERIFY2(!box->picture(), "a hostile file showed a picture");
        const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.pixel(5, 5), qRgb(0xC0, 0xC0, 0xC0));
        QCOMPARE(shown.pixel(380, 190), qRgb(0xC0, 0xC0, 0xC0));
    }

private slots:
    void initTestCase()
    {
        window_ = std::make_unique<PostWindow>(app::RuntimeHandlers());
        window_->dialog(kOpenDialog)->runner = [this](QWidget*, DialogSettings& settings) {
            settings.fileName = answer_;
            if (afterDialog_)
                afterDialog_();
            return true;
        };
        window_->start();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase()
    {
        // The clock kept ticking through every bad file.
        window_->setText(kClockText, QStringLiteral("x"));
        // The placeholder text has to be overwritten by the clock within two seconds, which needs
        // the event loop and its timer still running.
        QTRY_VERIFY_WITH_TIMEOUT(window_->text(kClockText) != QStringLiteral("x"), 2000);
        // The dialog's runner uses answer_ and afterDialog_, which are declared after window_ and
        // so would be destroyed before it; the window goes first here.
        window_.reset();
    }

    void badFilesShowOnlyTheBackground_data()
    {
        QTest::addColumn<Bytes>("bytes");
        const Bytes jpeg = encoded(detailed(64, 48), "JPG");
        // One filter byte and the four bytes of a single RGBA pixel.
        const Bytes row4(1 + 4, '\0');

        QTest::newRow("empty") << Bytes();
        QTest::newRow("7 bytes of JPEG") << jpeg.left(7);
        QTest::newRow("text named .jpg") << Bytes("Just some notes, not a picture at all.\n");
        // Ends just before the first quantisation table, so the file is recognisable as JPEG but
        // has nothing to decode with.
        QTest::newRow("JPEG header only") << jpeg.left(jpeg.indexOf("\xFF\xDB"));
        Bytes huffman = jpeg;
        const int dht = huffman.indexOf("\xFF\xC4");
        // The 16 code counts start five bytes into the segment, after marker, length and table id.
        // Each becomes 255, so the table claims 4080 codes where at most 256 are possible.
        for (int i = 0; i < 16; ++i)
            huffman[dht + 5 + i] = '\xFF';
        QTest::newRow("JPEG with corrupt Huffman table") << huffman;
        QTest::newRow("PNG with bad CRC") << png(1, 1, 8, 6, Bytes(1 + 4, '\x7F'), false);
        // The header promises ten thousand million pixels, about 40 GB as RGBA, with five bytes of
        // data behind it.
        QTest::newRow("PNG 100000 x 100000") << png(100000, 100000, 8, 6, row4);
        QTest::newRow("PNG zero width") << png(0, 1, 8, 6, row4);
        // Twenty bytes are the signature, the chunk's length and type, and the width; the height
        // is gone.
        QTest::newRow("PNG truncated header") << png(1, 1, 8, 6, row4).left(20);
        QTest::newRow("BMP negative width") << bmpHeader(-4, 4, 24, 0, 200) + Bytes(200, '\0');
        QTest::newRow("BMP zero size") << bmpHeader(0, 0, 24, 0, 54);
        QTest::newRow("BMP gigantic") << bmpHeader(1 << 30, 1 << 30, 24, 0, 100) + Bytes(100, '\0');
        // At 24 bits a row takes 300 bytes, so 30000 are promised and 10 follow.
        QTest::newRow("BMP pixels beyond the file") << bmpHeader(100, 100, 24, 0, 64) + Bytes(10, '\0');
        QTest::newRow("BMP RLE compressed") << bmpHeader(4, 4, 8, 1, 2000) + Bytes(1024 + 64, '\0');
        QTest::newRow("icon with zero images") << Bytes("\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
        // The single entry claims 65535 bytes at offset 22, which is exactly where the file ends.
        // The explicit length keeps the zero bytes in the literal.
        QTest::newRow("icon pointing past its end") << Bytes("\0\0\1\0\1\0\x20\x20\0\0\1\0\x20\0\xFF\xFF\0\0\x16\0\0\0", 22);
        // The image descriptor starts at offset 19, so the cut falls inside its width.
        QTest::newRow("GIF cut in the image") << kGif.left(25);
        Bytes hugeGif = kGif;
        // Bytes 6 to 9 are the screen's width and height and 24 to 27 the frame's; all four become
        // 65535.
        hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = '\xFF';
        hugeGif[24] = hugeGif[25] = hugeGif[26] = hugeGif[27] = '\xFF';
        QTest::newRow("GIF with a huge screen") << hugeGif;
        QTest::newRow("PCX with a bad header") << (Bytes("\x0A\x05\x01\x08", 4) + Bytes(124, '\xFF'));
        QTest::newRow("PCX with no pixels") << (Bytes("\x0A\x05\x01\x08\0\0\0\0\x10\0\x10\0", 12) + Bytes(116, '\0'));
    }

    void badFilesShowOnlyTheBackground()
    {
        QFETCH(Bytes, bytes);
        replaceCoverAndCheckTheWindowLives(write(QStringLiteral("bad.jpg"), bytes));
        expectOnlyBackground();
    }

    void oddButValidPngsDecode_data()
    {
        QTest::addColumn<Bytes>("bytes");
        // A filter byte and four channels of two bytes each: one opaque red pixel.
        QTest::newRow("16-bit RGBA") << png(1, 1, 16, 6, Bytes("\0\xFF\xFF\0\0\0\0\xFF\xFF", 9));
        QTest::newRow("palette") << png(2, 1, 8, 3, Bytes("\0\0\1", 3), true, Bytes("\xFF\0\0\0\xFF\0", 6));
        // Eight pixels share one byte: 0xAA is 10101010, white and black in turn.
        QTest::newRow("grey 1-bit") << png(8, 1, 1, 0, Bytes("\0\xAA", 2));
    }

    void oddButValidPngsDecode()
    {
        QFETCH(Bytes, bytes);
        replaceCoverAndCheckTheWindowLives(write(QStringLiteral("odd.png"), bytes));
        QVERIFY(window_->pictureBox(kCover)->picture());
    }

    void zlibBombEndsWithoutExhaustingMemory()
    {
        // One pixel whose tiny stream inflates into far more data than the picture needs.
        const Bytes bomb = png(1, 1, 8, 6, Bytes(64 << 20, '\0'));
        // Makes sure the file really is small: 64 MiB of zeros go in, while a 1 x 1 RGBA picture
        // needs 5 bytes. Whether a picture shows is left open.
        QVERIFY(bomb.size() < 200000);
        replaceCoverAndCheckTheWindowLives(write(QStringLiteral("bomb.png"), bomb));
    }

    void jpegCutAtEveryMarkerNeverCrashes()
    {
        const Bytes jpeg = encoded(detailed(320, 240), "JPG");
        const int scan = jpeg.indexOf("\xFF\xDA");
        for (int cut : markerOffsets(jpeg)) {
            replaceCoverAndCheckTheWindowLives(write(QStringLiteral("cut.jpg"), jpeg.left(cut)));
            // Before the scan there is nothing to show; after it, the part decoded so far is shown.
            if (cut <= scan)
                expectOnlyBackground();
        }
        // Half of the scan data is enough for a picture to be shown.
        replaceCoverAndCheckTheWindowLives(write(QStringLiteral("cut.jpg"), jpeg.left(scan + (jpeg.size() - scan) / 2)));
        QVERIFY(window_->pictureBox(kCover)->picture());
    }

    void filesThatCannotBeReadShowOnlyTheBackground()
    {
        replaceCoverAndCheckTheWindowLives(dir_.path());
        expectOnlyBackground();
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
        // a plain open would hang the window.
        const QString fifo = dir_.filePath(QStringLiteral("fifo.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        replaceCoverAndCheckTheWindowLives(fifo);
        expectOnlyBackground();
        // A device that never reaches its end: reading until end of file would not finish.
        replaceCoverAndCheckTheWindowLives(QStringLiteral("/dev/zero"));
        expectOnlyBackground();

        // Deleted between the dialog and the read.
        const QString doomed = write(QStringLiteral("doomed.jpg"), encoded(detailed(32, 32), "JPG"));
        afterDialog_ = [doomed] { QFile::remove(doomed); };
        replaceCoverAndCheckTheWindowLives(doomed);
        afterDialog_ = nullptr;
        expectOnlyBackground();

        // Comes after the other cases, so that root still runs those and skips just the one that
        // depends on permissions.
        if (::geteuid() == 0)
            QSKIP("root reads files whatever their permissions");
        const QString locked = write(QStringLiteral("locked.jpg"), encoded(detailed(32, 32), "JPG"));
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        replaceCoverAndCheckTheWindowLives(locked);
        expectOnlyBackground();
    }
};

QTEST_MAIN(HostileInputTest)
#include "hostile_input_test.moc"

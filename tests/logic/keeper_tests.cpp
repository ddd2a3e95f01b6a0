/*
 * Checks how a picture is kept and handed on: split into pieces for an incremental transfer,
 * written to a file descriptor and read back, and converted to the bytes a requested target
 * expects. Gradient makes the pictures and Saved encodes them with Qt's own writers, whose output
 * is the reference for the conversions. PayloadOf puts a picture through WriteImagePayload into an
 * anonymous file, which the payload tests read back whole or cut short. Because the references
 * come from writer plugins, main creates the application object before any test runs.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QImage>
#include <sys/mman.h>
#include <unistd.h>

#include "image_payload.h"
#include "image_targets.h"
#include "incr_transfer.h"

namespace {

QImage Gradient(QImage::Format format, int w = 37, int h = 11)
{
    // Painted with alpha and converted afterwards, so each format gets its values through Qt's
    // conversion. qRgba keeps the low eight bits of each channel, so wide pictures wrap: at x =
    // 300 the alpha 255 - 300 becomes 211.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 23, (x + y) * 5, 255 - x));
    return image.convertToFormat(format);
}

QByteArray Saved(const QImage& image, const char* format)
{
    // The result of save is not reported: a format without a writer shows up as an empty array,
    // which the target tests rely on.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An anonymous file holding what WriteImagePayload wrote, read from its start.
int PayloadOf(const QImage& image)
{
    // The caller owns the descriptor and closes it. A failed write is noted with EXPECT, because
    // ASSERT can't be used in a function that returns a value.
    const int fd = memfd_create("keeper-test", MFD_CLOEXEC);
    QString error;
    EXPECT_TRUE(keeper::WriteImagePayload(fd, image, &error)) << error.toStdString();
    // Writing and reading share one file offset, so without the rewind a reader would start at the
    // end.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

TEST(IncrTransfer, SendsEveryByteInPiecesThenOneEmptyPiece)
{
    struct Case {
        int size;
        std::size_t chunk;
        std::vector<int> pieces;
    };
    // The empty piece marks the end, so it follows even when the data fills its last piece exactly
    // (4 in 4 gives 4, 0), and empty data consists of it alone.
    for (const Case& c : {Case{0, 4, {0}}, Case{1, 4, {1, 0}}, Case{4, 4, {4, 0}}, Case{5, 4, {4, 1, 0}},
                          Case{12, 4, {4, 4, 4, 0}}, Case{10, 3, {3, 3, 3, 1, 0}}}) {
        QByteArray data(c.size, Qt::Uninitialized);
        for (int i = 0; i < c.size; ++i)
            data[i] = static_cast<char>(i * 31);
        keeper::IncrTransfer transfer(data, c.chunk);
        QByteArray joined;
        std::vector<int> pieces;
        while (!transfer.finished()) {
            // The piece is a view that owns nothing, so it is copied into joined before next() is
            // called again.
            const QByteArrayView piece = transfer.next();
            pieces.push_back(static_cast<int>(piece.size()));
            joined += piece;
            // Stops a transfer that never reports its end; the longest case needs five pieces.
            ASSERT_LE(pieces.size(), 100u);
        }
        EXPECT_EQ(pieces, c.pieces) << c.size << " in " << c.chunk;
        EXPECT_EQ(joined, data);
    }
}

TEST(IncrTransfer, PiecesStayWithinOneRequestAndAtMost256KiB)
{
    // The argument counts four-byte units and 24 bytes are held back: 262116 here. The cap below
    // gives 262120 instead of 16777188, and the floor gives 16360 instead of a negative size.
    EXPECT_EQ(keeper::PropertyChunkBytes(65535), 65535u * 4 - 24);       // a server without big requests
    EXPECT_EQ(keeper::PropertyChunkBytes(4194303), 65536u * 4 - 24);     // big requests: held at 256 KiB
    EXPECT_EQ(keeper::PropertyChunkBytes(0), 4096u * 4 - 24);            // never below what X guarantees
}

TEST(ImagePayload, KeepsEverythingAnEncoderReads)
{
    QImage indexed = Gradient(QImage::Format_Indexed8);
    QImage described = Gradient(QImage::Format_RGB32);
    // The two densities differ so that swapped axes show, the offset has a negative part to test
    // the sign, and the text is outside ASCII.
    described.setDotsPerMeterX(5905);
    described.setDotsPerMeterY(2000);
    described.setOffset(QPoint(-3, 9));
    described.setText(QStringLiteral("Title"), QStringLiteral("朋友圈"));
    described.setColorSpace(QColorSpace::DisplayP3);
    const std::pair<const char*, QImage> cases[] = {
        {"32-bit opaque, as the export makes it", Gradient(QImage::Format_RGB32, 392, 708)},
        {"with alpha", Gradient(QImage::Format_ARGB32_Premultiplied)},
        {"indexed with its colour table", indexed},
        {"one bit", Gradient(QImage::Format_Mono)},
        {"24-bit rows of odd length", Gradient(QImage::Format_RGB888, 13, 5)},
        {"density, offset, text and colour space", described},
    };
    for (const auto& [what, image] : cases) {
        const int fd = PayloadOf(image);
        QString error;
        const QImage back = keeper::ReadImagePayload(fd, &error);
        close(fd);
        ASSERT_FALSE(back.isNull()) << what << ": " << error.toStdString();
        // QImage's equality does not cover density, offset or text, so these are compared one by
        // one. Encoding both pictures at the end shows that the writers see no difference either.
        EXPECT_EQ(back, image) << what;
        EXPECT_EQ(back.format(), image.format()) << what;
        EXPECT_EQ(back.colorTable(), image.colorTable()) << what;
        EXPECT_EQ(back.dotsPerMeterX(), image.dotsPerMeterX()) << what;
        EXPECT_EQ(back.dotsPerMeterY(), image.dotsPerMeterY()) << what;
        EXPECT_EQ(back.offset(), image.offset()) << what;
        EXPECT_EQ(back.textKeys(), image.textKeys()) << what;
        EXPECT_EQ(back.colorSpace(), image.colorSpace()) << what;
        for (const char* format : {"PNG", "BMP", "PPM"})
            EXPECT_EQ(Saved(back, format), Saved(image, format)) << what << " as " << format;
    }
}

TEST(ImagePayload, RefusesWhatIsNotAWholePicture)
{
    const int whole = PayloadOf(Gradient(QImage::Format_RGB32));
    // This leaves the offset at the end, which does no harm because the copies below use pread
    // with an explicit position.
    const off_t size = lseek(whole, 0, SEEK_END);
    struct Case {
        const char* what;
        off_t keep;
        const char* reason;
    };
    // The cuts leave nothing, part of a header, and a full header with the last five bytes of the
    // rows gone. Each reason need only appear somewhere in the error text.
    for (const Case& c : {Case{"nothing", 0, "no picture"}, Case{"half a header", 10, "no picture"},
                          Case{"rows cut short", size - 5, "rows end"}}) {
        const int fd = memfd_create("keeper-test-cut", MFD_CLOEXEC);
        std::vector<char> bytes(static_cast<std::size_t>(c.keep));
        ASSERT_EQ(pread(whole, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        lseek(fd, 0, SEEK_SET);
        QString error;
        EXPECT_TRUE(keeper::ReadImagePayload(fd, &error).isNull()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.what << ": " << error.toStdString();
        close(fd);
    }
    close(whole);
    const int noise = memfd_create("keeper-test-noise", MFD_CLOEXEC);
    ASSERT_EQ(write(noise, "not a picture at all, just words", 32), 32);
    lseek(noise, 0, SEEK_SET);
    QString error;
    EXPECT_TRUE(keeper::ReadImagePayload(noise, &error).isNull());
    close(noise);
}

TEST(ImageTargets, EachTargetGetsTheBytesQtSendsForIt)
{
    const QImage image = Gradient(QImage::Format_RGB32, 40, 30);
    // An empty array still means the target is answered, just with no bytes; a target that is not
    // for images at all gives nullopt, as the loop at the end checks.
    const std::pair<const char*, QByteArray> cases[] = {
        {"application/x-qt-image", Saved(image, "PNG")},
        {"image/png", Saved(image, "PNG")},
        {"image/bmp", Saved(image, "BMP")},
        {"image/jpeg", Saved(image, "JPEG")},
        {"image/jpg", Saved(image, "JPG")},
        {"image/ppm", Saved(image, "PPM")},
        {"PIXMAP", Saved(image, "PPM")},
        {"image/pbm", Saved(image, "PBM")},
        {"BITMAP", QByteArray()},
        {"image/xpm", Saved(image, "XPM")},
        {"image/no-such-format", QByteArray()},
    };
    for (const auto& [target, bytes] : cases) {
        const std::optional<QByteArray> converted = keeper::ConvertImageForTarget(image, target);
        ASSERT_TRUE(converted.has_value()) << target;
        EXPECT_EQ(*converted, bytes) << target;
    }
    // Without the plugin the expected and converted JPEG bytes could both be empty and the
    // comparison above would prove nothing.
    EXPECT_FALSE(Saved(image, "JPEG").isEmpty()) << "the JPEG writer plugin is missing";
    for (const char* other : {"UTF8_STRING", "text/plain", "TARGETS", "image/", "PIXMAPS"})
        EXPECT_FALSE(keeper::ConvertImageForTarget(image, other).has_value()) << other;
}

}  // namespace

// Qt's icon writer, byte for byte, but for the padding of the mask's rows, which it leaves undefined and which is
// zero here; images larger than 256 shrink as Qt shrinks them.
TEST(ImageTargets, IconsAreQtsIconsWithEveryByteDefined)
{
    // Clears one pixel in each column, so that the mask is tested with transparent pixels too.
    QImage clear = Gradient(QImage::Format_ARGB32, 9, 5);
    for (int x = 0; x < 9; ++x)
        clear.setPixel(x, x % 5, qRgba(0, 0, 0, 0));
    struct Case {
        QImage image;
        int width, height;
    };
    // Width and height are those expected in the icon. The longer side shrinks to 256 and the
    // other is rounded down: 392 * 256 / 708 gives 141, and 20 * 256 / 600 gives 8.
    const Case cases[] = {
        {Gradient(QImage::Format_RGB32, 1, 1), 1, 1},        {clear, 9, 5},
        {Gradient(QImage::Format_RGB32, 32, 3), 32, 3},      {Gradient(QImage::Format_Indexed8, 33, 40), 33, 40},
        {Gradient(QImage::Format_RGB32, 256, 256), 256, 256}, {Gradient(QImage::Format_RGB32, 392, 708), 141, 256},
        {Gradient(QImage::Format_ARGB32, 600, 20), 256, 8},
    };
    for (const Case& c : cases) {
        const QByteArray ours = keeper::IconBytes(c.image);
        const QByteArray qts = Saved(c.image, "ICO");
        ASSERT_EQ(ours.size(), qts.size()) << c.width << "x" << c.height;
        // The directory entry has one byte per dimension, and 256 is stored as 0.
        EXPECT_EQ(static_cast<uchar>(ours[6]), c.width % 256);
        EXPECT_EQ(static_cast<uchar>(ours[7]), c.height % 256);
        // The pixels follow 6 bytes of header, 16 of directory entry and 40 of bitmap header. Mask
        // rows hold one bit per pixel, filled up to four bytes: width 33 needs 5 bytes of a row of
        // 8, so the last 3 are padding.
        const int maskStart = 22 + 40 + c.width * c.height * 4, maskRow = (c.width + 31) / 32 * 4;
        for (int i = 0; i < ours.size(); ++i) {
            const bool padding = i >= maskStart && (i - maskStart) % maskRow >= (c.width + 7) / 8;
            if (padding)
                ASSERT_EQ(ours[i], 0) << c.width << "x" << c.height << " at " << i;
            else
                ASSERT_EQ(ours[i], qts[i]) << c.width << "x" << c.height << " at " << i;
        }
        for (const char* target : {"image/ico", "image/cur"})
            EXPECT_EQ(keeper::ConvertImageForTarget(c.image, target), ours) << target;
    }
}

int main(int argc, char* argv[])
{
    // Image writers are plugins, found through the application as in the keeper.
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

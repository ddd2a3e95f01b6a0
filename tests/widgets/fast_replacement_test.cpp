/*
 * Checks that a large JPEG is decoded at a reduced scale when a box stretches it, without a
 * visible loss of quality. A synthetic 4000x3000 photo is drawn, saved and read back once, and its
 * bytes and a single window serve all the tests. Each test sets the picture on its box before
 * inspecting it, so the tests do not depend on their order. The reduced result is checked for its
 * size and then, pixel by pixel, against a full decode scaled down; other uses must keep the
 * natural size.
 */
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "control_names.h"
#include "picture_box.h"
#include "picture_image.h"
#include "post_window.h"
#include "read_whole_file.h"

using namespace post;

namespace {

// The scale test's 500 and 375 are an eighth of these two sizes, so they have to change together.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Mixes the bits of a pixel's index into noise. It has no state and unsigned overflow wraps, so
// every run draws the same grain.
std::uint32_t hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    return x ^ (x >> 16);
}

// Sky and ground gradients, sensor grain, a sharp-edged disc and a block pattern of dark windows.
QImage photoLike()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = static_cast<double>(y) / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            const double u = static_cast<double>(x) / kWidth;
            // The low four bits give 0 to 15, so the grain runs from -8 to 7, the same for all
            // three channels of a pixel.
            const int grain = static_cast<int>(hash(static_cast<std::uint32_t>(y * kWidth + x)) & 15) - 8;
            int r = static_cast<int>(90 + 120 * u * (1 - v)) + grain;
            int g = static_cast<int>(180 - 110 * v + 30 * std::sin(u * 12)) + grain;
            int b = static_cast<int>(230 - 150 * v) + grain;
            const int dx = x - 2600, dy = y - 800;
            if (dx * dx + dy * dy < 420 * 420) {
                r = 250, g = 225 + grain, b = 90;
            } else if (v > 0.6 && (x / 170 + y / 130) % 3 == 0) {
                // Cells are 170x130 pixels and every third one along a row is dark, shifted by one
                // cell per row. At y = 1820 the row is 14, so x = 170 gives 1 + 14 = 15 and is
                // dark, while x = 0 gives 14 and is not.
                r = 35 + grain, g = 30 + grain, b = 28 + grain;
            }
            // qRgb keeps just the low eight bits of a channel, so a value out of range would wrap
            // to a wrong colour rather than saturate.
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// The mean reveals a shift across the whole picture, the maximum a single bad pixel that the mean
// would hide.
struct Difference {
    double mean[3] = {0, 0, 0};  // per channel, R G B
    int max = 0;
};

// Walks the size of a and reads rows as 32-bit pixels, so b must be at least as large and both
// must use such a format.
Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int e[3] = {std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x]))};
            for (int c = 0; c < 3; ++c) {
                sum[c] += e[c];
                d.max = std::max(d.max, e[c]);
            }
        }
    }
    const double pixels = static_cast<double>(a.width()) * a.height();
    for (int c = 0; c < 3; ++c)
        d.mean[c] = sum[c] / pixels;
    return d;
}

// Rounds up so that a partly covered device pixel counts: 197 at a ratio of 1.5 is 295.5 and
// becomes 296.
QSize deviceSize(const QWidget& box)
{
    const qreal ratio = box.devicePixelRatioF();
    return {static_cast<int>(std::ceil(box.width() * ratio)), static_cast<int>(std::ceil(box.height() * ratio))};
}

}  // namespace

class FastReplacementTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString photo_;
    picture::PictureBytes bytes_;
    std::unique_ptr<PostWindow> window_;

private slots:
    void initTestCase()
    {
        photo_ = dir_.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(photoLike().save(photo_, "JPG", 90));
        bytes_ = ReadWholeFile(photo_);
        QVERIFY(!bytes_.empty());
        window_ = std::make_unique<PostWindow>();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase() { window_.reset(); }

    void stretchBoxesDecodeAtTheSmallestScaleThatCoversThem_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("cover 392x197") << QString(kCover);
        QTest::newRow("main picture 304x230") << QString(kMainPicture);
    }

    void stretchBoxesDecodeAtTheSmallestScaleThatCoversThem()
    {
        QFETCH(QString, box);
        PictureBox* target = window_->pictureBox(box);
        target->setPicture(bytes_);
        QVERIFY2(target->picture(), qPrintable(target->decodeFailure()));
        const picture::Picture& shown = *target->picture();
        QCOMPARE(QSize(shown.naturalWidth, shown.naturalHeight), QSize(kWidth, kHeight));
        const QSize device = deviceSize(*target);
        // 4000x3000 divides by 8, so every DCT scale n/8 gives exactly 500n x 375n.
        const int n = shown.width / 500;
        QVERIFY2(n >= 1 && n <= 8 && QSize(shown.width, shown.height) == QSize(500 * n, 375 * n),
                 qPrintable(QStringLiteral("decoded %1x%2").arg(shown.width).arg(shown.height)));
        QVERIFY(shown.width >= device.width() && shown.height >= device.height());
        // One step smaller must fall short in at least one direction. For a 784x394 device size, n
        // = 2 passes, as 1000x750 covers it and a width of 500 does not.
        QVERIFY(n == 1 || 500 * (n - 1) < device.width() || 375 * (n - 1) < device.height());
    }

    void reducedDecodeLooksLikeAFullDecodeScaledDown_data() { stretchBoxesDecodeAtTheSmallestScaleThatCoversThem_data(); }

    void reducedDecodeLooksLikeAFullDecodeScaledDown()
    {
        QFETCH(QString, box);
        PictureBox* target = window_->pictureBox(box);
        target->setPicture(bytes_);
        const QImage shown = target->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), deviceSize(*target));

        const picture::DecodeResult full = picture::DecodePicture(bytes_);
        QVERIFY2(full, full.reason.c_str());
        // Makes sure the reference really is a full decode; otherwise one reduced picture would be
        // compared with another.
        QCOMPARE(full.picture->width, kWidth);
        // The aspect ratio is ignored because the box stretches the picture to fill itself.
        const QImage expected = FrameToImage(*full.picture, full.picture->frames.front(), target->background())
                                    .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Difference d = compare(shown, expected);
        const QString report = QStringLiteral("mean R %1 G %2 B %3, max %4")
                                   .arg(d.mean[0], 0, 'f', 3).arg(d.mean[1], 0, 'f', 3).arg(d.mean[2], 0, 'f', 3).arg(d.max);
        qInfo().noquote() << box << report;
        for (double mean : d.mean)
            QVERIFY2(mean < 2.0, qPrintable(report));
        // Single pixels get a wider limit than the mean, since the two ways of scaling differ most
        // at sharp edges.
        QVERIFY2(d.max <= 32, qPrintable(report));
    }

    // This box does not stretch its picture, so a reduced decode would change what it shows; the
    // bitmap conversion has no box to fit at all.
    void topLeftBoxesAndTheBitmapKeepTheNaturalSize()
    {
        PictureBox* separator = window_->pictureBox(kSeparator);
        separator->setPicture(bytes_);
        QVERIFY2(separator->picture(), qPrintable(separator->decodeFailure()));
        QCOMPARE(QSize(separator->picture()->width, separator->picture()->height), QSize(kWidth, kHeight));
        QCOMPARE(PictureToBitmap(bytes_).size(), QSize(kWidth, kHeight));
    }
};

QTEST_MAIN(FastReplacementTest)
#include "fast_replacement_test.moc"

// Pictures of every proportion the limits let through, in every fit of every box, drawn in the window and in
// both pictures of it; and the history, which shows again exactly what each step showed and keeps one copy of
// equal bytes.
#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "control_names.h"
#include "picture_box.h"
#include "picture_history.h"
#include "picture_operations.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "shown_window.h"
#include "window_picture.h"

using namespace post;

namespace {

picture::PictureBytes encoded(const QImage& image, const char* format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        qFatal("cannot encode a %dx%d fixture", image.width(), image.height());
    return {bytes.begin(), bytes.end()};
}

// Colours changing along both sides, so a picture decoded or resampled otherwise shows in the pixels.
QImage gradientImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(y * 255 / std::max(1, size.height() - 1), (x * 7 + y * 3) % 256,
                                      x * 255 / std::max(1, size.width() - 1)));
    return image;
}

// Waves of every channel along both sides, some pixels long, without the hard edges a pixel's shift would show
// as a jump.
QImage wavesImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const auto wave = [](double at, double period) { return int(127.5 + 127.5 * std::sin(at * 6.2832 / period)); };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(wave(y, 37), wave(x, 23), wave(x + y, 61)));
    return image;
}

bool reddish(QColor colour)
{
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

struct Shown : ShownWindow {
    QImage grab(const QString& name) { return box(name)->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The dialog's choice, the step every replacement ends in; the avatars take it together.
    void fill(const QString& name, const picture::PictureBytes& bytes)
    {
        if (name == kPostAvatar || name == kCoverAvatar)
            FillBoxes(window, {kPostAvatar, kCoverAvatar}, [&] { return bytes; }, Fill::Always);
        else
            FillBoxes(window, {name}, [&] { return bytes; }, Fill::Always);
    }
};

}  // namespace

class PictureBoxTest : public QObject {
    Q_OBJECT

private slots:
    void picturesOfExtremeProportionsDrawInEveryFitAndBoxAtOneAndThreeTimes()
    {
        struct Box {
            const char* what;
            QString name;
            std::vector<DisplayMode> fits;
        };
        const Box boxes[] = {
            {"cover 背景图", kCover, {DisplayMode::Stretch, DisplayMode::Crop}},
            {"main picture 主图", kMainPicture, {DisplayMode::Stretch, DisplayMode::Crop, DisplayMode::Whole}},
            {"avatars 图片框1", kPostAvatar, {DisplayMode::Stretch, DisplayMode::Crop}},
        };
        const QSize shapes[] = {{1, 65535}, {65535, 1}, {1, 45000}, {60000, 1}, {2, 40000}, {40000, 2},
                                {3, 30000}, {30000, 3}, {1, 1}, {8000, 8000}};
        Shown s;
        for (const QSize shape : shapes) {
            QImage red(shape, QImage::Format_RGB32);
            red.fill(Qt::red);
            const picture::PictureBytes bytes = encoded(red, "PNG");
            for (const Box& box : boxes) {
                for (const DisplayMode fit : box.fits) {
                    const QString what = QStringLiteral("%1x%2 in the %3, fit %4")
                                             .arg(shape.width())
                                             .arg(shape.height())
                                             .arg(QString::fromUtf8(box.what))
                                             .arg(int(fit));
                    SetFit(s.window, box.name, fit);
                    s.fill(box.name, bytes);
                    QVERIFY2(s.box(box.name)->picture(), qPrintable(what));
                    const QImage window = s.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
                    const QImage three = app::RenderWindow(&s.window, 3);
                    QVERIFY2(!three.isNull(), qPrintable(what));
                    // Where the box is not covered by another control: red where the picture lies, every pixel
                    // of the box when the fit covers it.
                    const QRect place = s.window.control(box.name)->geometry();
                    int points = 0, red = 0, red3 = 0;
                    for (int y = place.top(); y <= place.bottom(); ++y) {
                        for (int x = place.left(); x <= place.right(); ++x) {
                            if (s.window.childAt(x, y) != s.window.control(box.name))
                                continue;
                            ++points;
                            red += reddish(window.pixelColor(x, y));
                            for (int dy = 0; dy < 3; ++dy)
                                for (int dx = 0; dx < 3; ++dx)
                                    red3 += reddish(three.pixelColor(3 * x + dx, 3 * y + dy));
                        }
                    }
                    QVERIFY2(points > 100, qPrintable(what));
                    if (fit == DisplayMode::Whole) {
                        // Kept in proportion at the top left: a line of red at least, the page's white beside it.
                        QVERIFY2(red > 0 && red3 > 0, qPrintable(what));
                    } else {
                        QVERIFY2(red == points, qPrintable(QStringLiteral("%1: %2 of %3 red").arg(what).arg(red).arg(points)));
                        QVERIFY2(red3 == 9 * points,
                                 qPrintable(QStringLiteral("%1 at 3x: %2 of %3 red").arg(what).arg(red3).arg(9 * points)));
                    }
                }
            }
        }
    }

    void aCropCutFromItsSourceLooksAsTheWholeCoverCutWould()
    {
        // Just past the size a crop scales whole, so the old way still fits in memory to compare with.
        struct Case {
            QSize source, device;
            QPointF crop;
        };
        const Case cases[] = {{{100, 2100}, {912, 690}, {0.5, 0.5}}, {{100, 2100}, {912, 690}, {0.5, 0.0}},
                              {{100, 2100}, {912, 690}, {0.5, 0.83}}, {{5000, 120}, {912, 690}, {0.31, 0.5}},
                              {{40, 20000}, {192, 192}, {0.5, 1.0}}, {{20000, 40}, {192, 192}, {0.0, 0.5}}};
        for (const Case& c : cases) {
            const QString what = QStringLiteral("%1x%2 in %3x%4 at %5,%6")
                                     .arg(c.source.width()).arg(c.source.height())
                                     .arg(c.device.width()).arg(c.device.height())
                                     .arg(c.crop.x()).arg(c.crop.y());
            const picture::DecodeResult decoded = picture::DecodePicture(encoded(wavesImage(c.source), "PNG"));
            QVERIFY(decoded);
            const picture::Picture& source = *decoded.picture;
            const QSize cover = c.source.scaled(c.device, Qt::KeepAspectRatioByExpanding).expandedTo(c.device);
            QVERIFY2(qint64(cover.width()) * cover.height() > qint64(1) << 24, qPrintable(what));
            const QPoint corner(qRound((cover.width() - c.device.width()) * c.crop.x()),
                                qRound((cover.height() - c.device.height()) * c.crop.y()));
            QImage whole = QImage(source.frames[0].rgba.data(), source.width, source.height, source.width * 4,
                                  QImage::Format_RGBX8888)
                               .scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .copy(QRect(corner, c.device))
                               .convertToFormat(QImage::Format_RGB32);
            QImage cut = ScaledFrame(source, 0, DisplayMode::Crop, Qt::white, c.device, c.device, 1,
                                     Qt::SmoothTransformation, c.crop);
            QCOMPARE(cut.size(), whole.size());
            int worst = 0;
            for (int y = 0; y < cut.height(); ++y) {
                for (int x = 0; x < cut.width(); ++x) {
                    const QRgb a = cut.pixel(x, y), b = whole.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            }
            // Scaled from part of the source, rounded to whole pixels of that part, it lies within half a source
            // pixel of where the whole cover puts it: this pattern changes by at most 6 levels for each pixel of
            // the biggest enlargement here, so a misplaced part would be tens of levels off.
            QVERIFY2(worst <= 16, qPrintable(QStringLiteral("%1: %2 levels off").arg(what).arg(worst)));
        }
    }

    void undoAndRedoShowExactlyWhatEachStepShowed()
    {
        Shown s;
        // JPEGs whose proportions differ from the boxes', so that fits keeping them need fewer pixels decoded than
        // a stretch, and a PNG, which is decoded whole.
        const picture::PictureBytes tall = encoded(gradientImage({800, 2400}), "JPG", 90);
        const picture::PictureBytes wide = encoded(gradientImage({2400, 500}), "JPG", 90);
        const picture::PictureBytes small = encoded(gradientImage({150, 90}), "PNG");
        for (const QString name : {kMainPicture, kCover, kPostAvatar}) {
            const bool whole = name == kMainPicture;
            const DisplayMode keep = whole ? DisplayMode::Whole : DisplayMode::Crop;
            struct Step {
                const char* what;
                std::function<void()> change;
            };
            const std::vector<Step> steps{
                {"fit that keeps the proportions", [&] { SetFit(s.window, name, keep); }},
                {"tall picture", [&] { s.fill(name, tall); }},
                {"stretched", [&] { SetFit(s.window, name, DisplayMode::Stretch); }},
                {"kept in proportion again", [&] { SetFit(s.window, name, keep); }},
                {"cropped", [&] { SetFit(s.window, name, DisplayMode::Crop); }},
                {"crop slid", [&] {
                     MoveCrop(s.window, name, CropStep::Start);
                     MoveCrop(s.window, name, CropStep::Move, {7, -40});
                     MoveCrop(s.window, name, CropStep::End);
                 }},
                {"wide picture", [&] { s.fill(name, wide); }},
                {"kept in proportion", [&] { SetFit(s.window, name, keep); }},
                {"stretched", [&] { SetFit(s.window, name, DisplayMode::Stretch); }},
                {"small picture", [&] { s.fill(name, small); }},
                {"kept in proportion", [&] { SetFit(s.window, name, keep); }},
                {"tall picture again", [&] { s.fill(name, tall); }},
            };
            const auto looks = [&] {
                const QImage three = app::RenderWindow(&s.window, 3);
                const QRect place = s.window.control(name)->geometry();
                return std::pair{s.grab(name), three.copy(QRect(place.topLeft() * 3, place.size() * 3))};
            };
            // A step that changes nothing (a fit the box already has) is no step of the history.
            std::vector<std::pair<QImage, QImage>> shown{looks()};
            std::vector<const char*> made;
            for (const Step& step : steps) {
                const PictureState before = s.box(name)->state();
                step.change();
                if (s.box(name)->state() == before)
                    continue;
                made.push_back(step.what);
                shown.push_back(looks());
            }
            QVERIFY(made.size() >= 9);
            for (int i = int(made.size()) - 1; i >= 0; --i) {
                QVERIFY(UndoPicture(s.window, name));
                const auto now = looks();
                const QString what = QStringLiteral("%1: undo of \"%2\" (step %3)").arg(name, made[i]).arg(i);
                QVERIFY2(now.first == shown[i].first, qPrintable(what));
                QVERIFY2(now.second == shown[i].second, qPrintable(what + QStringLiteral(" at 3x")));
            }
            QVERIFY(!s.box(name)->history().canUndo());
            for (std::size_t i = 0; i < made.size(); ++i) {
                QVERIFY(RedoPicture(s.window, name));
                const auto now = looks();
                const QString what = QStringLiteral("%1: redo of \"%2\" (step %3)").arg(name, made[i]).arg(i);
                QVERIFY2(now.first == shown[i + 1].first, qPrintable(what));
                QVERIFY2(now.second == shown[i + 1].second, qPrintable(what + QStringLiteral(" at 3x")));
            }
        }
    }

    void aPictureFarLargerThanItsBoxDrawsFromItsFileAgainAsItWouldFromItsPixels()
    {
        Shown s;
        // Decoded whole (a PNG), 2800 x 1600 is 17.9 MB of pixels: more than a box keeps beside its frames.
        const picture::PictureBytes bytes = encoded(gradientImage({2800, 1600}), "PNG");
        const picture::DecodeResult decoded = picture::DecodePicture(bytes);
        QVERIFY(decoded);
        PictureBox* box = s.box(kMainPicture);
        const auto expected = [&](int scale) {
            const QSize device = box->size() * scale;
            QImage image = ScaledFrame(*decoded.picture, 0, box->mode(), box->background(), box->size(), device, scale,
                                       Qt::SmoothTransformation, box->crop());
            image.setDevicePixelRatio(1);
            return image.convertToFormat(QImage::Format_RGB32);
        };
        const auto rendered = [&] {
            const QRect place = s.window.control(kMainPicture)->geometry();
            QImage image = app::RenderWindow(&s.window, 3).copy(QRect(place.topLeft() * 3, place.size() * 3));
            image.setDevicePixelRatio(1);
            return image;
        };
        s.fill(kMainPicture, bytes);
        QCOMPARE(s.grab(kMainPicture), expected(1));
        QCOMPARE(rendered(), expected(3));
        QCOMPARE(rendered(), expected(3));
        SetFit(s.window, kMainPicture, DisplayMode::Crop);
        MoveCrop(s.window, kMainPicture, CropStep::Start);
        for (int step = 0; step < 4; ++step)
            MoveCrop(s.window, kMainPicture, CropStep::Move, {-9, 0});
        MoveCrop(s.window, kMainPicture, CropStep::End);
        QVERIFY(box->crop().x() > 0.5);
        QCOMPARE(s.grab(kMainPicture), expected(1));
        QCOMPARE(rendered(), expected(3));
        QVERIFY(UndoPicture(s.window, kMainPicture));
        QCOMPARE(s.grab(kMainPicture), expected(1));
        QCOMPARE(rendered(), expected(3));
    }

    void equalBytesAreOneCopyAcrossBoxesAndSteps()
    {
        Shown s;
        const picture::PictureBytes first = encoded(gradientImage({120, 80}), "PNG");
        const picture::PictureBytes second = encoded(gradientImage({80, 120}), "PNG");
        const HistoryLedger& ledger = s.box(kMainPicture)->history().ledger();
        std::size_t afterTwoRounds = 0;
        for (int round = 0; round < 4; ++round) {
            for (const QString name : {kCover, kMainPicture, kPostAvatar}) {
                s.fill(name, first);
                s.fill(name, second);
            }
            // Once the steps hold both files, the same two again and again, in every box, add nothing to keep.
            if (round == 1)
                afterTwoRounds = ledger.bytesKept();
            if (round >= 1)
                QCOMPARE(ledger.bytesKept(), afterTwoRounds);
        }
        // Read twice, the avatars' file is one copy between them, and the one the other boxes show.
        QCOMPARE(s.box(kPostAvatar)->state().bytes, s.box(kCoverAvatar)->state().bytes);
        QCOMPARE(s.box(kCover)->state().bytes, s.box(kPostAvatar)->state().bytes);
        QCOMPARE(s.box(kCover)->state().bytes, s.box(kMainPicture)->state().bytes);
    }
};

QTEST_MAIN(PictureBoxTest)
#include "picture_box_test.moc"

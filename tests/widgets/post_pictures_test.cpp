/*
 * Checks that a set of main pictures keeps its look when a post is captured from one window,
 * turned into file bytes, read back and applied to another window. The helpers draw pictures that
 * can be told apart, build sets of them and photograph a window; the tests then compare sets,
 * geometry and pixels. The window that receives a post usually holds a different set beforehand,
 * so anything left over from it shows. A slot ending in _data supplies the rows for the slot of
 * the same name without that ending, which runs once for each row.
 */
#include <QBuffer>
#include <QPainter>
#include <QTest>

#include "control_names.h"
#include "picture_area.h"
#include "picture_box.h"
#include "post_actions.h"
#include "post_file/post_file.h"
#include "post_window.h"
#include "shown_window.h"
#include "window_document.h"
#include "window_picture.h"

using namespace post;

namespace {

// The quality of 95 matters for JPEG, which loses detail; PNG restores the pixels exactly at any
// setting.
QByteArray encoded(const QImage& image, const char* format)
{
    // Declared before the buffer that writes into it, so that it is destroyed after it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// A picture of its own for each place in a set: quarters, so that a fit or a crop placed otherwise shows, and a
// band whose width is the place, so that two pictures swapped show.
std::shared_ptr<const picture::PictureBytes> placePicture(int place, QSize size = {120, 60})
{
    // The constructor leaves the pixels uninitialised, so the painting below has to cover all of
    // them.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // The sides must be even: 120 by 60 gives four quarters of 60 by 30, while an odd side would
    // leave its last row or column unpainted.
    const int w = size.width() / 2, h = size.height() / 2;
    // Colour parts must stay within 255, so 20 * place works up to place 12; the ninth picture,
    // place 8, uses 160.
    painter.fillRect(0, 0, w, h, QColor(255, 20 * place, 0));
    painter.fillRect(w, 0, w, h, QColor(0, 255, 20 * place));
    painter.fillRect(0, h, w, h, QColor(20 * place, 0, 255));
    painter.fillRect(w, h, w, h, Qt::yellow);
    // Place 0 gets a band 4 pixels wide and place 8 one of 36, still inside the left quarters of a
    // default picture.
    painter.fillRect(0, 0, 4 * (place + 1), size.height(), Qt::black);
    painter.end();
    // Both decoders the user's files go through.
    const QByteArray bytes = encoded(image, place % 2 ? "JPEG" : "PNG");
    return std::make_shared<const picture::PictureBytes>(bytes.begin(), bytes.end());
}

// A lone picture is stretched and pictures in a larger set are cropped, each about its centre.
// Every call draws and encodes anew, so two calls with the same count give equal bytes held in
// separate objects.
PictureSet placePictures(int count)
{
    PictureSet set;
    for (int i = 0; i < count; ++i)
        set.push_back({placePicture(i), count > 1 ? DisplayMode::Crop : DisplayMode::Stretch, {0.5, 0.5}});
    return set;
}

// The window as drawn, the status clock left out: it follows the wall clock, not the post.
QImage pageImage(PostWindow& window)
{
    // QImage counts images of different formats as unequal, so both sides of a comparison are
    // brought to one format without alpha.
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter(&image).fillRect(QRect(0, 0, 70, 24), Qt::black);
    return image;
}

// The picture at phone resolution, the clock left out likewise.
QImage phoneImage(PostWindow& window)
{
    QImage image = app::RenderWindow(&window, 3).convertToFormat(QImage::Format_RGB32);
    // The same corner as in pageImage at three times the scale: 70 by 24 becomes 210 by 72.
    QPainter(&image).fillRect(QRect(0, 0, 210, 72), Qt::black);
    return image;
}

// The document as the bytes of a file and read back, as saving and opening do.
PostDocument throughAFile(const PostDocument& document)
{
    // A failure here only logs its reason and the result is returned regardless; it is the
    // caller's comparison that fails the test.
    const PostFileWriteResult written = PostFileBytes(document);
    if (written.bytes.empty())
        qWarning("no post file: %s", qPrintable(written.reason));
    const PostFileReadResult read = ReadPostFile(written.bytes);
    if (!read.ok())
        qWarning("post file not read: %s", qPrintable(read.reason));
    return read.document;
}

// Requires a picture area under kMainPicture, as the pointer is dereferenced unchecked.
PictureArea& areaOf(PostWindow& window)
{
    return *window.pictureArea(kMainPicture);
}

// Text for a failed comparison; a cell without a picture shows as 0 bytes.
QString describe(const PictureSet& set)
{
    QStringList cells;
    for (const PictureState& state : set)
        cells << QStringLiteral("%1 bytes, fit %2, crop %3,%4")
                     .arg(state.bytes ? qsizetype(state.bytes->size()) : 0)
                     .arg(int(state.mode))
                     .arg(state.crop.x())
                     .arg(state.crop.y());
    return cells.join(QStringLiteral("; "));
}

}  // namespace

// Lets a PictureSet be a test data column. It has to stand at global scope, outside the namespace
// above, and before the first use as a column.
Q_DECLARE_METATYPE(post::PictureSet)

class PostPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void aSetSavedAndOpenedShowsTheSame_data()
    {
        QTest::addColumn<PictureSet>("set");
        for (const int count : {1, 2, 4, 9})
            QTest::newRow(qPrintable(QStringLiteral("%1 pictures").arg(count))) << placePictures(count);

        // Only the bytes of the third cell go; the set still has five entries, so the later
        // pictures must keep their places.
        PictureSet gap = placePictures(5);
        gap[2].bytes = nullptr;
        QTest::newRow("an empty cell among five") << gap;

        // Cells 0 and 5 are stretched, while 1 and 4 stay cropped with the crop point moved to 0.1
        // and 0.9 across.
        PictureSet fits = placePictures(6);
        fits[0].mode = DisplayMode::Stretch;
        fits[1].crop = {0.1, 0.5};
        fits[4].crop = {0.9, 0.5};
        fits[5].mode = DisplayMode::Stretch;
        QTest::newRow("cells with their own fit and crop") << fits;

        // Its rows come up to its bottom edge.
        QTest::newRow("one wide picture shown whole")
            << PictureSet{{placePicture(3, {300, 100}), DisplayMode::Whole, {0.5, 0.5}}};
        // Three times as high as wide, so the crop point's vertical 0.2 decides which part is
        // seen.
        QTest::newRow("one picture cropped off centre")
            << PictureSet{{placePicture(2, {60, 180}), DisplayMode::Crop, {0.5, 0.2}}};
    }

    void aSetSavedAndOpenedShowsTheSame()
    {
        QFETCH(PictureSet, set);
        ShownWindow made;
        areaOf(made.window).change(set);
        QCOMPARE(areaOf(made.window).pictures(), set);
        const PostDocument document = CapturePost(made.window);
        QCOMPARE(document.mainPictures.size(), set.size());

        const PostDocument read = throughAFile(document);
        // Compared before anything is applied, so a loss in the file step is told apart from one
        // in ApplyPost.
        QVERIFY(read == document);

        // Opened over another set, as a user opens one post after another.
        ShownWindow opened;
        // The receiving window always starts with another count: three pictures before a set of
        // nine, nine before the others.
        areaOf(opened.window).change(placePictures(set.size() == 9 ? 3 : 9));
        QCOMPARE(ApplyPost(opened.window, read), QString());
        QVERIFY2(areaOf(opened.window).pictures() == set, qPrintable(describe(areaOf(opened.window).pictures())));
        QCOMPARE(areaOf(opened.window).layout(), areaOf(made.window).layout());
        QCOMPARE(opened.window.control(kPostTime)->geometry(), made.window.control(kPostTime)->geometry());
        QCOMPARE(pageImage(opened.window), pageImage(made.window));
        QCOMPARE(phoneImage(opened.window), phoneImage(made.window));
        // Opening starts the set's history afresh.
        QVERIFY(!areaOf(opened.window).history().canUndo());
    }

    // Each row of three cells missing from the full nine pulls the controls below up by 78 pixels:
    // three pictures lack two rows, giving -156, and four lack one. The wide picture gives 100 -
    // 230, or -130.
    void theRowsBelowFollowTheOpenedSet_data()
    {
        QTest::addColumn<PictureSet>("set");
        QTest::addColumn<int>("offset");
        QTest::newRow("one picture") << placePictures(1) << 0;
        QTest::newRow("three pictures, one row") << placePictures(3) << -2 * 78;
        QTest::newRow("four pictures, two rows") << placePictures(4) << -78;
        QTest::newRow("nine pictures") << placePictures(9) << 0;
        QTest::newRow("one wide picture shown whole")
            << PictureSet{{placePicture(0, {304, 100}), DisplayMode::Whole, {0.5, 0.5}}} << 100 - 230;
    }

    void theRowsBelowFollowTheOpenedSet()
    {
        QFETCH(PictureSet, set);
        QFETCH(int, offset);
        ShownWindow made;
        areaOf(made.window).change(set);
        ShownWindow opened;
        // Read before the post is applied, since the offset is measured from where the control
        // stood at first.
        const QRect timeAt = opened.window.control(kPostTime)->geometry();
        QCOMPARE(ApplyPost(opened.window, throughAFile(CapturePost(made.window))), QString());
        QCOMPARE(areaOf(opened.window).followOffset(), offset);
        QCOMPARE(opened.window.control(kPostTime)->geometry(), timeAt.translated(0, offset));
    }

    // The broken index counts from 0, whereas the message expected from ApplyPost counts from 1:
    // index 4 of nine is "picture 5 of the 9".
    void aSetWithAPictureThatDoesNotDecodeChangesNothing_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("broken");
        QTest::newRow("the first of four") << 4 << 0;
        QTest::newRow("the fifth of nine") << 9 << 4;
        QTest::newRow("the last of nine") << 9 << 8;
        QTest::newRow("the second of two") << 2 << 1;
    }

    void aSetWithAPictureThatDoesNotDecodeChangesNothing()
    {
        QFETCH(int, count);
        QFETCH(int, broken);
        ShownWindow s;
        PictureArea& area = areaOf(s.window);
        area.change(placePictures(3));
        // Puts a step in the history, which the end of the test undoes to show that the failed
        // opening left it alone.
        area.movePicture(0, 2);
        const PictureSet shown = area.pictures();
        const QImage before = pageImage(s.window);

        PostDocument document = SamplePost();
        document.texts[kNickname] = QStringLiteral("不应出现");
        document.mainPictures.clear();
        for (const PictureState& state : placePictures(count)) {
            PostPicture picture;
            picture.bytes = state.bytes;
            picture.mode = state.mode;
            document.mainPictures.push_back(picture);
        }
        // A PNG cut short of its pixels.
        const picture::PictureBytes& whole = *document.mainPictures[std::size_t(broken)].bytes;
        // In a PNG, which even places use, the signature and header chunk fill 33 bytes, so 40
        // keep the stated size but no pixels. Place 1 is a JPEG, cut just as early.
        document.mainPictures[std::size_t(broken)].bytes =
            std::make_shared<const picture::PictureBytes>(whole.begin(), whole.begin() + 40);

        const QString failure = ApplyPost(s.window, throughAFile(document));
        QVERIFY2(failure.contains(QStringLiteral("picture %1 of the %2 main pictures").arg(broken + 1).arg(count)),
                 qPrintable(failure));
        QVERIFY(area.pictures() == shown);
        QCOMPARE(pageImage(s.window), before);
        // A changed nickname would mean that part of the post was applied before the broken
        // picture was found.
        QVERIFY(s.window.text(kNickname) != document.texts.at(kNickname));
        // Its history too: the move can still be undone.
        QVERIFY(area.undo());
        // These pictures are freshly encoded, so equality rests on their bytes and not on shared
        // pointers.
        QCOMPARE(area.pictures(), placePictures(3));
    }

    void aOnePicturePostOverNineGivesBackTheSingleLayout_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("stretched") << int(DisplayMode::Stretch);
        QTest::newRow("cropped to fill") << int(DisplayMode::Crop);
        QTest::newRow("shown whole") << int(DisplayMode::Whole);
    }

    void aOnePicturePostOverNineGivesBackTheSingleLayout()
    {
        QFETCH(int, mode);
        const PictureSet single{{placePicture(7, {200, 100}), DisplayMode(mode), {0.5, 0.5}}};
        ShownWindow made;
        areaOf(made.window).change(single);
        const PostDocument document = throughAFile(CapturePost(made.window));

        ShownWindow s;
        areaOf(s.window).change(placePictures(9));
        QCOMPARE(ApplyPost(s.window, document), QString());
        PictureArea& area = areaOf(s.window);
        QCOMPARE(area.count(), 1);
        QCOMPARE(area.geometry(), made.window.pictureArea(kMainPicture)->geometry());
        // The cell has this rectangle in all three modes; the fit only changes how the picture
        // lies inside it.
        QCOMPARE(area.cell(0)->geometry(), QRect(0, 0, kSinglePictureWidth, kSinglePictureHeight));
        QCOMPARE(area.pictures(), single);
        QCOMPARE(pageImage(s.window), pageImage(made.window));
        QCOMPARE(phoneImage(s.window), phoneImage(made.window));

        // And the sample post over nine is the sample, pixel for pixel.
        ShownWindow fresh;
        // Back to nine, so that the sample post too has to replace a grid.
        areaOf(s.window).change(placePictures(9));
        app::ShowSamplePost(s.window);
        QCOMPARE(pageImage(s.window), pageImage(fresh.window));
        QCOMPARE(phoneImage(s.window), phoneImage(fresh.window));
    }

    void aSetOpenedKeepsItsSingleFitForWhenOneIsLeft()
    {
        // Nine opened, then all but one removed: the single picture stands in the table's fit, as after a drop.
        ShownWindow s;
        QCOMPARE(ApplyPost(s.window, throughAFile([] {
                               PostDocument document = SamplePost();
                               document.mainPictures.clear();
                               for (const PictureState& state : placePictures(9)) {
                                   PostPicture picture;
                                   picture.bytes = state.bytes;
                                   picture.mode = state.mode;
                                   document.mainPictures.push_back(picture);
                               }
                               return document;
                           }())),
                 QString());
        PictureArea& area = areaOf(s.window);
        // Taking the last one each time leaves cell 0 as the survivor, which was opened with the
        // crop mode of a larger set.
        while (area.count() > 1)
            QVERIFY(area.removePicture(area.count() - 1));
        QCOMPARE(area.cell(0)->mode(), FindControl(kMainPicture)->pictureLook.mode);
        QCOMPARE(area.followOffset(), 0);
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it.
QTEST_MAIN(PostPicturesTest)
#include "post_pictures_test.moc"

/*
 * Checks that artwork, icon images and font names prepared at start-up equal what the same code
 * gives without a head start. A test keeps a BuildAhead or a FontConfiguration on the stack, and a
 * PostWindow built in that scope, or the static Take calls, draw on the prepared results. Two
 * windows, two boxes or two PreparedPictures are then compared, down to their pixels. The objects'
 * lifetimes carry the meaning: what is built after a BuildAhead has gone out of scope has to do
 * its own work.
 */
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <future>
#include <vector>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

#include "assets.h"
#include "build_ahead.h"
#include "control_names.h"
#include "control_table.h"
#include "font_configuration.h"
#include "picture/usable_cpus.h"
#include "picture_box.h"
#include "post_window.h"

using namespace post;

namespace {

// Both sides of a comparison go through one format, because images in different formats compare
// unequal even when they look alike.
QImage grab(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Draws the widget at another pixel density: at ratio 3 a 100 x 50 widget fills 300 x 150 pixels,
// so its pictures have to be drawn for a resolution the screen did not ask for.
QImage renderAt(QWidget& w, qreal ratio)
{
    QImage image(w.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory; without the fill, pixels the widget leaves
    // unpainted could differ between two renders.
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

// The result points at the rows of ControlTable() instead of copying them, so it relies on the
// table outliving it.
std::vector<const ControlRow*> boxesWithArtwork()
{
    std::vector<const ControlRow*> rows;
    for (const ControlRow& row : ControlTable())
        if (row.kind == Kind::PictureBox && row.picture != Asset::None)
            rows.push_back(&row);
    return rows;
}

}  // namespace

class BuildAheadTest : public QObject {
    Q_OBJECT

private slots:
    // First, while nothing in the process has read the configuration yet: everyone who asks meanwhile reads it.
    void everyThreadAskingWhileTheConfigurationIsReadGetsTheSameNames()
    {
#ifdef Q_OS_WIN
        QSKIP("no configuration to read and no names of its own there");
#endif
        const FontConfiguration fonts;
        const QString family = QStringLiteral("文泉驿微米黑");
        std::vector<std::future<QStringList>> asked;
        // The async policy gives each call a thread of its own, so the four calls can overlap with
        // the read and with the test's own call below. The default policy could put them off until
        // get(), when the read is long over.
        for (int i = 0; i < 4; ++i)
            asked.push_back(std::async(std::launch::async, [&] { return FontConfiguration::FamilyNames(family); }));
        // The test's own thread asks too, and its answer is what the other four are held against.
        // The question uses the Chinese name and the answer must hold the English one.
        const QStringList here = FontConfiguration::FamilyNames(family);
        QVERIFY(here.contains(QStringLiteral("WenQuanYi Micro Hei")));
        for (std::future<QStringList>& names : asked)
            QCOMPARE(names.get(), here);
    }

    // One test serves both ways of running. With the variable set to exactly "1" neither object
    // may use a thread; otherwise faces load on a thread only if there is more than one usable CPU
    // and the platform allows it, so a run on one CPU expects false here too.
    void startUpAskedToWorkInlineStartsNoThreads()
    {
        const bool inline_ = qgetenv("VARO_POST_START_INLINE") == "1";
        const FontConfiguration fonts;
        const BuildAhead build;
        if (!inline_) {
            QCOMPARE(build.loadsFacesOnItsOwnThread(),
                     picture::UsableCpus() > 1 && FontConfiguration::FacesLoadOnAnyThread());
            return;
        }
        QVERIFY(!FontConfiguration::ReadsOnItsOwnThread());
        QVERIFY(!build.loadsFacesOnItsOwnThread());
        // Read on the spot by the first to wait for it.
        FontConfiguration::AwaitRead();
        QVERIFY(!FontConfiguration::FamilyNames(QStringLiteral("WenQuanYi Micro Hei")).isEmpty());
    }

    void onOneCpuTheConfigurationIsReadByTheFirstToWaitForIt()
    {
#ifdef Q_OS_LINUX
        cpu_set_t all;
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        if (CPU_COUNT(&all) < 2 || qgetenv("VARO_POST_START_INLINE") == "1")
            QSKIP("needs two CPUs and start-up threads allowed");
        {
            // Shows first that with two or more CPUs the read does get a thread, so that its
            // absence below is due to the narrowed mask. The object is gone before the mask
            // changes.
            const FontConfiguration fonts;
            QVERIFY(FontConfiguration::ReadsOnItsOwnThread());
        }
        // Finds the lowest CPU allowed: for the set {2, 3} it stops at 2. The loop ends because
        // the count above is at least two.
        int first = 0;
        while (!CPU_ISSET(first, &all))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        // The mask is narrowed before the objects below are built, which are then expected to
        // start no threads.
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
        // Runs on an early return from a failed check as well. Declared before the two objects, it
        // is destroyed after them, so they live and die on the single CPU.
        const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof all, &all); });
        const FontConfiguration fonts;
        const BuildAhead build;
        QVERIFY(!FontConfiguration::ReadsOnItsOwnThread());
        QVERIFY(!build.loadsFacesOnItsOwnThread());
        FontConfiguration::AwaitRead();
        QVERIFY(!FontConfiguration::FamilyNames(QStringLiteral("WenQuanYi Micro Hei")).isEmpty());
#else
        QSKIP("the CPUs a test may run on are set here on Linux only");
#endif
    }

    void windowBuiltAheadShowsWhatAWindowBuiltAloneShows()
    {
        std::unique_ptr<PostWindow> ahead;
        {
            // The window is built while the BuildAhead is alive and outlives it, so the
            // comparisons below also show that the window needs nothing from it afterwards.
            const BuildAhead build;
            ahead = std::make_unique<PostWindow>();
        }
        // No BuildAhead is alive here, so this window makes everything itself.
        PostWindow alone;
        // First of all: drawn again from the decoded pixels, which the built-ahead boxes have not copied yet.
        QCOMPARE(renderAt(*ahead, 3), renderAt(alone, 3));
        for (const ControlRow* row : boxesWithArtwork()) {
            const QString name = QString(row->name);
            const PictureBox* a = ahead->pictureBox(name);
            const PictureBox* b = alone.pictureBox(name);
            QVERIFY2(a->picture() && b->picture(), qPrintable(name));
            // Each box keeps its own bytes, which a later re-decode (another resolution) starts from.
            QCOMPARE(a->pictureBytes(), AssetBytes(row->picture));
            QCOMPARE(a->picture()->width, b->picture()->width);
            QCOMPARE(a->picture()->height, b->picture()->height);
            const std::vector<picture::Frame>& aFrames = a->picture()->frames;
            const std::vector<picture::Frame>& bFrames = b->picture()->frames;
            QCOMPARE(aFrames.size(), bFrames.size());
            // Two empty frames would compare equal, so the pixels must be present as well as
            // alike.
            for (std::size_t i = 0; i < aFrames.size(); ++i)
                QVERIFY2(!aFrames[i].rgba.empty() && aFrames[i].rgba == bFrames[i].rgba, qPrintable(name));
        }
        QCOMPARE(grab(*ahead), grab(alone));
    }

    void iconReadAheadHasBothSizesOfTheBuiltInImages()
    {
        std::unique_ptr<PostWindow> window;
        {
            const BuildAhead build;
            window = std::make_unique<PostWindow>();
        }
        const QIcon icon = window->windowIcon();
        QList<QSize> sizes = icon.availableSizes();
        // Sorted by width so that the test does not depend on the order in which the icon lists
        // its sizes.
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{{32, 32}, {64, 64}}));
        for (const int size : {64, 32}) {
            // Compared premultiplied, the form a pixmap may keep them in.
            const QImage expected = QImage(QStringLiteral(":/assets/app_icon_%1.png").arg(size))
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // The explicit ratio 1.0 keeps the screen's scale out of it: at ratio 2 a request for
            // 32 x 32 could be answered with the 64-pixel image.
            QCOMPARE(icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
        }
    }

    // The artwork is made when the program is built, by the code a box runs; here it is made again at run time.
    void bakedArtworkIsWhatTheDecoderAndScalerMake()
    {
        const std::vector<const ControlRow*> rows = boxesWithArtwork();
        // An empty list would let the loop below pass without checking a single picture.
        QVERIFY(!rows.empty());
        for (const ControlRow* row : rows) {
            const QString name = QString(row->name);
            const std::optional<PreparedPicture> baked = BakedArtwork(*row);
            QVERIFY2(baked, qPrintable(name));
            // Made with the same three inputs a row gives its box: the bytes, the look and the
            // size of its place.
            const PreparedPicture made = PreparePicture(AssetBytes(row->picture), row->pictureLook, row->place.size());
            QVERIFY2(made.decoded && baked->decoded, qPrintable(name));
            const picture::Picture& a = *baked->decoded.picture;
            const picture::Picture& b = *made.decoded.picture;
            QCOMPARE(a.format, b.format);
            QCOMPARE(QSize(a.width, a.height), QSize(b.width, b.height));
            QCOMPARE(QSize(a.naturalWidth, a.naturalHeight), QSize(b.naturalWidth, b.naturalHeight));
            QCOMPARE(a.hasAlpha, b.hasAlpha);
            QCOMPARE(a.frames.size(), b.frames.size());
            // Left in the executable: the box copies them only when it draws from them.
            QVERIFY2(a.frames[0].rgba.empty(), qPrintable(name));
            // The baked pixels are reached through stillPixels, while the decoder's stand in the
            // frame itself.
            QVERIFY2(std::ranges::equal(baked->stillPixels, b.frames[0].rgba), qPrintable(name));
            QCOMPARE(a.frames[0].delayMs, b.frames[0].delayMs);
            QCOMPARE(baked->bytes, made.bytes);
            QCOMPARE(baked->size, made.size);
            QVERIFY(baked->mode == made.mode);
            QCOMPARE(baked->background, made.background);
            // A mismatch returns from the test here, which keeps the indexing below within both
            // lists.
            QCOMPARE(baked->frames.size(), made.frames.size());
            for (std::size_t i = 0; i < made.frames.size(); ++i) {
                QCOMPARE(baked->frames[i].format(), made.frames[i].format());
                // Comparing two images ignores their device pixel ratio, so it needs a check of
                // its own.
                QCOMPARE(baked->frames[i].devicePixelRatio(), made.frames[i].devicePixelRatio());
                QCOMPARE(baked->frames[i], made.frames[i]);
            }
        }
        // The post text is a control without artwork and must give an empty result, not an empty
        // picture.
        QVERIFY(!BakedArtwork(*FindControl(kPostText)));
    }

    // Relies on each earlier test having destroyed its own BuildAhead: with none alive, both Take
    // calls must come back empty.
    void nothingIsTakenWithoutABuildAhead()
    {
        for (const ControlRow* row : boxesWithArtwork())
            QVERIFY(!BuildAhead::TakePreparedPicture(*row));
        QVERIFY(!BuildAhead::TakeIconImages());
    }

    void eachDefaultIsTakenOnce()
    {
        const BuildAhead build;
        const ControlRow& cover = *FindControl(kCover);
        const std::optional<PreparedPicture> first = BuildAhead::TakePreparedPicture(cover);
        QVERIFY(first && first->decoded);
        QCOMPARE(first->frames.size(), 1u);
        // The prepared frame already has the size of the cover's place, so the box can use it
        // without scaling.
        QCOMPARE(first->frames.front().size(), cover.place.size());
        // The first call moved the result out of reach: a second one for the same row finds
        // nothing, even while the BuildAhead lives.
        QVERIFY(!BuildAhead::TakePreparedPicture(cover));
        QVERIFY(!BuildAhead::TakePreparedPicture(*FindControl(kPostText)));
    }

    void picturesTakenInAnyOrderAreWhatTheBoxWouldMakeItself()
    {
        // Taken in any order, each is what the box would make itself.
        const BuildAhead build;
        std::vector<const ControlRow*> rows = boxesWithArtwork();
        for (const ControlRow* row : rows) {
            const std::optional<PreparedPicture> taken = BuildAhead::TakePreparedPicture(*row);
            QVERIFY(taken);
            const PreparedPicture own = PreparePicture(AssetBytes(row->picture), row->pictureLook, row->place.size());
            QCOMPARE(taken->bytes, own.bytes);
            // Checked before the loop, so a shorter list fails here instead of being read past its
            // end.
            QCOMPARE(taken->frames.size(), own.frames.size());
            for (std::size_t i = 0; i < own.frames.size(); ++i)
                QCOMPARE(taken->frames[i], own.frames[i]);
        }
    }

    void pictureMadeForAnotherSizeIsMadeAgainForTheBox()
    {
        const ControlRow& cover = *FindControl(kCover);
        QWidget page;
        // Both boxes are children of page and are declared after it, so they are destroyed first
        // and detach themselves. The other way round, page would delete objects that live on the
        // stack.
        PictureBox ahead(cover.pictureLook, &page), alone(cover.pictureLook, &page);
        ahead.setGeometry(cover.place);
        alone.setGeometry(cover.place);
        // The geometry is already set, so the box can see that a picture prepared for 40 x 20 does
        // not fit its place. It must end up the same as the box that was given only the bytes.
        ahead.setPicture(PreparePicture(AssetBytes(cover.picture), cover.pictureLook, QSize(40, 20)));
        alone.setPicture(AssetBytes(cover.picture));
        QCOMPARE(ahead.picture()->width, alone.picture()->width);
        QCOMPARE(grab(ahead), grab(alone));
    }

    void goingUntakenWaitsForItsWorkers()
    {
        // Under the sanitizers this is where a worker outliving its results would show.
        for (int i = 0; i < 3; ++i) {
            // Destroyed at once with nothing taken, so the destructor runs while work may still be
            // under way. The second loop adds a font configuration, which is declared first and
            // therefore goes last.
            const BuildAhead build;
        }
        for (int i = 0; i < 3; ++i) {
            const FontConfiguration fonts;
            const BuildAhead build;
        }
    }

    void familyNamesAreEveryNameOfTheFaceInEveryLanguage_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("names");
        const QStringList microHei{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("文泉驛微米黑"),
                                   QStringLiteral("文泉驿微米黑")};
        QTest::newRow("English") << QStringLiteral("WenQuanYi Micro Hei") << microHei;
        QTest::newRow("simplified Chinese") << QStringLiteral("文泉驿微米黑") << microHei;
        QTest::newRow("traditional Chinese") << QStringLiteral("文泉驛微米黑") << microHei;
        QTest::newRow("in another case") << QStringLiteral("wenquanyi MICRO hei") << microHei;
        QTest::newRow("a face with one name") << QStringLiteral("Noto Color Emoji")
                                              << QStringList{QStringLiteral("Noto Color Emoji")};
        // Only a whole name counts: the start of one gives an empty list, as does a face that is
        // not installed.
        QTest::newRow("the start of a name") << QStringLiteral("WenQuanYi") << QStringList();
        QTest::newRow("not installed") << QStringLiteral("晴圆 No Such Face") << QStringList();
    }

    void familyNamesAreEveryNameOfTheFaceInEveryLanguage()
    {
        QFETCH(QString, family);
        QFETCH(QStringList, names);
#ifdef Q_OS_WIN
        names.clear();  // Qt's own list holds the only names there
#endif
        QStringList found = FontConfiguration::FamilyNames(family);
        // Both lists are sorted because the order of the names is not part of what is checked.
        found.sort();
        names.sort();
        QCOMPARE(found, names);
    }

    void awaitingTheFontConfigurationReturnsWithNoneBeingRead()
    {
        // Called with no configuration alive, with one alive and after it has gone. The test
        // passes by returning; a wait for a read that never comes would hang it.
        FontConfiguration::AwaitRead();
        {
            const FontConfiguration fonts;
            FontConfiguration::AwaitRead();
        }
        FontConfiguration::AwaitRead();
    }
};

// Creates the QApplication the widgets need and runs the slots in the order they are declared,
// which the first test depends on.
QTEST_MAIN(BuildAheadTest)
#include "build_ahead_test.moc"

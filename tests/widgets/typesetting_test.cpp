#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include "control_names.h"
#include "control_table.h"
#include "edit_box.h"
#include "font_configuration.h"
#include "picture_image.h"
#include "post_window.h"
#include "status_timer.h"
#include "text_font.h"
#include "transparent_label.h"
#include "window_picture.h"

using namespace post;

namespace {

const QString kEmojiFace = QStringLiteral("Noto Color Emoji");
const QString kCjkFace = QStringLiteral("WenQuanYi Micro Hei");

// The three pictures of a window that must agree: the X server's pixels, the 1x export and the 3x picture.
enum class Picture { Screen, Export, Triple };

int scaleOf(Picture picture)
{
    return picture == Picture::Triple ? 3 : 1;
}

QImage pictureOf(PostWindow& window, Picture picture)
{
    switch (picture) {
    case Picture::Screen:
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    case Picture::Export:
        return PictureToBitmap(app::CaptureWindowImage(&window)).convertToFormat(QImage::Format_RGB32);
    case Picture::Triple:
        break;
    }
    return app::RenderWindow(&window, 3).convertToFormat(QImage::Format_RGB32);
}

// The part of a control inside the window, in the picture's pixels.
QRect areaOf(PostWindow& window, const QString& name, Picture picture)
{
    const QRect place = window.control(name)->geometry() & window.rect();
    const int s = scaleOf(picture);
    return {place.x() * s, place.y() * s, place.width() * s, place.height() * s};
}

// Warm, saturated pixels: the yellow face and red hearts of a colour emoji. No text colour of the post is warm,
// and an outline emoji is drawn in the text colour.
int warmPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) >= 180 && qBlue(p) <= 120 && qRed(p) - qBlue(p) >= 100)
                ++count;
        }
    return count;
}

int inkInRow(const QImage& image, const QRect& area, int y)
{
    int ink = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255))
            ++ink;
    return ink;
}

// Every name fontconfig knows the face by, in any language; Qt lists one of them, which one depends on the locale.
QStringList namesOf(const QString& family)
{
#ifdef Q_OS_WIN
    // No fontconfig there: Qt lists the faces by the names they were added with.
    return {family};
#else
    QProcess list;
    list.start(QStringLiteral("fc-list"), {family, QStringLiteral("family")});
    if (!list.waitForFinished() || list.exitCode() != 0)
        qFatal("fc-list failed: %s", qPrintable(list.errorString()));
    return QString::fromUtf8(list.readAllStandardOutput()).split(QRegularExpression(QStringLiteral("[,\\n]")),
                                                                 Qt::SkipEmptyParts);
#endif
}

// The face a family name stands for, by the name it has under C for the two faces the post needs.
QString faceOf(const QString& family)
{
    static const QStringList cjk = namesOf(kCjkFace), emoji = namesOf(kEmojiFace);
    return cjk.contains(family) ? kCjkFace : emoji.contains(family) ? kEmojiFace : family;
}

QStringList facesOf(const QStringList& families)
{
    QStringList faces;
    for (const QString& family : families)
        faces << faceOf(family);
    return faces;
}

QStringList runFamilies(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return facesOf(families);
}

QStringList textControls()
{
    QStringList names;
    for (const ControlRow& row : ControlTable())
        if (row.kind == Kind::EditBox || row.kind == Kind::TransparentLabel)
            names << QString(row.name);
    return names;
}

}  // namespace

class TypesettingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PostWindow> window_;

private slots:
    void familyInstalled_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("installed");
        QTest::newRow("listed") << QStringLiteral("WenQuanYi Micro Hei") << true;
        QTest::newRow("in another case") << QStringLiteral("wenquanyi micro hei") << true;
        QTest::newRow("from two foundries") << QStringLiteral("Noto Sans CJK SC") << true;
        QTest::newRow("a longer name begins with it") << QStringLiteral("WenQuanYi") << false;
        QTest::newRow("a foundry's name alone") << QStringLiteral("Noto Sans CJK SC [GOOG") << false;
        QTest::newRow("not listed") << QStringLiteral("晴圆") << false;
    }

    void familyInstalled()
    {
        QFETCH(QString, family);
        QFETCH(bool, installed);
        const QStringList all{QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
                              QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("Noto Sans CJK SC [GOOG]"),
                              QStringLiteral("Noto Sans CJK SC [ADBE]")};
        QCOMPARE(FamilyInstalled(all, family), installed);
    }

    void theTextFacesAreInstalledOnesWithColourEmojiSecond()
    {
        // A face that is not there would cost fontconfig's fallback search at every first lookup.
        const QStringList all = QFontDatabase::families();
        const QStringList families = TextFont(ControlTable().front().textLook).families();
        for (const QString& family : families)
            QVERIFY2(FamilyInstalled(all, family), qPrintable(family));
        if (!FontConfiguration::ColourEmojiFaceUsable()) {
            QCOMPARE(facesOf(families.mid(0, 1)), QStringList{kCjkFace});
            QVERIFY(!facesOf(families).contains(kEmojiFace));
            return;
        }
        QCOMPARE(facesOf(families.mid(0, 2)), (QStringList{kCjkFace, kEmojiFace}));
    }

    void init()
    {
        window_ = std::make_unique<PostWindow>();
        window_->start();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Keys reach only a focused editor on a real screen; one sent to an editor before its window is active
        // leaves a caret on that no focus change takes away.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // The cover's sunset is warm too; its plain background keeps the count to the emoji alone.
        window_->setPicture(kCover, {});
    }

    void cleanup() { window_.reset(); }

    void emojiAreInColourInEveryText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Picture>("picture");
        // Short enough to show whole in the narrow controls; each emoji follows something different.
        const std::map<QString, QString> texts{
            {kPostText, QStringLiteral("今天拍的片子 Tom: stunning 😍")},
            {kNickname, QStringLiteral("Tom: stunning 😍")},
            {kClockText, QStringLiteral("9😍")},
            {kLikers, QStringLiteral("老王,Tom 😍")},
            {kFirstComment, QStringLiteral("Tom: stunning 😍")},
            {kSecondComment, QStringLiteral("老张：好看😍")},
            {kThirdComment, QStringLiteral("😍 first")},
            {kCoverNickname, QStringLiteral("Tom: 😍")},
            {kPostTime, QStringLiteral("1分😍")},
            {kDeleteLink, QStringLiteral("ok 😍")},
        };
        QCOMPARE(texts.size(), std::size_t(textControls().size()));
        for (const auto& [name, text] : texts)
            for (auto [picture, tag] : {std::pair{Picture::Screen, "window"}, {Picture::Export, "1x export"},
                                        {Picture::Triple, "3x picture"}})
                QTest::addRow("%s %s", name.toUtf8().constData(), tag) << name << text << picture;
    }

    void emojiAreInColourInEveryText()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(Picture, picture);
        if (!FontConfiguration::ColourEmojiFaceUsable())
            QSKIP("the colour emoji face is left out here");
        const QRect area = areaOf(*window_, name, picture);
        QString plain = text;
        plain.remove(QStringLiteral("😍"));
        window_->setText(name, plain);
        QTRY_COMPARE(warmPixels(pictureOf(*window_, picture), area), 0);
        window_->setText(name, text);
        // An emoji 19 pixels high is mostly its yellow face.
        const int expected = 60 * scaleOf(picture) * scaleOf(picture);
        QTRY_VERIFY2(warmPixels(pictureOf(*window_, picture), area) >= expected,
                     qPrintable(QStringLiteral("%1 warm pixels").arg(warmPixels(pictureOf(*window_, picture), area))));
    }

    void latinAndDigitsShareTheFaceOfTheChineseAroundThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QStringList lines{
            QStringLiteral("路人甲：Varo摄影  varo.example"),
            QStringLiteral("今天拍了 36 张 RAW，Tom 说 stunning"),
            QStringLiteral("老王,老张,Tom,Jerry"),
            QStringLiteral("Varo摄影 2026 😍 好看 OK"),
        };
        for (const QString& name : textControls())
            for (int i = 0; i < lines.size(); ++i)
                QTest::addRow("%s line %d", name.toUtf8().constData(), i) << name << lines[i];
    }

    void latinAndDigitsShareTheFaceOfTheChineseAroundThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        if (!FontConfiguration::ColourEmojiFaceUsable())
            text.remove(QStringLiteral("😍"));  // drawn by whatever face the system picks
        QWidget* control = window_->control(name);
        auto* box = qobject_cast<EditBox*>(control);
        const QFont font = box ? box->editor()->font() : control->font();
        QCOMPARE(runFamilies(QStringLiteral("路人甲"), font), QStringList{kCjkFace});
        QStringList families = runFamilies(text, font);
        QCOMPARE(families.removeAll(kEmojiFace) > 0, text.contains(QStringLiteral("😍")));
        families.removeDuplicates();
        QCOMPARE(families, QStringList{kCjkFace});
    }

    void everyDefaultTextShowsWhole_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : textControls())
            QTest::newRow(name.toUtf8().constData()) << name;
    }

    void everyDefaultTextShowsWhole()
    {
        QFETCH(QString, name);
        const ControlRow* row = FindControl(name);
        const QString text = QString::fromUtf8(row->text);
        QWidget* control = window_->control(name);
        const QRect visible = control->geometry() & window_->rect();
        QVERIFY(QFontMetrics(control->font()).horizontalAdvance(text) < visible.width());
        if (auto* label = window_->label(name)) {
            QCOMPARE(label->text(), text);
            return;
        }
        // A box whose text fits scrolls nothing when the caret goes to the end.
        QWidget* editor = window_->editBox(name)->editor();
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        const QImage atStart = pictureOf(*window_, Picture::Export).copy(visible);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        const QImage atEnd = pictureOf(*window_, Picture::Export).copy(visible);
        QCOMPARE(atEnd, atStart);
        // Nothing runs into the box's right edge, which for the comments is the window's.
        window_->setText(name, QString());
        const QImage empty = pictureOf(*window_, Picture::Export).copy(visible);
        for (int x = visible.width() - 2; x < visible.width(); ++x)
            for (int y = 0; y < visible.height(); ++y)
                QCOMPARE(atStart.pixel(x, y), empty.pixel(x, y));
    }

    void aScrolledBoxShowsNothingOfTheLineAbove_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byCaret");
        QTest::addColumn<Picture>("picture");
        // Qt scrolls no box lower than one line to its caret; the clock scrolls under the wheel only.
        for (auto [name, byCaret] : {std::pair{kPostText, true}, {kNickname, true}, {kClockText, false}})
            for (auto [picture, tag] : {std::pair{Picture::Screen, "window"}, {Picture::Export, "1x export"},
                                        {Picture::Triple, "3x picture"}})
                QTest::addRow("%s %s", qUtf8Printable(QString(name)), tag) << QString(name) << byCaret << picture;
    }

    void aScrolledBoxShowsNothingOfTheLineAbove()
    {
        QFETCH(QString, name);
        QFETCH(bool, byCaret);
        QFETCH(Picture, picture);
        auto* editor = qobject_cast<QPlainTextEdit*>(window_->editBox(name)->editor());
        // One paragraph wrapped into many lines, whose descenders and emoji reach down to the line below.
        window_->setText(name, QStringLiteral("gjpqy 😍 ").repeated(12));
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        if (byCaret)
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        else
            editor->verticalScrollBar()->setValue(3);
        QVERIFY(editor->verticalScrollBar()->value() > 1);
        editor->clearFocus();
        const QRect area = areaOf(*window_, name, picture);
        QImage image = pictureOf(*window_, picture);
        if (picture == Picture::Screen) {
            // The screen shows the scrolled view once it matches what a render of the window draws.
            const QImage rendered = pictureOf(*window_, Picture::Export).copy(area);
            QTRY_COMPARE((image = pictureOf(*window_, picture)).copy(area), rendered);
        }
        QVERIFY(inkInRow(image, area, area.top() + 12 * scaleOf(picture)) > 0);
        for (int y = area.top(); y < area.top() + 2 * scaleOf(picture); ++y)
            QVERIFY2(inkInRow(image, area, y) == 0, qPrintable(QStringLiteral("ink in row %1").arg(y - area.top())));
    }
};

QTEST_MAIN(TypesettingTest)
#include "typesetting_test.moc"

/*
 * Checks the time text of the post window pixel by pixel, both as a plain label and while a line
 * editor is open on it. Most tests compare two images: one cut from a real rendering of the
 * window, the other painted by the test from the time's table row. Both are brought to the same
 * format, scale and device pixel ratio first, so that only the drawing can differ. Each test
 * builds its own window, so no edit carries over into the next.
 */
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "control_names.h"
#include "control_table.h"
#include "edit_box.h"
#include "post_picture.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "shown_window.h"
#include "window_picture.h"
#include "text_font.h"
#include "transparent_label.h"
#include "window_picture.h"

using namespace post;

namespace {

// Written out here rather than read from the table, so a changed default text fails the tests. It
// is also what the label must return to when an edit is given up.
const QString kDefault = QStringLiteral("1分钟前");

const ControlRow& timeRow()
{
    return *FindControl(kPostTime);
}

// The time as a one-line label draws it: its glyphs in its face and colour, vertically centred in its place,
// over the white page that lies beneath it.
QImage drawnAsALabel(const QString& text, int scale)
{
    const ControlRow& row = timeRow();
    QImage image(row.place.size() * scale, QImage::Format_RGB32);
    // With the ratio set, the painter keeps working in 1x coordinates: the font and the rectangle
    // stay unscaled while the glyphs are rasterised at the full resolution.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(TextFont(row.textLook));
    painter.setPen(row.textLook.colour);
    painter.drawText(QRect(QPoint(), row.place.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     text);
    painter.end();
    // The ratio has served its purpose once the painting is done; `area` resets it too, so both
    // sides of a comparison carry 1.
    image.setDevicePixelRatio(1);
    return image;
}

QImage area(const QImage& whole, const QRect& place, int scale)
{
    // The place is in 1x window coordinates: at scale 3, (163, 556) with size 64x28 is cut from
    // (489, 1668) with size 192x84.
    QImage part = whole.convertToFormat(QImage::Format_RGB32).copy(QRect(place.topLeft() * scale, place.size() * scale));
    part.setDevicePixelRatio(1);
    return part;
}

// The renderings under test. Window includes the caret and selection of an open editor; the other
// two must leave them out.
enum class Where { Window, Export, Picture };

QImage shown(PostWindow& window, Where where, const QString& name = kPostTime)
{
    const QRect place = window.control(name)->geometry();
    switch (where) {
    case Where::Window:
        // The grab paints the widgets anew, with an open editor among them. Cutting it at scale 1
        // needs a screen whose device pixel ratio is 1.
        return area(window.grab().toImage(), place, 1);
    case Where::Export: {
        const picture::PictureBytes bmp = app::CaptureWindowImage(&window);
        // Goes through the encoded bytes, so the BMP itself is tested. Bytes that don't decode
        // give a null image, which matches no expected picture.
        return area(QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP"), place, 1);
    }
    case Where::Picture:
        return area(app::PostPicture(window), place, app::kPictureScale);
    }
    return {};
}

int scaleOf(Where where)
{
    return where == Where::Picture ? app::kPictureScale : 1;
}

const char* nameOf(Where where)
{
    switch (where) {
    case Where::Window:
        return "window";
    case Where::Export:
        return "1x export";
    case Where::Picture:
        return "3x picture";
    }
    return "";
}

// Columns where two same-sized images differ.
QList<int> differingColumns(const QImage& a, const QImage& b)
{
    QList<int> columns;
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                // The first differing pixel settles a column, so each is listed once, from left to
                // right.
                columns.append(x);
                break;
            }
    return columns;
}

enum class End { Enter, KeypadEnter, ClickOnThePage, ClickInAnotherText, DoubleClickOnAPicture, Escape };

}  // namespace

// Lets End travel through the test data columns. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(End)

class TimeLabelTest : public QObject {
    Q_OBJECT

    struct Shown : ShownWindow {
        // A window that doesn't become active in time only causes a warning; the test goes on, and
        // its own focus checks decide.
        Shown()
        {
            // Focus given before the window is active comes only with the activation, which a loaded X server
            // may deliver after the test has looked.
            if (!QTest::qWaitForWindowActive(&window))
                qWarning("post window not active");
        }
        TransparentLabel* time() const { return window.label(kPostTime); }
        // A click on the time, as a user opens its editor.
        QLineEdit* open(QPoint at = {10, 14}) const
        {
            QTest::mouseClick(time(), Qt::LeftButton, Qt::NoModifier, at);
            return time()->editor();
        }
    };

private slots:
    void onlyTheTimeIsEditableInPlace()
    {
        // Comparing the two booleans checks both directions: the time must be editable in place,
        // and no other row may be.
        for (const ControlRow& row : ControlTable())
            QCOMPARE(row.editing == Editing::InPlace, row.name == kPostTime);
        Shown s;
        for (const QString name : {kDeleteLink, kCoverNickname}) {
            TransparentLabel* label = s.window.label(name);
            QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 14));
            QVERIFY2(!label->isEditing(), qUtf8Printable(name));
        }
        // The same click does open the time, so the refusals above aren't due to a click that
        // never arrived.
        QVERIFY(s.open());
    }

    void theDefaultTimeIsDrawnAsALabelEverywhere_data()
    {
        QTest::addColumn<Where>("where");
        for (Where where : {Where::Window, Where::Export, Where::Picture})
            QTest::newRow(nameOf(where)) << where;
    }

    void theDefaultTimeIsDrawnAsALabelEverywhere()
    {
        QFETCH(Where, where);
        Shown s;
        QCOMPARE(s.window.text(kPostTime), kDefault);
        QCOMPARE(shown(s.window, where), drawnAsALabel(kDefault, scaleOf(where)));
        // An edit given up leaves every pixel as it was.
        s.open();
        QTest::keyClick(s.time()->editor(), Qt::Key_Escape);
        QCOMPARE(shown(s.window, where), drawnAsALabel(kDefault, scaleOf(where)));
    }

    void theEditorIsTheLabelsFaceColourAndSizeOverIt()
    {
        Shown s;
        QLineEdit* editor = s.open();
        QVERIFY(editor);
        QVERIFY(editor->hasFocus());
        QCOMPARE(editor->font(), s.time()->font());
        QCOMPARE(editor->palette().color(QPalette::Text), timeRow().textLook.colour);
        // The editor starts with the label's text.
        QCOMPARE(editor->text(), kDefault);
        // The glyphs stay on the pixels the label drew them on; only the caret, at the end, is added.
        editor->setCursorPosition(editor->text().size());
        const QImage label = drawnAsALabel(kDefault, 1);
        const QRect glyphs = QFontMetrics(s.time()->font()).boundingRect(kDefault);
        // The text starts at the left edge of the place, so the bounding rectangle's x values
        // serve as image columns. If its right is 40, a difference in column 39 fails and one in
        // column 40 passes. A caret blinked off gives no columns, which passes too.
        for (int x : differingColumns(shown(s.window, Where::Window), label))
            QVERIFY2(x >= glyphs.right(), qPrintable(QStringLiteral("column %1 of %2").arg(x).arg(glyphs.right())));
    }

    void endingAnEdit_data()
    {
        QTest::addColumn<End>("end");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("Enter") << End::Enter << true;
        QTest::newRow("the keypad's Enter") << End::KeypadEnter << true;
        QTest::newRow("a click on the page") << End::ClickOnThePage << true;
        QTest::newRow("a click in another text") << End::ClickInAnotherText << true;
        QTest::newRow("a double-click on a picture") << End::DoubleClickOnAPicture << true;
        QTest::newRow("Esc") << End::Escape << false;
    }

    void endingAnEdit()
    {
        QFETCH(End, end);
        QFETCH(bool, keeps);
        Shown s;
        // The replacement dialog would wait for a user; the double-click only has to end the edit.
        s.window.dialog(kOpenDialog)->runner = [](QWidget*, DialogSettings&) { return false; };
        QLineEdit* editor = s.open();
        QVERIFY(editor);
        // Without the selection the typed characters would join the default text instead of
        // replacing it.
        editor->selectAll();
        QTest::keyClicks(editor, "3h");
        // The window reports the typed text while the editor is still open, so Esc has to put the
        // old text back, not merely drop the new one.
        QCOMPARE(s.window.text(kPostTime), QStringLiteral("3h"));
        switch (end) {
        case End::Enter:
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        case End::KeypadEnter:
            QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case End::ClickOnThePage:
            QTest::mouseClick(&s.window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 400));
            break;
        case End::ClickInAnotherText:
            QTest::mouseClick(s.window.editBox(kPostText)->editor(), Qt::LeftButton);
            break;
        case End::DoubleClickOnAPicture:
            QTest::mouseDClick(s.window.control(kMainPicture), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
            break;
        case End::Escape:
            QTest::keyClick(editor, Qt::Key_Escape);
            break;
        }
        const QString expected = keeps ? QStringLiteral("3h") : kDefault;
        // Asked of the label, since the local editor pointer must not be used once the edit has
        // ended.
        QVERIFY(!s.time()->isEditing());
        QVERIFY(!s.time()->editor());
        QVERIFY2(s.window.isVisible(), "the window closed");
        QCOMPARE(s.window.text(kPostTime), expected);
        for (Where where : {Where::Window, Where::Export, Where::Picture})
            QVERIFY2(shown(s.window, where) == drawnAsALabel(expected, scaleOf(where)), nameOf(where));
        // The Esc that gave up the edit was let go; the next one closes the window, as ever.
        QTest::keyClick(&s.window, Qt::Key_Escape);
        QVERIFY(!s.window.isVisible());
    }

    void picturesTakenWhileEditingShowTheTypedTextAsTheLabelDrawsItWithoutCaretOrSelection_data()
    {
        QTest::addColumn<Where>("where");
        // Window is left out because a grab of it does show the selection, as the last check of
        // the test requires.
        for (Where where : {Where::Export, Where::Picture})
            QTest::newRow(nameOf(where)) << where;
    }

    void picturesTakenWhileEditingShowTheTypedTextAsTheLabelDrawsItWithoutCaretOrSelection()
    {
        QFETCH(Where, where);
        Shown s;
        QLineEdit* editor = s.open();
        editor->selectAll();
        QTest::keyClicks(editor, "2 hours");
        // Selects the digit and the space after it, so a picture that included the editor's
        // highlight would differ from the label's drawing.
        editor->setSelection(0, 2);
        QVERIFY(editor->hasSelectedText());
        QCOMPARE(shown(s.window, where), drawnAsALabel(QStringLiteral("2 hours"), scaleOf(where)));
        // The picture leaves the edit as it was.
        QVERIFY(s.time()->isEditing());
        QVERIFY(editor->hasFocus());
        QCOMPARE(editor->selectedText(), QStringLiteral("2 "));
        // Shows that the selection was there to be seen; otherwise the match above would prove
        // nothing.
        QVERIFY(shown(s.window, Where::Window) != drawnAsALabel(QStringLiteral("2 hours"), 1));
    }

    void theDeleteLinkKeepsItsPlaceWhateverTheTime()
    {
        Shown s;
        const QRect place = s.window.control(kDeleteLink)->geometry();
        QCOMPARE(place, QRect(163, 556, 64, 28));
        // Taken before the edit, so the comparison at the end would reveal a link that moved or
        // was painted over when the time became shorter.
        const QImage before = shown(s.window, Where::Window, kDeleteLink);
        QLineEdit* editor = s.open();
        editor->selectAll();
        QTest::keyClicks(editor, "1h");
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(s.window.control(kDeleteLink)->geometry(), place);
        QCOMPARE(shown(s.window, Where::Window, kDeleteLink), before);
    }
};

// The class is declared in a source file, so the generated moc code has to be included after it.
QTEST_MAIN(TimeLabelTest)
#include "time_label_test.moc"

/*
 * Exercises the post window and its status timer from outside: construction, stacking, geometry,
 * default texts, change signals, nickname mirroring, keys and the clock. Many expectations are
 * read from the control table, so they follow it when it changes. Every test builds its own window
 * or timer, but the application font, the message handler and the clipboard belong to the whole
 * process. Tests that send keys first call start() and wait until the window is exposed, since the
 * editors need focus.
 */
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMutex>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QClipboard>

#include "control_names.h"
#include "control_table.h"
#include "edit_box.h"
#include "picture_box.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "status_timer.h"
#include "transparent_label.h"

using namespace post;

namespace {

// One format without alpha, so that image comparisons depend on the visible colours alone.
QImage grab(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Types characters that QTest's ASCII key table cannot name, as an input method would deliver them.
void typeText(QWidget* widget, const QString& text)
{
    // One press and release for each UTF-16 unit, so a character outside the basic plane would
    // arrive as two halves. sendEvent delivers at once and does not take ownership, which is why
    // the events can live on the stack.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The faces Qt looks up, as its font matching logs each request it has no face cached for.
QMutex requestsLock;
// Filled under requestsLock, because Qt calls a message handler on whichever thread logs.
QStringList fontRequests;

// While installed it swallows every message other than font match requests. The category may be
// null, which qstrcmp accepts.
void recordFontRequest(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "qt.text.font.match") != 0 || !message.startsWith(u"QFontDatabasePrivate::match"))
        return;
    const QMutexLocker locker(&requestsLock);
    fontRequests << message;
}

}  // namespace

class PostWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Gives the application a font with an unusual name, builds and paints a window, and looks for
    // that name among the font requests Qt logged. The handler, logging rules and font are all put
    // back before the first check, because a failing check returns from the test at once and would
    // leave them changed for the tests after it.
    void buildingTheWindowLoadsNoFaceForTheApplicationsFont()
    {
        // A family and size nothing else asks for, so a request for them can only come from the window.
        const QFont before = QApplication::font();
        QFont application(QStringLiteral("Varo Probe Face"));
        application.setPixelSize(37);
        QApplication::setFont(application);
        fontRequests.clear();
        // The requests are debug messages, which this category does not emit until a rule turns it
        // on.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.match.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(recordFontRequest);
        {
            // The inner block destroys the window while the handler is still recording, and grab()
            // makes it lay out and paint its text without being shown.
            PostWindow window;
            window.grab();
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // Read before the old font returns, to show that the window did not replace the
        // application's font.
        const QFont after = QApplication::font();
        QApplication::setFont(before);

        QVERIFY2(!fontRequests.isEmpty(), "Qt logged no font request: the check below would prove nothing");
        for (const QString& request : std::as_const(fontRequests))
            QVERIFY2(!request.contains(u"Varo Probe Face"), qPrintable(request));
        // Menus and dialogs keep the application's font.
        QCOMPARE(after, application);
    }

    // Inserting each name at the front reverses the table: rows A, B, C give the expected order C,
    // B, A. Qt places a newer child above its older siblings, so this order puts the first row on
    // top.
    void controlsAreBuiltFromTheLastRowToTheFirst()
    {
        PostWindow window;
        std::vector<QString> expected;
        for (const ControlRow& row : ControlTable())
            expected.insert(expected.begin(), QString(row.name));
        QCOMPARE(window.creationOrder(), expected);
    }

    void stackingFollowsTheTable()
    {
        PostWindow window;
        QStringList stackedTopFirst;
        const auto children = window.children();
        // Qt keeps child widgets in stacking order from bottom to top, so the walk goes backwards.
        // Children that are not widgets or have no row in the table are passed over.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto* w = qobject_cast<QWidget*>(*it);
            if (w && FindControl(w->objectName()))
                stackedTopFirst << w->objectName();
        }
        QStringList expected;
        // Timers and common dialogs have no widget in the window, so they take no part in the
        // stacking.
        for (const ControlRow& row : ControlTable())
            if (row.kind != Kind::Timer && row.kind != Kind::CommonDialog)
                expected << QString(row.name);
        QCOMPARE(stackedTopFirst, expected);
    }

    void windowIsFramelessOnTopAndFixedSize()
    {
        PostWindow window;
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(window.size(), QSize(392, 708));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.windowTitle().isEmpty());
    }

    void windowIsCentredWithTruncatingDivision()
    {
        PostWindow window;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Integer division drops the half towards zero: a screen 1365 wide gives 973 / 2 = 486,
        // and one 699 high gives -9 / 2 = -4, not -5. The whole screen counts, including any part
        // taken by a task bar.
        QCOMPARE(window.pos(), QPoint((screen.width() - 392) / 2, (screen.height() - 708) / 2));
    }

    void controlsSitWhereTheTableSays()
    {
        PostWindow window;
        for (const ControlRow& row : ControlTable()) {
            QWidget* w = window.control(QString(row.name));
            if (row.kind == Kind::Timer || row.kind == Kind::CommonDialog) {
                // control() has to give null for the kinds without a widget.
                QVERIFY(!w);
                continue;
            }
            QVERIFY2(w, qUtf8Printable(QString(row.name)));
            // The window has not been shown, so isVisible() would be false throughout;
            // isVisibleTo() tells whether the control would appear along with the window.
            QCOMPARE(w->isVisibleTo(&window), row.shown);
            QCOMPARE(w->pos(), row.place.topLeft());
            QCOMPARE(w->width(), row.place.width());
            // A single-line box may be taller than its row says; singleLineBoxesGrowToFitTheirFont
            // checks that height.
            const bool singleLine = row.kind == Kind::EditBox && row.textLook.lineMode == LineMode::SingleLine;
            if (!singleLine)
                QCOMPARE(w->height(), row.place.height());
        }
    }

    void singleLineBoxesGrowToFitTheirFont_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString name :
             {kLikers, kFirstComment, kSecondComment, kThirdComment, kPostText, kNickname, kClockText})
            QTest::newRow(qUtf8Printable(name)) << name;
    }

    void singleLineBoxesGrowToFitTheirFont()
    {
        QFETCH(QString, name);
        PostWindow window;
        const ControlRow* row = FindControl(name);
        EditBox* box = window.editBox(name);
        // The least height is the font's height plus 4. With a font 20 high, a row of 18 grows to
        // 24 and a row of 30 stays at 30. A multi-line box keeps the height of its row whatever
        // its font.
        const int fit = QFontMetrics(box->font()).height() + 4;
        if (row->textLook.lineMode == LineMode::SingleLine)
            QCOMPARE(box->height(), std::max(row->place.height(), fit));
        else
            QCOMPARE(box->height(), row->place.height());
        // The top left corner stays put, so a box that grows does so downwards.
        QCOMPARE(box->pos(), row->place.topLeft());
        QCOMPARE(box->width(), row->place.width());
    }

    void defaultTextsAndCaretAtStart()
    {
        PostWindow window;
        for (const ControlRow& row : ControlTable()) {
            if (row.kind != Kind::EditBox && row.kind != Kind::TransparentLabel)
                continue;
            QCOMPARE(window.text(QString(row.name)), QString::fromUtf8(row.text));
        }
        // The loop only compares the window with the table; these two literals would also catch a
        // change in the table itself.
        QCOMPARE(window.text(kCoverNickname), QStringLiteral("Varo"));
        QCOMPARE(window.text(kThirdComment), QStringLiteral("路人甲：Varo摄影  varo.example"));
        // QLineEdit leaves its cursor at the end of a text it is given, so position 0 has to be
        // set on purpose. The cast also requires that this box has a single-line editor, as the
        // one below requires a multi-line one.
        auto* line = qobject_cast<QLineEdit*>(window.editBox(kFirstComment)->editor());
        QCOMPARE(line->cursorPosition(), 0);
        QVERIFY(!line->hasSelectedText());
        auto* multi = qobject_cast<QPlainTextEdit*>(window.editBox(kPostText)->editor());
        QCOMPARE(multi->textCursor().position(), 0);
        QVERIFY(!multi->textCursor().hasSelection());
    }

    // Codes are limited to 1 through 4, and a code left out counts as 1. So -3 and 0 become 1, and
    // 9 becomes 4, which among the window's controls ends on top just as 1 does.
    void restackCodesAreClamped_data()
    {
        QTest::addColumn<std::optional<int>>("code");
        QTest::addColumn<bool>("top");
        QTest::newRow("0 acts as top") << std::optional<int>(0) << true;
        QTest::newRow("none acts as top") << std::optional<int>() << true;
        QTest::newRow("-3 acts as top") << std::optional<int>(-3) << true;
        QTest::newRow("1 top") << std::optional<int>(1) << true;
        QTest::newRow("2 bottom") << std::optional<int>(2) << false;
        QTest::newRow("9 acts as 4, top among controls") << std::optional<int>(9) << true;
    }

    void restackCodesAreClamped()
    {
        QFETCH(std::optional<int>, code);
        QFETCH(bool, top);
        PostWindow window;
        QWidget* box = window.control(kPostText);
        const QRect before = box->geometry();
        window.restack(kPostText, RestackFromCode(code));
        const QObjectList& children = window.children();
        // The last widget among the children is the topmost and the first is the lowest. Other
        // objects, which can stand anywhere in the list, are skipped.
        const auto last = std::find_if(children.rbegin(), children.rend(), [](QObject* o) { return o->isWidgetType(); });
        const auto first = std::find_if(children.begin(), children.end(), [](QObject* o) { return o->isWidgetType(); });
        QCOMPARE(top ? *last : *first, box);
        // Restacking may change only the order, not the place or size.
        QCOMPARE(box->geometry(), before);
    }

    void setTextRaisesTextChangedOnceEvenWhenUnchanged()
    {
        PostWindow window;
        EditBox* box = window.editBox(kClockText);
        // QLineEdit stays silent when given the text it already holds, so the signal for an
        // unchanged text has to come from the box. A count of exactly 1 after each call also rules
        // out the box and its editor both reporting one change.
        QSignalSpy spy(box, &EditBox::textChanged);
        window.setText(kClockText, QStringLiteral("14:32"));
        QCOMPARE(spy.count(), 1);
        window.setText(kClockText, QStringLiteral("9:05"));
        QCOMPARE(spy.count(), 2);
        EditBox* line = window.editBox(kFirstComment);
        QSignalSpy lineSpy(line, &EditBox::textChanged);
        // The same text again, this time in a box with a single-line editor.
        window.setText(kFirstComment, window.text(kFirstComment));
        QCOMPARE(lineSpy.count(), 1);
    }

    void typingRaisesOneChangePerKeystrokeAndPasteIsOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("multi-line") << QString(kPostText);
        QTest::newRow("single-line") << QString(kFirstComment);
    }

    // Counts the signals through a running total: three letters make 3, Backspace 4, the paste 5
    // and its undo 6. Both kinds of editor must give the same counts.
    void typingRaisesOneChangePerKeystrokeAndPasteIsOne()
    {
        QFETCH(QString, name);
        PostWindow window;
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        EditBox* box = window.editBox(name);
        QSignalSpy spy(box, &EditBox::textChanged);
        box->editor()->setFocus();
        QTest::keyClicks(box->editor(), QStringLiteral("abc"));
        QCOMPARE(spy.count(), 3);
        QTest::keyClick(box->editor(), Qt::Key_Backspace);
        QCOMPARE(spy.count(), 4);
        // The clipboard is shared by the whole session, so its earlier content is lost here.
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted text"));
        QTest::keyClick(box->editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(spy.count(), 5);
        // Backspace left "ab" of "abc". The caret began at the start of the default text, so that
        // text follows the pasted words, hence contains() and not equality.
        QVERIFY(window.text(name).contains(QStringLiteral("abpasted text")));
        QTest::keyClick(box->editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(spy.count(), 6);
    }

    void defaultTextsRaiseNothingWhileBuilding()
    {
        int mirrored = 0;
        Handlers handlers;
        // The counting handler is passed to the constructor, so it is already in place while the
        // default texts are set.
        handlers.bound[Handler::NicknameMirror] = [&](PostWindow&, const QString&) { ++mirrored; };
        PostWindow window(handlers);
        QCOMPARE(mirrored, 0);
        window.setText(kNickname, QStringLiteral("x"));
        // Shows that the handler is connected, without which the count of 0 above would mean
        // nothing.
        QCOMPARE(mirrored, 1);
    }

    // Uses a window built without handlers of its own, so the mirroring has to work by default.
    // Typed characters, a line break, deletion and setText must all reach the cover label.
    void nicknameMirrorFollowsEveryChange()
    {
        PostWindow window;
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* nick = window.editBox(kNickname)->editor();
        const QString cover = kCoverNickname;
        QCOMPARE(window.text(cover), QStringLiteral("Varo"));
        nick->setFocus();
        // The caret starts at position 0, so it is moved to the end before typing.
        QTest::keyClick(nick, Qt::Key_End, Qt::ControlModifier);
        typeText(nick, QStringLiteral("小"));
        QCOMPARE(window.text(cover), QStringLiteral("Varo小"));
        QTest::keyClick(nick, Qt::Key_Return);
        QTest::keyClicks(nick, QStringLiteral("B"));
        QCOMPARE(window.text(cover), QStringLiteral("Varo小\nB"));
        QTest::keyClick(nick, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(nick, Qt::Key_Delete);
        QCOMPARE(window.text(cover), QString());
        // Leading and trailing spaces must reach the label untrimmed.
        window.setText(kNickname, QStringLiteral("  spaced  "));
        QCOMPARE(window.text(cover), QStringLiteral("  spaced  "));
    }

    void emptiedNicknameLeavesTheCoverUntouched()
    {
        PostWindow window;
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect labelRect = window.control(kCoverNickname)->geometry();
        // Empties the label directly, which gives a picture of the bare cover to compare with.
        window.setText(kCoverNickname, QString());
        const QImage withoutLabel = grab(window).copy(labelRect);
        // The nickname is "Varo" already, so the label is refilled only because setText reports a
        // change even for the same text.
        window.setText(kNickname, QStringLiteral("Varo"));
        QVERIFY(grab(window).copy(labelRect) != withoutLabel);
        window.setText(kNickname, QString());
        QCOMPARE(grab(window).copy(labelRect), withoutLabel);
    }

    // Compares the label's rectangle with the label hidden and shown, which proves that it paints
    // no background of its own.
    void labelDrawsOnlyGlyphsOverWhatLiesBeneath()
    {
        PostWindow window;
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* label = window.label(kCoverNickname);
        const QRect r = label->geometry();
        label->hide();
        const QImage beneath = grab(window).copy(r);
        label->show();
        const QImage with = grab(window).copy(r);
        int changed = 0;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                if (with.pixel(x, y) != beneath.pixel(x, y))
                    ++changed;
        // Glyphs change some pixels; a filled rectangle would change nearly all of them.
        QVERIFY(changed > 20);
        QVERIFY2(changed < r.width() * r.height() / 2, qPrintable(QString::number(changed)));
        // The right-aligned nickname leaves the left part of its rectangle untouched.
        QCOMPARE(with.copy(0, 0, 20, r.height()), beneath.copy(0, 0, 20, r.height()));
    }

    // The text is wider than the label and aligned to the right, so the overflow has to leave at
    // the left edge, with no wrapping and no shift to the left.
    void longNicknameStaysOnOneLineRightAligned()
    {
        PostWindow window;
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect r = window.control(kCoverNickname)->geometry();
        window.setText(kNickname, QStringLiteral("一个非常非常长的昵称超出了标签"));
        const QImage img = grab(window).copy(r);
        // Set on the label itself, so the long nickname stays in its edit box and only the label's
        // glyphs differ between the two images.
        window.setText(kCoverNickname, QString());
        const QImage bare = grab(window).copy(r);
        auto columnChanged = [&](int x) {
            for (int y = 0; y < r.height(); ++y)
                if (img.pixel(x, y) != bare.pixel(x, y))
                    return true;
            return false;
        };
        // Cut off at the left edge, still drawn near the right edge.
        QVERIFY(columnChanged(1) || columnChanged(2) || columnChanged(3));
        // Three neighbouring columns are tried because any one of them may fall into a gap between
        // or inside the characters.
        QVERIFY(columnChanged(r.width() - 3) || columnChanged(r.width() - 4) || columnChanged(r.width() - 5));
    }

    void escClosesEvenFromAFocusedEditBox()
    {
        PostWindow window;
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* editor = window.editBox(kPostText)->editor();
        editor->setFocus();
        // The key goes to the editor and not to the window, so the window closes only if the
        // editor does not keep Escape to itself.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void tabDoesNothing()
    {
        PostWindow window;
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* editor = window.editBox(kPostText)->editor();
        editor->setFocus();
        const QString before = window.text(kPostText);
        // Left to itself, a text editor would insert a tab or pass the focus on; here both the
        // text and the focus must stay as they were.
        QTest::keyClick(editor, Qt::Key_Tab);
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(window.text(kPostText), before);
        QCOMPARE(QApplication::focusWidget(), editor);
    }

    void createdStartsTheClockAndSetsTheCaptionBeforeShowing()
    {
        // Starts as true so that the test also fails if the created handler is never called.
        bool visibleInCreated = true;
        post::Handlers handlers = app::RuntimeHandlers();
        // Replaces the created handler of the runtime set, so it has to call app::Created itself;
        // otherwise the caption and clock checks below would fail.
        handlers.created = [&](PostWindow& w) {
            visibleInCreated = w.isVisible();
            app::Created(w);
        };
        PostWindow window(handlers);
        // Still the default text: building the window does not start the clock, start() does.
        QCOMPARE(window.text(kClockText), QStringLiteral("14:32"));
        window.start();
        QVERIFY(!visibleInCreated);
        QCOMPARE(window.windowTitle(), QStringLiteral("Varo摄影_朋友圈生成器"));
        StatusTimer* clock = window.timer(kClockTimer);
        // The period may reach 500 only some time after start(), so the check is repeated for up
        // to two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(clock->period(), 500, 2000);
        const QTime now = QTime::currentTime();
        const QString text = window.text(kClockText);
        const auto shown = [](QTime t) { return t.toString(QStringLiteral("H:mm")); };
        // The clock may lag behind by one tick. If the minute turns to 9:05 just before now is
        // read, the box can still say 9:04, so the minute before is accepted too.
        QVERIFY2(text == shown(now) || text == shown(now.addSecs(-60)), qPrintable(text));
    }

    void tickReplacesTypedClockText()
    {
        PostWindow window(app::RuntimeHandlers());
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(window.timer(kClockTimer)->period(), 500, 2000);
        window.editBox(kClockText)->editor()->setFocus();
        QTest::keyClicks(window.editBox(kClockText)->editor(), QStringLiteral("xx"));
        QVERIFY(window.text(kClockText).contains(QStringLiteral("xx")));
        // With a tick every 500 ms, 1500 ms leaves room for more than one.
        QTRY_VERIFY_WITH_TIMEOUT(!window.text(kClockText).contains(QStringLiteral("xx")), 1500);
    }

    // A tick that leaves the time as it is touches nothing: no repaint twice a second, and a caret placed in the
    // clock stays where it is.
    void tickWithTheSameMinuteLeavesTheClockAlone()
    {
        PostWindow window(app::RuntimeHandlers());
        window.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(window.timer(kClockTimer)->period(), 500, 2000);
        // Stops the window's own ticks, so that only the direct calls to app::Tick below can touch
        // the clock.
        window.setPeriod(kClockTimer, 0);
        QWidget* clock = window.editBox(kClockText)->editor();
        // One of the two casts gives null, depending on the editor the clock box uses; the caret
        // helpers work with either.
        auto* line = qobject_cast<QLineEdit*>(clock);
        auto* lines = qobject_cast<QPlainTextEdit*>(clock);
        QVERIFY(line || lines);
        const auto caret = [&] { return line ? line->cursorPosition() : lines->textCursor().position(); };
        const auto placeCaret = [&](int at) {
            if (line) {
                line->setCursorPosition(at);
            } else {
                QTextCursor cursor = lines->textCursor();
                cursor.setPosition(at);
                lines->setTextCursor(cursor);
            }
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Brings the text up to the current minute, so that the second tick finds nothing to
            // change.
            app::Tick(window);
            const QString before = window.text(kClockText);
            QVERIFY(before.size() >= 4);  // "8:04" at its shortest
            clock->setFocus();
            // Neither the start nor the end of the text, so a caret reset to either of them would
            // be noticed.
            placeCaret(2);
            // Created after the first tick, whose change must not be counted.
            QSignalSpy changes(window.editBox(kClockText), &EditBox::textChanged);
            app::Tick(window);
            if (window.text(kClockText) != before)
                continue;  // the minute turned between the two ticks
            QCOMPARE(caret(), 2);
            QCOMPARE(changes.count(), 0);
            return;
        }
        // Reached only if the minute turned in all three attempts.
        QFAIL("the minute kept turning");
    }

    // A negative period counts as 0, and 0 means stopped; a positive one starts the timer.
    void timerPeriodRules()
    {
        StatusTimer timer;
        QSignalSpy ticks(&timer, &StatusTimer::tick);
        timer.setPeriod(-5);
        QCOMPARE(timer.period(), 0);
        QVERIFY(!timer.isRunning());
        timer.setPeriod(40);
        QVERIFY(timer.isRunning());
        QVERIFY(ticks.wait(1000));
        timer.setPeriod(0);
        QVERIFY(!timer.isRunning());
        const int seen = ticks.count();
        // At the earlier period of 40 ms, a timer still running would tick about twice in this
        // time.
        QTest::qWait(100);
        QCOMPARE(ticks.count(), seen);
    }

    void settingTheSamePeriodDoesNotRestart()
    {
        StatusTimer timer;
        QSignalSpy ticks(&timer, &StatusTimer::tick);
        timer.setPeriod(300);
        // Ends the loop after two seconds if no tick comes. A timer that keeps its course ticks
        // after about six rounds of 50 ms.
        QElapsedTimer clock;
        clock.start();
        // Re-setting 300 every 50 ms would starve a restarting timer of ticks.
        while (ticks.isEmpty() && clock.elapsed() < 2000) {
            QTest::qWait(50);
            timer.setPeriod(300);
        }
        QVERIFY(!ticks.isEmpty());
    }
};

// Creates the QApplication that widgets need and runs the private slots in the order they are
// declared.
QTEST_MAIN(PostWindowTest)
#include "post_window_test.moc"

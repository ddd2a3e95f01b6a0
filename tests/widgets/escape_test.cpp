#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "control_names.h"
#include "edit_box.h"
#include "post_window.h"
#include "runtime_handlers.h"
#include "shown_window.h"

using namespace post;

namespace {

enum class To { Post, Other, Dialog };

struct Key {
    To to;
    QEvent::Type type;
    bool autoRepeat;
    bool sameInstant = false;  // sent at the time of the event before it, as a repeat's release and press are
};

constexpr Key press(To to, bool autoRepeat = false)
{
    return {to, QEvent::KeyPress, autoRepeat};
}

constexpr Key release(To to, bool autoRepeat = false)
{
    return {to, QEvent::KeyRelease, autoRepeat};
}

// A repeat's press that the toolkit did not flag, as happens when it deals with the release before the press
// has arrived.
constexpr Key unflaggedRepeat(To to)
{
    return {to, QEvent::KeyPress, false, true};
}

void send(QWidget* receiver, const Key& key, quint64& time)
{
    if (!key.sameInstant)
        time += 40;
    QKeyEvent event(key.type, Qt::Key_Escape, Qt::NoModifier, QString(), key.autoRepeat);
    event.setTimestamp(time);
    QApplication::sendEvent(receiver, &event);
}

// Runs while a modal dialog's own loop runs: waits for the dialog, then does what it is told.
void whenDialogOpens(std::function<void(QWidget* dialog)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            poll->deleteLater();
            act(dialog);
            // Should the key not have closed it, close it anyway so that the test fails rather than hangs.
            QTimer::singleShot(5000, dialog, [dialog] {
                qWarning("the dialog is still open");
                dialog->close();
            });
        }
    });
    poll->start();
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Key>)

class EscapeTest : public QObject {
    Q_OBJECT

    struct Shown : ShownWindow {
        Shown() { window.editBox(kPostText)->editor()->setFocus(); }
    };

private slots:
    void initTestCase()
    {
        // The real dialog keeps its state in the configuration folder; keep the user's own out of reach.
        QStandardPaths::setTestModeEnabled(true);
    }

    void onlyAFreshPressCloses_data()
    {
        QTest::addColumn<std::vector<Key>>("keys");
        QTest::addColumn<bool>("closes");
        using enum To;
        QTest::newRow("a fresh press") << std::vector{press(Post)} << true;
        QTest::newRow("a repeat alone") << std::vector{press(Post, true)} << false;
        QTest::newRow("another window's press, then its repeats")
            << std::vector{press(Other), release(Post, true), press(Post, true), release(Post, true),
                           press(Post, true)}
            << false;
        QTest::newRow("another window's press, then its release") << std::vector{press(Other), release(Post)} << false;
        QTest::newRow("another window's press, then a press before any release")
            << std::vector{press(Other), press(Post)} << false;
        QTest::newRow("another window's press and release, then a fresh press")
            << std::vector{press(Other), release(Other), press(Post)} << true;
        QTest::newRow("another window's press, then repeats the toolkit did not flag")
            << std::vector{press(Other), release(Post), unflaggedRepeat(Post), release(Post), unflaggedRepeat(Post)}
            << false;
        QTest::newRow("repeats let go, then a fresh press")
            << std::vector{press(Other), press(Post, true), release(Post), press(Post)} << true;
    }

    void onlyAFreshPressCloses()
    {
        QFETCH(std::vector<Key>, keys);
        QFETCH(bool, closes);
        Shown s;
        QWidget other;
        auto* otherBox = new QLineEdit(&other);
        other.show();
        quint64 time = 1000;
        for (const Key& key : keys)
            send(key.to == To::Post ? s.window.editBox(kPostText)->editor() : otherBox, key, time);
        QCOMPARE(!s.window.isVisible(), closes);
    }

    // The key's state when the dialog opens comes from presses sent to another window before it.
    void aDialogIsCancelledOnlyByAFreshPress_data()
    {
        QTest::addColumn<std::vector<Key>>("before");
        QTest::addColumn<std::vector<Key>>("toDialog");
        QTest::addColumn<bool>("cancels");
        using enum To;
        QTest::newRow("a fresh press") << std::vector<Key>{} << std::vector{press(Dialog)} << true;
        QTest::newRow("a press let go before the dialog opened, then a fresh one")
            << std::vector{press(Other), release(Other)} << std::vector{press(Dialog)} << true;
        QTest::newRow("the repeats of a key held since before the dialog opened")
            << std::vector{press(Other)}
            << std::vector{release(Dialog, true), press(Dialog, true), release(Dialog, true), press(Dialog, true)}
            << false;
        QTest::newRow("repeats of a held key the toolkit did not flag")
            << std::vector{press(Other)}
            << std::vector{release(Dialog), unflaggedRepeat(Dialog), release(Dialog), unflaggedRepeat(Dialog)}
            << false;
        QTest::newRow("a press whose release never came")
            << std::vector{press(Other)} << std::vector{press(Dialog)} << false;
        QTest::newRow("a held key let go in the dialog, then pressed again")
            << std::vector{press(Other)} << std::vector{press(Dialog, true), release(Dialog), press(Dialog)} << true;
    }

    void aDialogIsCancelledOnlyByAFreshPress()
    {
        QFETCH(std::vector<Key>, before);
        QFETCH(std::vector<Key>, toDialog);
        QFETCH(bool, cancels);
        Shown s;
        QWidget other;
        auto* otherBox = new QLineEdit(&other);
        other.show();
        quint64 time = 1000;
        for (const Key& key : before)
            send(otherBox, key, time);
        bool stayedOpen = false;
        whenDialogOpens([&](QWidget* dialog) {
            // To the control that has the keyboard, from which an Esc it ignores goes on to the dialog.
            QWidget* receiver = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            for (const Key& key : toDialog)
                send(receiver, key, time);
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                dialog->close();
        });
        QTest::mouseDClick(s.window.control(kMainPicture), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(!stayedOpen, cancels);
        QVERIFY(s.window.isVisible());
    }

    // A dialog closed by a press can take the press's release with it: the release goes to the dialog's window,
    // which Qt drops once the dialog is gone. The next dialog is cancelled by the next press all the same.
    void aPressThatClosedADialogIsNotHeldAgainstTheNextOne()
    {
        Shown s;
        quint64 time = 1000;
        bool firstClosed = false;
        bool secondClosed = false;
        whenDialogOpens([&](QWidget* dialog) {
            send(dialog->focusWidget() ? dialog->focusWidget() : dialog, press(To::Dialog), time);
            firstClosed = !dialog->isVisible();
        });
        QTest::mouseDClick(s.window.control(kMainPicture), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QVERIFY(firstClosed);
        whenDialogOpens([&](QWidget* dialog) {
            QWidget* receiver = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            send(receiver, press(To::Dialog), time);
            send(receiver, release(To::Dialog), time);
            secondClosed = !dialog->isVisible();
            if (!secondClosed)
                dialog->close();
        });
        QTest::mouseDClick(s.window.control(kMainPicture), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QVERIFY(secondClosed);
        QVERIFY(s.window.isVisible());
    }

    void escMeantForTheOpenDialogCancelsOnlyTheDialog_data()
    {
        QTest::addColumn<bool>("toDialog");
        QTest::newRow("delivered to the dialog") << true;
        // Only a synthetic event gets past the dialog's modality; whatever way it came, it was meant for the dialog.
        QTest::newRow("delivered to the post window") << false;
    }

    void escMeantForTheOpenDialogCancelsOnlyTheDialog()
    {
        QFETCH(bool, toDialog);
        Shown s;
        s.window.setText(kNickname, QStringLiteral("改过的昵称"));
        bool fileDialogOpened = false;
        QWidget* editor = s.window.editBox(kPostText)->editor();
        whenDialogOpens([&](QWidget* dialog) {
            fileDialogOpened = qobject_cast<QFileDialog*>(dialog) != nullptr;
            QTest::keyClick(toDialog ? dialog : editor, Qt::Key_Escape);
        });
        // The double-click opens the real dialog and returns once it has closed.
        QTest::mouseDClick(s.window.control(kMainPicture), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QVERIFY(fileDialogOpened);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(s.window.isVisible());
        QCOMPARE(s.window.text(kNickname), QStringLiteral("改过的昵称"));
        // The release of that press has come, so the next press is a deliberate one.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!s.window.isVisible());
    }
};

QTEST_MAIN(EscapeTest)
#include "escape_test.moc"

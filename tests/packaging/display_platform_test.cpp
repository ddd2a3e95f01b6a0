/*
 * Tests two changes to the environment made before the application object exists: choosing the
 * display platform and moving the startup id to the end. Both act on the variables of the whole
 * process, so each test sets or removes the ones it depends on before the call. The platform cases
 * come from a table, in which a null value means that a variable is not set.
 */
#include <QTest>

#include <unistd.h>

#include "display_platform.h"

namespace {

// Sets or, for a null value, removes an environment variable.
void setVariable(const char* name, const QByteArray& value)
{
    // Null and empty differ here: QByteArray() removes the variable, QByteArray("") sets it to an
    // empty string. The table has cases for both.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

}  // namespace

class DisplayPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void platformChoice_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("x11");
        QTest::addColumn<QByteArray>("expected");  // null: stays unset
        const QByteArray unset;
        // The only outcome that changes anything is xcb, and it needs three things: no platform
        // chosen, and both WAYLAND_DISPLAY and DISPLAY set and not empty. The rows below take
        // these away one at a time.
        QTest::newRow("wayland session with xwayland") << unset << QByteArray("wayland-0") << QByteArray(":0")
                                                       << QByteArray("xcb");
        QTest::newRow("empty platform counts as unchosen") << QByteArray("") << QByteArray("wayland-0")
                                                           << QByteArray(":0") << QByteArray("xcb");
        QTest::newRow("user chose wayland") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0")
                                            << QByteArray("wayland");
        QTest::newRow("user chose offscreen") << QByteArray("offscreen") << QByteArray("wayland-0")
                                              << QByteArray(":0") << QByteArray("offscreen");
        QTest::newRow("wayland without xwayland") << unset << QByteArray("wayland-0") << unset << unset;
        QTest::newRow("wayland with empty DISPLAY") << unset << QByteArray("wayland-0") << QByteArray("") << unset;
        QTest::newRow("plain x11 session") << unset << unset << QByteArray(":0") << unset;
        QTest::newRow("empty WAYLAND_DISPLAY") << unset << QByteArray("") << QByteArray(":0") << unset;
        QTest::newRow("no display at all") << unset << unset << unset << unset;
    }

    void platformChoice()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, x11);
        QFETCH(QByteArray, expected);
        // All three are written for every row, so nothing is left over from the previous row or
        // from the session that runs the test.
        setVariable("QT_QPA_PLATFORM", platform);
        setVariable("WAYLAND_DISPLAY", wayland);
        setVariable("DISPLAY", x11);

        app::PreferX11UnderWayland();

        // A null expectation asks that the variable be absent, which comparing values could not
        // tell from an empty one.
        if (expected.isNull())
            QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
        else
            QCOMPARE(qgetenv("QT_QPA_PLATFORM"), expected);
        // Only the platform choice may change.
        QCOMPARE(qgetenv("WAYLAND_DISPLAY"), wayland);
        QCOMPARE(qgetenv("DISPLAY"), x11);
    }

    void startupIdGoesLastWithItsValue_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("launched with startup notification") << QByteArray("launcher-1234_TIME5678");
        QTest::newRow("set but empty, which Qt still removes") << QByteArray("");
    }

    void startupIdGoesLastWithItsValue()
    {
        QFETCH(QByteArray, id);
        qputenv("DESKTOP_STARTUP_ID", id);
        // Set after the id, so that the id is not simply last already; it also shows that other
        // variables survive the move.
        qputenv("VARO_SET_AFTER_THE_ID", "1");

        app::PutStartupIdLast();

        // environ ends with a null pointer. Looking one entry ahead stops on the last real one,
        // and the two variables set above ensure that there is one.
        char** last = environ;
        while (last[1])
            ++last;
        // Compares the raw entry, name and value together, since qgetenv would not show its
        // position.
        QCOMPARE(QByteArray(*last), "DESKTOP_STARTUP_ID=" + id);
        QCOMPARE(qgetenv("VARO_SET_AFTER_THE_ID"), QByteArray("1"));
        qunsetenv("DESKTOP_STARTUP_ID");
        qunsetenv("VARO_SET_AFTER_THE_ID");
    }

    void withoutAStartupIdNothingIsSet()
    {
        // Removed first, as the test itself may have been launched with an id.
        qunsetenv("DESKTOP_STARTUP_ID");
        app::PutStartupIdLast();
        QVERIFY(!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"));
    }
};

// No QApplication: the function runs before one exists, and the test must not need a display.
QTEST_APPLESS_MAIN(DisplayPlatformTest)
#include "display_platform_test.moc"

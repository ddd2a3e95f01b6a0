#include <QTest>

#include "control_names.h"
#include "post_window.h"
#include "runtime_handlers.h"

// Run with the wall clock stopped by libfaketime (Qt's timers, on the monotonic clock, run on); VARO_CLOCK_SHOWS
// names what the clock must then read.
class ClockTest : public QObject {
    Q_OBJECT

private slots:
    void theTicksWriteTheStoppedTimeAsAPhoneShowsIt()
    {
        const QString shows = qEnvironmentVariable("VARO_CLOCK_SHOWS");
        QVERIFY2(!shows.isEmpty(), "VARO_CLOCK_SHOWS is not set");
        post::PostWindow window(app::RuntimeHandlers());
        QCOMPARE(window.text(post::kClockText), QStringLiteral("14:32"));
        window.start();
        QTRY_COMPARE_WITH_TIMEOUT(window.text(post::kClockText), shows, 2000);
    }
};

QTEST_MAIN(ClockTest)
#include "clock_test.moc"

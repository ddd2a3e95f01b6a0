/*
 * Creates a post window the first time one is asked for and returns the same object afterwards, so
 * the benchmarks share its state. Creation blocks in a polling loop that keeps delivering events,
 * without which the window could never become exposed.
 */
#include "shown_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "control_names.h"
#include "runtime_handlers.h"
#include "status_timer.h"

namespace bench {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return true;
}

namespace {

std::unique_ptr<post::PostWindow> window;

}  // namespace

void CloseShownWindow()
{
    window.reset();
}

post::PostWindow& ShownWindow()
{
    if (window)
        return *window;
    window = std::make_unique<post::PostWindow>(app::RuntimeHandlers());
    window->start();
    const QString clock = post::kClockTimer;
    // The 500 ms period shows that the first tick has already run, because that tick sets it;
    // stopping the clock any earlier would let the tick start it again.
    const bool ready = WaitFor([&] {
        return window->windowHandle() && window->windowHandle()->isExposed() && window->timer(clock)->period() == 500;
    });
    if (!ready) {
        std::fprintf(stderr, "bench: the post window was not exposed within 5 s\n");
        std::exit(2);
    }
    // A running clock would repaint in the middle of timed iterations.
    window->setPeriod(clock, 0);
    QCoreApplication::processEvents();
    return *window;
}

}  // namespace bench

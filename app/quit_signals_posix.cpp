#include "quit_signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app_logging.h"

namespace app {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

int wakeFd = -1;
std::atomic_flag quitting = ATOMIC_FLAG_INIT;

// Runs on whatever thread the signal lands on: only async-signal-safe calls.
void onQuitSignal(int signal)
{
    if (quitting.test_and_set()) {
        // Asked again: the signal's own action ends the process now, whatever holds the quit up.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signal, &fallback, nullptr);
        raise(signal);
        return;
    }
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(wakeFd, &byte, 1);
    errno = saved;
}

}  // namespace

void QuitOnTerminationSignals()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcLifecycle, "termination signals: no pipe (%s); they end the tool without its exit path",
                  std::strerror(errno));
        return;
    }
    wakeFd = ends[1];
    const int readFd = ends[0];
    auto* notifier = new QSocketNotifier(readFd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, readFd] {
        char signal = 0;
        if (read(readFd, &signal, 1) != 1)
            return;
        notifier->setEnabled(false);
        qCDebug(lcLifecycle, "SIG%s: closing as the window's close does", sigabbrev_np(signal));
        // Dialogs too. The last window's close quits through Qt's own (posted) quit, as Esc does; quitting here as
        // well would leave that event to cut short the event loop of the exit path.
        QApplication::closeAllWindows();
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                qCWarning(lcLifecycle) << "termination signal: a window stayed open; quitting regardless";
                QCoreApplication::exit(0);
                break;
            }
        }
    });
    // Once the loop has ended the exit path is under way; its own event loop must not be cut short.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, notifier, [notifier] { notifier->setEnabled(false); });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kQuitSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kQuitSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        if (sigaction(signal, &action, nullptr) != 0)
            qCWarning(lcLifecycle, "termination signals: SIG%s not handled: %s", sigabbrev_np(signal),
                      std::strerror(errno));
    }
}

}  // namespace app

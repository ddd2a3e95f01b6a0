#include "quit_signals.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <atomic>
#include <windows.h>

#include "app_logging.h"
#include "clipboard_keeper.h"

namespace app {
namespace {

std::atomic_flag quitting = ATOMIC_FLAG_INIT;

// The close a termination asks for, as Esc's: dialogs too, and the last window's close quits through Qt.
void closeAsTheWindowDoes()
{
    QApplication::closeAllWindows();
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            qCWarning(lcLifecycle) << "termination: a window stayed open; quitting regardless";
            QCoreApplication::exit(0);
            break;
        }
    }
}

// Runs on a thread the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (quitting.test_and_set())
        return FALSE;  // asked again: the default handler ends the process now
    QMetaObject::invokeMethod(qApp, &closeAsTheWindowDoes, Qt::QueuedConnection);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // After a close, log-off or shut-down the system ends the process as soon as this returns (or after 5 s);
    // waiting lets the exit path run, and the process ends from main meanwhile.
    Sleep(4500);
    return TRUE;
}

// The system may end the process as soon as the end of the session is answered, before the exit path after the
// event loop runs: the clipboard is flushed here, and the close follows if there is time. Not closed here: the
// message is still being delivered to one of the windows.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const MSG* msg = static_cast<const MSG*>(message);
        if (type != "windows_generic_MSG" || msg->message != WM_ENDSESSION || msg->wParam == FALSE)
            return false;
        if (!quitting.test_and_set()) {
            qCDebug(lcLifecycle, "the session ends: closing as the window's close does");
            KeepClipboardAfterExit();
            QMetaObject::invokeMethod(qApp, &closeAsTheWindowDoes, Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

void QuitOnTerminationSignals()
{
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE))
        qCWarning(lcLifecycle, "console events: no handler (error %lu); they end the tool without its exit path",
                  GetLastError());
    static SessionEndFilter sessionEnd;
    qApp->installNativeEventFilter(&sessionEnd);
}

}  // namespace app

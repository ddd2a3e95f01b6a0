#include "clipboard_keeper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <ole2.h>

#include "app_logging.h"

namespace app {

void KeepClipboardAfterExit()
{
    // Qt flushes only when its clipboard window is destroyed with the application object; a process ended before
    // that (session end, an abort in a destructor) would take the picture with it.
    if (!QGuiApplication::clipboard()->ownsClipboard())
        return;
    const HRESULT result = OleFlushClipboard();
    if (FAILED(result))
        qCWarning(lcKeeper, "the clipboard was not flushed (0x%08lx): the picture may go with the tool",
                 static_cast<unsigned long>(result));
}

}  // namespace app

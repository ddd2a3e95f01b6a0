#pragma once

#include <QString>

namespace app {

// Call once the event loop has ended. When the tool still owns the clipboard with a picture, hands the picture
// to the keeper process that serves it after the tool is gone, and returns once the keeper owns the clipboard
// (a fraction of a second at most; on failure the reason is logged and Qt's own exit hand-over runs).
// On Windows the system keeps it: the clipboard is flushed (every format rendered and handed to the system),
// so the picture stays however the process ends from here on.
void KeepClipboardAfterExit();

// X11: the same with the keeper at that path; the tool itself always uses the one installed beside it.
void KeepClipboardAfterExit(const QString& keeperPath);

}  // namespace app

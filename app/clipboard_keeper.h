#pragma once

#include <QString>

namespace app {

// Call once the event loop has ended. When the tool still owns the clipboard with a picture, hands the picture
// to the keeper process that serves it after the tool is gone, and returns once the keeper owns the clipboard
// (a fraction of a second at most; on failure the reason is logged and Qt's own exit hand-over runs).
void KeepClipboardAfterExit();

// The same with the keeper at that path; the tool itself always uses the one installed beside it.
void KeepClipboardAfterExit(const QString& keeperPath);

}  // namespace app

#pragma once

#include <QLoggingCategory>

// The tool's own diagnostics beside the window's (post_logging.h). Warnings show by default; debug output shows
// with QT_LOGGING_RULES="varo.*.debug=true".
namespace app {

Q_DECLARE_LOGGING_CATEGORY(lcExport)     // varo.app.export: the export, Ctrl+S and Ctrl+Shift+C
Q_DECLARE_LOGGING_CATEGORY(lcLifecycle)  // varo.app.lifecycle: translations, termination signals, the session's end
Q_DECLARE_LOGGING_CATEGORY(lcPost)       // varo.app.post: post files opened and saved, the recent list
Q_DECLARE_LOGGING_CATEGORY(lcKeeper)     // varo.keeper: the clipboard handed on at exit

}  // namespace app

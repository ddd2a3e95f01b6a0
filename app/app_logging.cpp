#include "app_logging.h"

namespace app {

// Debug output is for developers: off unless asked for.
Q_LOGGING_CATEGORY(lcExport, "varo.app.export", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLifecycle, "varo.app.lifecycle", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPost, "varo.app.post", QtWarningMsg)
Q_LOGGING_CATEGORY(lcKeeper, "varo.keeper", QtWarningMsg)

}  // namespace app

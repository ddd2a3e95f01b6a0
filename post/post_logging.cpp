#include "post_logging.h"

namespace post {

// Debug output is for developers: off unless asked for.
Q_LOGGING_CATEGORY(lcPicture, "varo.post.picture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDrop, "varo.post.drop", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindow, "varo.post.window", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFont, "varo.post.font", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPostFile, "varo.post.file", QtWarningMsg)

}  // namespace post

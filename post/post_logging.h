#pragma once

#include <QLoggingCategory>

// The window's diagnostics by subject. Warnings (something went wrong) show by default; debug output shows with
// QT_LOGGING_RULES="varo.*.debug=true", or one category's, such as "varo.post.drop.debug=true".
namespace post {

Q_DECLARE_LOGGING_CATEGORY(lcPicture)  // varo.post.picture: files read, pictures decoded, shown or kept
Q_DECLARE_LOGGING_CATEGORY(lcDrop)     // varo.post.drop: drags, drops and pastes
Q_DECLARE_LOGGING_CATEGORY(lcWindow)   // varo.post.window: controls, handlers, keys and the file dialog
Q_DECLARE_LOGGING_CATEGORY(lcFont)     // varo.post.font: the faces and fontconfig's configuration
Q_DECLARE_LOGGING_CATEGORY(lcPostFile)  // varo.post.file: post files written and read, and why one was refused

}  // namespace post

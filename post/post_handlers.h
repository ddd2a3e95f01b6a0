#pragma once

#include "post_window.h"

namespace post {

// The handlers the post window brings itself: the nickname mirror and picture replacement.
std::map<Handler, HandlerFunction> OwnHandlers();

void NicknameMirror(PostWindow& window);
void ReplacePicture(PostWindow& window, const QString& box);
void ReplaceAvatars(PostWindow& window);

// Asks the dialog control for a file, with the settings every opening starts from.
void ShowOpenDialog(PostWindow& window);

}  // namespace post

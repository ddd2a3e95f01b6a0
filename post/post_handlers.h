#pragma once

#include "post_window.h"

namespace post {

// The handlers the post window brings itself: the nickname mirror and picture replacement.
std::map<Handler, HandlerFunction> OwnHandlers();
// The same replacements fed by a drop.
std::map<Handler, DropFunction> OwnDropHandlers();

void NicknameMirror(PostWindow& window);
void ReplacePicture(PostWindow& window, const QString& box);
void ReplaceAvatars(PostWindow& window);

// Where a replacement's picture comes from, asked once for each box it fills.
using PictureSource = std::function<picture::PictureBytes()>;

// How a replacement treats bytes that show no picture: the dialog's choice leaves the box empty, a drop
// leaves every box as it was.
enum class Fill { Always, OnlyWithAPicture };

// The step the dialog's choice and a drop both end in; only the source differs. True when every box took
// its bytes.
bool FillBoxes(PostWindow& window, std::initializer_list<QString> boxes, const PictureSource& source, Fill fill);

// Asks the dialog control for a file, with the settings every opening starts from.
void ShowOpenDialog(PostWindow& window);

}  // namespace post

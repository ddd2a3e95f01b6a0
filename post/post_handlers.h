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

// The boxes a change to `box` changes: both avatars together, any other box alone.
std::vector<QString> BoxesChangedWith(const QString& box);
// Gives the boxes changed with `box` a fit for their pictures and later ones, as one change.
void SetFit(PostWindow& window, const QString& box, DisplayMode mode);
// Shows what the boxes changed with `box` showed before their last change; true when there was one.
bool UndoPicture(PostWindow& window, const QString& box);
// Takes back the last undo; true when there was one.
bool RedoPicture(PostWindow& window, const QString& box);
// A Ctrl+drag on a cropped picture, sliding the boxes changed with it alike, remembered as one change.
enum class CropStep { Start, Move, End };
void MoveCrop(PostWindow& window, const QString& box, CropStep step, QPointF by = {});

// The open dialog's filters: JPEG files first, as the tool has always listed them, then every picture the tool
// reads and every file, in the desktop's language.
QString OpenDialogFilter();

// Asks the dialog control for a file, with the settings every opening starts from.
void ShowOpenDialog(PostWindow& window);

}  // namespace post

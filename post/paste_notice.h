#pragma once

#include <QString>

class QWidget;

namespace post {

// Why a paste left the box as it was, in the user's words.
enum class PasteRefusal { NoAnswer, NoPicture, Unreadable };

QString PasteRefusalText(PasteRefusal why);

// Says it over the box, briefly, in a note (named "paste notice", a child of the box's window) that goes by
// itself after a few seconds.
void ShowPasteRefusal(QWidget& box, PasteRefusal why);

}  // namespace post

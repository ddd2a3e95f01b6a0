#pragma once

#include <QFont>
#include <QStringList>

#include "control_table.h"

namespace post {

// The first installed of the post's face and the CJK faces the set-up installs, then the colour emoji face and the
// other installed ones, so text renders alike everywhere and under every locale, whatever language Qt lists a
// face's name in.
QFont TextFont(const TextLook& look);

// Whether TextFont's first family is installed; when none of the text faces is, Qt takes a face by the application's
// font instead.
bool TextFaceInstalled();

// Whether the family is among the installed ones as QFontDatabase::families() lists them, where a family two
// foundries install appears once for each as "Family [Foundry]". Unlike QFontDatabase::hasFamily it resolves no
// alias, which costs a pass of all of fontconfig's rules for each name (about a millisecond at start-up).
bool FamilyInstalled(const QStringList& installed, const QString& family);

}  // namespace post

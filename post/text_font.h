#pragma once

#include <QFont>

#include "control_table.h"

namespace post {

// The post's face first, then the CJK faces the set-up installs and the colour emoji face, so text renders alike
// everywhere.
QFont TextFont(const TextLook& look);

}  // namespace post

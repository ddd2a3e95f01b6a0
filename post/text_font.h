#pragma once

#include <QFont>

#include "control_table.h"

namespace post {

// The post's face first; the chain ends in the CJK face the set-up installs, so text renders alike everywhere.
QFont TextFont(const TextLook& look);

}  // namespace post

#pragma once

#include <QIcon>

#include "control_table.h"
#include "picture/picture.h"

namespace post {

// The default artwork built into the executable.
picture::PictureBytes AssetBytes(Asset asset);

QIcon ProgramIcon();

}  // namespace post

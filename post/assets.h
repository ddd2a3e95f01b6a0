#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

#include "control_table.h"
#include "picture/picture.h"

namespace post {

// The default artwork built into the executable.
picture::PictureBytes AssetBytes(Asset asset);

// The program icon's images, 64 and 32 pixels square; safe on any thread.
std::vector<QImage> ProgramIconImages();

QIcon ProgramIcon(const std::vector<QImage>& images);

}  // namespace post

#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

#include "control_table.h"
#include "picture/picture.h"

namespace post {

// The default artwork built into the executable.
picture::PictureBytes AssetBytes(Asset asset);

// The same picture drawn at three times its pixels, when `bytes` are those of a built-in photograph (the cover,
// the main picture, the avatar): what a picture of the window at 3x draws them from. None for anything else.
const picture::PictureBytes* FinerArtwork(const picture::PictureBytes& bytes);

// The program icon's images, 64 and 32 pixels square; safe on any thread.
std::vector<QImage> ProgramIconImages();

QIcon ProgramIcon(const std::vector<QImage>& images);

}  // namespace post

#pragma once

#include <QString>

#include "picture/picture.h"

namespace post {

// The whole file, or empty bytes when the path is empty, the file cannot be opened, is not a regular
// file, is empty or cannot be read; a short read gives the bytes read so far.
picture::PictureBytes ReadWholeFile(const QString& path);

}  // namespace post

#pragma once

#include <QString>

#include "picture/picture.h"

namespace post {

// The whole file, or empty bytes when the path is empty, the file cannot be opened, is not a regular
// file, is empty or cannot be read; a short read gives the bytes read so far.
picture::PictureBytes ReadWholeFile(const QString& path);

// At most the first `limit` bytes of the file, by the same rules: nothing that is not a regular file is read, and
// opening one never waits (a FIFO, a device).
picture::PictureBytes ReadFileHead(const QString& path, std::size_t limit);

}  // namespace post

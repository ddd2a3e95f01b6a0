#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include "picture/png_write.h"
#include "post_window.h"

namespace app {

// Device pixels per window point of the post picture: 1176 × 2124, the width of a current phone screenshot.
inline constexpr int kPictureScale = 3;

// The post exactly as the double-click export shows it (restacked the same way), at kPictureScale.
QImage PostPicture(post::PostWindow& window);

// Ctrl+S: asks for a file name, then writes the post picture there as a PNG; says why when it cannot.
void SavePostPicture(post::PostWindow& window);

// Ctrl+Shift+C: replaces everything on the clipboard with the post picture.
void CopyPostPicture(post::PostWindow& window);

// "朋友圈_20261224_0945.png" for that local time.
QString ProposedPictureName(const QDateTime& localTime);

// The picture as the PNG file Ctrl+S writes.
picture::PngResult PictureFileBytes(const QImage& image);

// Writes the whole file or nothing: empty on success, otherwise the reason.
QString WritePictureFile(const QString& path, const picture::PictureBytes& bytes);

}  // namespace app

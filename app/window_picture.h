#pragma once

#include <QImage>
#include <QWidget>

#include "picture/picture.h"
#include "post_window.h"

namespace app {

// What every picture of the window begins with: the cover's nickname restacked on top, the cover at the bottom.
void RestackForPicture(post::PostWindow& window);

// Puts one image of the whole post window on the clipboard; reports nothing either way.
void ExportScreenshot(post::PostWindow& window);

// The window drawn at `scale` device pixels per window point, without caret or selection: text drawn as text,
// pictures resampled from their decoded pixels. Every picture of the window is made here; null when it cannot be.
QImage RenderWindow(QWidget* window, int scale);

// The window as a complete 24-bit BMP file, or empty bytes when it is gone or cannot be drawn.
picture::PictureBytes CaptureWindowImage(QWidget* window);

// Replaces everything on the clipboard with the picture in the bytes; no usable image when they do not decode.
void CopyPictureToClipboard(const picture::PictureBytes& bytes);

}  // namespace app

#pragma once

#include <QColor>
#include <QImage>

#include "picture/picture.h"

namespace post {

// One decoded frame as an opaque screen image; pictures with alpha are blended over the background first.
QImage FrameToImage(const picture::Picture& picture, const picture::Frame& frame, QColor background);

// The picture in the bytes at its natural size, blended over white; a null image when they do not decode.
QImage PictureToBitmap(const picture::PictureBytes& bytes);

}  // namespace post

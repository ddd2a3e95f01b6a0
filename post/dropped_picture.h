#pragma once

#include <QString>

#include "picture/picture.h"

class QMimeData;

namespace post {

// True when a drag carries what a drop could make a picture of: a local file's URL or image data. Asked
// as the drag enters, so the pointer says whether a drop would be taken.
bool OffersPicture(const QMimeData& data);

struct DroppedPicture {
    picture::PictureBytes bytes;
    QString failure;  // why there are no bytes; empty when there are
};

// The bytes a drop brings: the first local file among its URLs read whole, else its image data as given
// (PNG, JPEG, BMP, GIF) or, for an image only Qt itself can read, that image encoded as PNG.
DroppedPicture DroppedPictureBytes(const QMimeData& data);

}  // namespace post

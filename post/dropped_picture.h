#pragma once

#include <QString>

#include "picture/picture.h"

class QMimeData;

namespace post {

// True when a drag carries what could make a picture: a local file's URL, image data, or untyped bytes (which only
// the drop reads). Asked as a drag enters, so the pointer says whether a drop would be taken.
bool OffersPicture(const QMimeData& data);

// For the paste item, which can afford to look: image data, or a regular local file whose first bytes are a
// picture's (nothing else named there is opened).
bool ClipboardOffersPicture(const QMimeData& data);

// The first local file a drag or a paste names when it is a post file rather than a picture: a regular file whose
// contents start as a ZIP archive's, or named *.varopost and not starting like a picture; empty otherwise.
QString DroppedPostFile(const QMimeData& data);

struct DroppedPicture {
    picture::PictureBytes bytes;
    QString failure;  // why there are no bytes; empty when there are
};

// The bytes a drop or a paste brings: the first local file among its URLs (or the files a GTK file manager copied)
// read whole, else its image data as given (PNG, JPEG, BMP, GIF) or, for an image only Qt itself can read (Qt's own
// image, or another image/* type), that image encoded as PNG, else its untyped bytes when they are in a picture
// format the decoders read.
DroppedPicture DroppedPictureBytes(const QMimeData& data);

}  // namespace post

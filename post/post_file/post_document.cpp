#include "post_document.h"

namespace post {

bool PostPicture::operator==(const PostPicture& other) const
{
    // Pictures are equal by their bytes: a file read back is a new copy of what was written.
    const bool sameBytes = bytes == other.bytes || (bytes && other.bytes && *bytes == *other.bytes);
    return artwork == other.artwork && sameBytes && mode == other.mode && crop == other.crop;
}

bool PostDocument::operator==(const PostDocument& other) const
{
    return texts == other.texts && pictures == other.pictures && mainPictures == other.mainPictures;
}

}  // namespace post

#include "baked_artwork.h"

// The baker's own: it makes the artwork, so it has none yet.
namespace post {

std::span<const BakedPicture> BakedPictures()
{
    return {};
}

std::span<const BakedImage> BakedIcons()
{
    return {};
}

}  // namespace post

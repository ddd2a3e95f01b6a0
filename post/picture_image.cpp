#include "picture_image.h"

#include <bit>
#include <cstring>

#include "picture/blend.h"
#include "post_logging.h"

namespace post {
namespace {

// R, G, B, A bytes to opaque 0xAARRGGBB words; a whole word per pixel lets the compiler do several at once.
// `out` may be `in` itself: each word is read before it is written.
void ToRgb32(const std::uint8_t* in, QRgb* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t p;
        std::memcpy(&p, in + 4 * i, 4);
        if constexpr (std::endian::native == std::endian::little)
            p = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        else
            p = 0xFF000000u | (p >> 8);
        std::memcpy(out + i, &p, 4);
    }
}

}  // namespace

QImage FrameToImage(const picture::Picture& picture, const picture::Frame& frame, QColor background)
{
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const picture::Rgb under{static_cast<std::uint8_t>(background.red()), static_cast<std::uint8_t>(background.green()),
                             static_cast<std::uint8_t>(background.blue())};
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
    // Blended a row at a time, so a picture with alpha needs no second copy of the whole frame.
    picture::Frame row;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = frame.rgba.data() + rowBytes * static_cast<std::size_t>(y);
        if (picture.hasAlpha) {
            row.rgba.assign(in, in + rowBytes);
            picture::BlendOver(row, under);
            in = row.rgba.data();
        }
        ToRgb32(in, reinterpret_cast<QRgb*>(image.scanLine(y)), static_cast<std::size_t>(picture.width));
    }
    return image;
}

QImage PictureToBitmap(const picture::PictureBytes& bytes)
{
    if (bytes.empty())
        return {};
    picture::DecodeResult result = picture::DecodePicture(bytes);
    if (!result) {
        qCDebug(lcPicture).noquote() << "no bitmap:" << QString::fromStdString(result.reason);
        return {};
    }
    picture::Picture& picture = *result.picture;
    picture::Frame& frame = picture.frames.front();
    if (picture.hasAlpha)
        picture::BlendOver(frame, {255, 255, 255});
    // The decoded pixels become the image's own, converted where they lie: no second full-size buffer.
    auto* pixels = new std::vector<std::uint8_t>(std::move(frame.rgba));
    ToRgb32(pixels->data(), reinterpret_cast<QRgb*>(pixels->data()), pixels->size() / 4);
    QImage image(
        pixels->data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGB32,
        [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, pixels);
    if (image.isNull())
        delete pixels;
    return image;
}

}  // namespace post

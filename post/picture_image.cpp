#include "picture_image.h"

#include <QDebug>

#include "picture/blend.h"

namespace post {

QImage FrameToImage(const picture::Picture& picture, const picture::Frame& frame, QColor background)
{
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    picture::Frame blended;
    const picture::Frame* source = &frame;
    if (picture.hasAlpha) {
        blended = frame;
        picture::BlendOver(blended, {static_cast<std::uint8_t>(background.red()),
                                     static_cast<std::uint8_t>(background.green()),
                                     static_cast<std::uint8_t>(background.blue())});
        source = &blended;
    }
    const std::uint8_t* in = source->rgba.data();
    for (int y = 0; y < picture.height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width; ++x, in += 4)
            out[x] = qRgb(in[0], in[1], in[2]);
    }
    return image;
}

QImage PictureToBitmap(const picture::PictureBytes& bytes)
{
    if (bytes.empty())
        return {};
    picture::DecodeResult result = picture::DecodePicture(bytes);
    if (!result) {
        qDebug().noquote() << "no bitmap:" << QString::fromStdString(result.reason);
        return {};
    }
    return FrameToImage(*result.picture, result.picture->frames.front(), Qt::white);
}

}  // namespace post

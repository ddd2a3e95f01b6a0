#include "image_targets.h"

#include <QBuffer>

namespace keeper {
namespace {

QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt sends whatever the writer produced, nothing when it fails; so does the keeper.
    image.save(&buffer, format);
    return bytes;
}

}  // namespace

std::optional<QByteArray> ConvertImageForTarget(const QImage& image, const QByteArray& target)
{
    if (target == "application/x-qt-image")
        return Encode(image, "PNG");
    if (target == "PIXMAP")  // Qt answers the X11 name with the portable pixmap file, not a server pixmap
        return Encode(image, "PPM");
    if (target == "BITMAP")  // listed by Qt beside image/pbm but answered with nothing
        return QByteArray();
    if (target.startsWith("image/") && target.size() > 6)
        return Encode(image, target.mid(6).toUpper().constData());
    return std::nullopt;
}

}  // namespace keeper

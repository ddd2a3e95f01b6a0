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

void Append16(QByteArray& bytes, quint32 value)
{
    bytes.append(static_cast<char>(value & 0xff));
    bytes.append(static_cast<char>((value >> 8) & 0xff));
}

void Append32(QByteArray& bytes, quint32 value)
{
    Append16(bytes, value & 0xffff);
    Append16(bytes, value >> 16);
}

}  // namespace

QByteArray IconBytes(const QImage& source)
{
    QImage image = source;
    if (image.width() > 256 || image.height() > 256)
        image = image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    if (w < 1 || h < 1)
        return {};
    const quint32 maskRow = static_cast<quint32>(w + 31) / 32 * 4;
    const quint32 inFile = 40 + static_cast<quint32>(w * h * 4) + maskRow * static_cast<quint32>(h);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(22 + inFile));
    // The directory: an icon (Qt writes a cursor the same way), one image.
    Append16(bytes, 0);
    Append16(bytes, 1);
    Append16(bytes, 1);
    bytes.append(static_cast<char>(w < 256 ? w : 0));
    bytes.append(static_cast<char>(h < 256 ? h : 0));
    Append16(bytes, 0);
    Append16(bytes, 1);
    Append16(bytes, 32);
    Append32(bytes, inFile);
    Append32(bytes, 22);
    // The bitmap header counts the mask's rows in the height.
    for (const quint32 field : {40u, static_cast<quint32>(w), static_cast<quint32>(h * 2)})
        Append32(bytes, field);
    Append16(bytes, 1);
    Append16(bytes, 32);
    for (const quint32 field : {0u, inFile - 40, 0u, 0u, 0u, 0u})
        Append32(bytes, field);
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            for (const int channel : {qBlue(row[x]), qGreen(row[x]), qRed(row[x]), qAlpha(row[x])})
                bytes.append(static_cast<char>(channel));
    }
    // The mask marks the fully transparent pixels, as Qt's does, and the bits past the width of its last byte;
    // the row's padding is zero.
    const int used = (w + 7) / 8;
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray mask(static_cast<qsizetype>(maskRow), '\0');
        for (int i = 0; i < used; ++i)
            mask[i] = static_cast<char>(0xff);
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) > 0)
                mask[x / 8] = static_cast<char>(mask[x / 8] & ~(0x80 >> (x % 8)));
        bytes.append(mask);
    }
    return bytes;
}

std::optional<QByteArray> ConvertImageForTarget(const QImage& image, const QByteArray& target)
{
    if (target == "application/x-qt-image")
        return Encode(image, "PNG");
    if (target == "PIXMAP")  // Qt answers the X11 name with the portable pixmap file, not a server pixmap
        return Encode(image, "PPM");
    if (target == "BITMAP")  // listed by Qt beside image/pbm but answered with nothing
        return QByteArray();
    if (target == "image/ico" || target == "image/cur")
        return IconBytes(image);
    if (target.startsWith("image/") && target.size() > 6)
        return Encode(image, target.mid(6).toUpper().constData());
    return std::nullopt;
}

}  // namespace keeper

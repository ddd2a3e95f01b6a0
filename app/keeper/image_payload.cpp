/*
 * Passes a QImage through a file descriptor: a QDataStream header of size, format and metadata,
 * then the bare pixel rows from top to bottom. The reader takes the fields in exactly the order
 * the writer put them and works out the row length from the image it allocates, so the two
 * functions must change together. Both start at the descriptor's current position and leave it
 * open for the caller.
 */
#include "image_payload.h"

#include <QColorSpace>
#include <QDataStream>
#include <QFile>

namespace keeper {
namespace {

constexpr quint32 kMagic = 0x56504b31;  // "VPK1"
constexpr int kMaxSide = 1 << 15;

}  // namespace

bool WriteImagePayload(int fd, const QImage& image, QString* error)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        *error = file.errorString();
        return false;
    }
    QDataStream out(&file);
    // Pinned on both sides, so the header's encoding does not depend on the Qt each was built
    // with.
    out.setVersion(QDataStream::Qt_6_0);
    QMap<QString, QString> texts;
    for (const QString& key : image.textKeys())
        texts.insert(key, image.text(key));
    out << kMagic << qint32(image.width()) << qint32(image.height()) << qint32(image.format())
        << qint32(image.dotsPerMeterX()) << qint32(image.dotsPerMeterY()) << image.offset() << image.colorTable()
        << image.colorSpace().iccProfile() << texts;
    // Rows go out with their padding and no stored length: an RGB888 row of 3 pixels normally
    // takes 12 bytes, not 9.
    const int rowBytes = image.bytesPerLine();
    for (int y = 0; y < image.height(); ++y)
        out.writeRawData(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    // QFile buffers what it is given, so a full or failing descriptor may only show at the flush.
    if (!file.flush() || out.status() != QDataStream::Ok) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QImage ReadImagePayload(int fd, QString* error)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        *error = file.errorString();
        return {};
    }
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 width = 0, height = 0, format = 0, dpmX = 0, dpmY = 0;
    QPoint offset;
    QList<QRgb> colours;
    QByteArray icc;
    QMap<QString, QString> texts;
    in >> magic >> width >> height >> format >> dpmX >> dpmY >> offset >> colours >> icc >> texts;
    if (in.status() != QDataStream::Ok || magic != kMagic) {
        *error = QStringLiteral("no picture in the hand-over data");
        return {};
    }
    // Checked before the cast to the enum and before allocating, since the numbers come straight
    // from the stream.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || format <= QImage::Format_Invalid ||
        format >= QImage::NImageFormats) {
        *error = QStringLiteral("a picture of %1 x %2 in format %3 is not one the tool makes")
                     .arg(width)
                     .arg(height)
                     .arg(format);
        return {};
    }
    QImage image(width, height, static_cast<QImage::Format>(format));
    if (image.isNull()) {
        *error = QStringLiteral("cannot allocate a picture of %1 x %2").arg(width).arg(height);
        return {};
    }
    const int rowBytes = image.bytesPerLine();
    // A short row discards the whole picture, as the new image's memory starts uninitialised.
    for (int y = 0; y < height; ++y)
        if (in.readRawData(reinterpret_cast<char*>(image.scanLine(y)), rowBytes) != rowBytes) {
            *error = QStringLiteral("the picture's rows end at row %1 of %2").arg(y).arg(height);
            return {};
        }
    image.setColorTable(colours);
    image.setDotsPerMeterX(dpmX);
    image.setDotsPerMeterY(dpmY);
    image.setOffset(offset);
    // An image without a colour space was written with an empty profile and stays without one.
    if (!icc.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(icc));
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        image.setText(it.key(), it.value());
    return image;
}

}  // namespace keeper

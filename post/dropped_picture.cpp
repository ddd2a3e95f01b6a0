#include "dropped_picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "read_whole_file.h"

namespace post {
namespace {

// Formats whose bytes the picture decoders read themselves, so they are taken as they come.
const char* const kImageFormats[] = {"image/png", "image/jpeg", "image/bmp", "image/gif"};
const QString kQtImage = QStringLiteral("application/x-qt-image");
// GTK file managers copy files as "copy" or "cut", then one URL a line.
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
// Chromium's browsers drag a page's image as untyped bytes beside its web address, which is never fetched.
const QString kUntyped = QStringLiteral("application/octet-stream");

// A file URL naming another machine is no local file, although its path may exist here.
bool isLocalFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString host = url.host();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

QList<QUrl> urlsOf(const QMimeData& data)
{
    if (data.hasUrls())
        return data.urls();
    QList<QUrl> urls;
    if (data.hasFormat(kGnomeCopiedFiles)) {
        const QList<QByteArray> lines = data.data(kGnomeCopiedFiles).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (!line.isEmpty())
                urls.append(QUrl::fromEncoded(line));
        }
    }
    return urls;
}

std::optional<QString> firstLocalFile(const QMimeData& data)
{
    for (const QUrl& url : urlsOf(data)) {
        if (isLocalFile(url))
            return url.toLocalFile();
    }
    return std::nullopt;
}

// An image format the decoders do not read but Qt does (image/webp, image/tiff), as Qt's own clipboard offers it.
std::optional<QString> qtReadableFormat(const QMimeData& data)
{
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& format : data.formats()) {
        if (format.startsWith(QLatin1String("image/")) && readable.contains(format.toLatin1()))
            return format;
    }
    return std::nullopt;
}

picture::PictureBytes toBytes(const QByteArray& bytes)
{
    return picture::PictureBytes(bytes.begin(), bytes.end());
}

}  // namespace

bool OffersPicture(const QMimeData& data)
{
    if (firstLocalFile(data))
        return true;
    for (const char* format : kImageFormats) {
        if (data.hasFormat(QLatin1String(format)))
            return true;
    }
    return data.hasFormat(kQtImage) || data.hasFormat(kUntyped);
}

bool ClipboardOffersPicture(const QMimeData& data)
{
    bool imageData = data.hasFormat(kQtImage);
    for (const char* format : kImageFormats)
        imageData = imageData || data.hasFormat(QLatin1String(format));
    if (imageData || qtReadableFormat(data))
        return true;
    const std::optional<QString> path = firstLocalFile(data);
    if (!path)
        return false;
    // A format's signature fits in its first bytes; the rest is read only by the paste itself. Read by the
    // paste's rules, so that a FIFO or a device named there is never opened to wait on.
    const picture::PictureBytes head = ReadFileHead(*path, 64);
    return picture::RecognizeFormat(head) != picture::Format::None;
}

QString DroppedPostFile(const QMimeData& data)
{
    const std::optional<QString> path = firstLocalFile(data);
    if (!path)
        return {};
    const picture::PictureBytes head = ReadFileHead(*path, 64);
    if (head.empty() || picture::RecognizeFormat(head) != picture::Format::None)
        return {};
    static constexpr std::uint8_t kZipStart[] = {'P', 'K', 3, 4};
    const bool zip = head.size() >= 4 && std::equal(std::begin(kZipStart), std::end(kZipStart), head.begin());
    if (zip || path->endsWith(QLatin1String(".varopost"), Qt::CaseInsensitive))
        return *path;
    return {};
}

DroppedPicture DroppedPictureBytes(const QMimeData& data)
{
    QString failure;
    if (const std::optional<QString> path = firstLocalFile(data)) {
        picture::PictureBytes bytes = ReadWholeFile(*path);
        if (!bytes.empty())
            return {std::move(bytes), {}};
        failure = QStringLiteral("%1 gave no bytes to read").arg(*path);
    } else if (!urlsOf(data).isEmpty()) {
        failure = QStringLiteral("none of its URLs names a local file");
    }
    // Image data goes with some URL drags, as browsers send an image with its web address.
    for (const char* format : kImageFormats) {
        const QByteArray bytes = data.data(QLatin1String(format));
        if (!bytes.isEmpty())
            return {toBytes(bytes), {}};
    }
    if (data.hasFormat(kQtImage)) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            return {toBytes(png), {}};
        return {{}, QStringLiteral("its image could not be read")};
    }
    if (const std::optional<QString> format = qtReadableFormat(data)) {
        const QImage image = QImage::fromData(data.data(*format));
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            return {toBytes(png), {}};
        return {{}, QStringLiteral("its %1 could not be read").arg(*format)};
    }
    if (data.hasFormat(kUntyped)) {
        const QByteArray bytes = data.data(kUntyped);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        if (picture::RecognizeFormat({begin, static_cast<std::size_t>(bytes.size())}) != picture::Format::None)
            return {toBytes(bytes), {}};
        return {{}, QStringLiteral("its %1 bytes are no picture").arg(kUntyped)};
    }
    return {{}, failure.isEmpty() ? QStringLiteral("it holds no file and no image") : failure};
}

}  // namespace post

#include "picture_mime_data.h"

#include <utility>

#include "image_targets.h"

namespace app {

PictureMimeData::PictureMimeData(QImage image) : image_(std::move(image)) {}

QStringList PictureMimeData::formats() const
{
    // Qt adds its other image formats behind these where the platform offers them (X11 does, Wayland not).
    return {QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")};
}

QVariant PictureMimeData::retrieveData(const QString& format, QMetaType type) const
{
    Q_UNUSED(type);
    if (format == QLatin1String("application/x-qt-image"))
        return image_;
    if (format == QLatin1String("image/ico") || format == QLatin1String("image/cur"))
        return keeper::IconBytes(image_);
    // The rest Qt writes from the image itself, as the keeper does.
    return {};
}

}  // namespace app

#include "assets.h"

#include <QDebug>
#include <QFile>

// The artwork lives in a static library; an explicit reference keeps the linker from dropping it.
static void initArtwork()
{
    Q_INIT_RESOURCE(artwork);
}

namespace post {
namespace {

void ensureArtwork()
{
    static const bool once = (initArtwork(), true);
    (void)once;
}

const char* resourcePath(Asset asset)
{
    switch (asset) {
    case Asset::IconStrip:
        return ":/assets/icon_strip.png";
    case Asset::Cover:
        return ":/assets/cover.jpg";
    case Asset::Avatar:
        return ":/assets/avatar.jpg";
    case Asset::MainPicture:
        return ":/assets/main.jpg";
    case Asset::Heart:
        return ":/assets/heart.png";
    case Asset::TwoDots:
        return ":/assets/dots.png";
    case Asset::None:
        break;
    }
    return nullptr;
}

}  // namespace

picture::PictureBytes AssetBytes(Asset asset)
{
    const char* path = resourcePath(asset);
    if (!path)
        return {};
    ensureArtwork();
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "missing built-in artwork" << path;
        return {};
    }
    const QByteArray data = file.readAll();
    return picture::PictureBytes(data.begin(), data.end());
}

std::vector<QImage> ProgramIconImages()
{
    ensureArtwork();
    std::vector<QImage> images;
    for (const char* path : {":/assets/app_icon_64.png", ":/assets/app_icon_32.png"}) {
        QImage image(QString::fromLatin1(path));
        if (image.isNull())
            qWarning() << "missing built-in icon" << path;
        else
            images.push_back(std::move(image));
    }
    return images;
}

QIcon ProgramIcon(const std::vector<QImage>& images)
{
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

}  // namespace post

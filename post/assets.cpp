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

QIcon ProgramIcon()
{
    ensureArtwork();
    QIcon icon;
    icon.addFile(QStringLiteral(":/assets/app_icon_64.png"), QSize(64, 64));
    icon.addFile(QStringLiteral(":/assets/app_icon_32.png"), QSize(32, 32));
    return icon;
}

}  // namespace post

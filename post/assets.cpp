#include "assets.h"

#include "baked_artwork.h"

#include <QFile>

#include "post_logging.h"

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

picture::PictureBytes ResourceBytes(const char* path)
{
    ensureArtwork();
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPicture) << "missing built-in artwork" << path;
        return {};
    }
    const QByteArray data = file.readAll();
    return picture::PictureBytes(data.begin(), data.end());
}

}  // namespace

picture::PictureBytes AssetBytes(Asset asset)
{
    const char* path = resourcePath(asset);
    return path ? ResourceBytes(path) : picture::PictureBytes{};
}

const picture::PictureBytes* FinerArtwork(const picture::PictureBytes& bytes)
{
    struct Pair {
        picture::PictureBytes normal, finer;
    };
    // Read once, at the first picture of the window at a higher scale; the window's thread only.
    static const std::vector<Pair> pairs = [] {
        std::vector<Pair> out;
        const std::pair<Asset, const char*> finer[] = {{Asset::Cover, ":/assets/cover_3x.jpg"},
                                                       {Asset::MainPicture, ":/assets/main_3x.jpg"},
                                                       {Asset::Avatar, ":/assets/avatar_3x.jpg"}};
        for (const auto& [asset, path] : finer)
            out.push_back({AssetBytes(asset), ResourceBytes(path)});
        return out;
    }();
    for (const Pair& pair : pairs)
        if (!pair.finer.empty() && pair.normal == bytes)
            return &pair.finer;
    return nullptr;
}

std::vector<QImage> ProgramIconImages()
{
    std::vector<QImage> images;
    // Made when the program was built, so nothing is decoded here.
    for (const BakedImage& baked : BakedIcons())
        images.push_back(QImage(baked.pixels, baked.width, baked.height, baked.bytesPerLine, QImage::Format(baked.format)));
    if (!images.empty())
        return images;
    for (const char* path : {":/assets/app_icon_64.png", ":/assets/app_icon_32.png"}) {
        // Our own decoder, as for the other artwork: Qt's image reader would load and ask every image plugin
        // it has first.
        const picture::DecodeResult decoded = picture::DecodePicture(ResourceBytes(path));
        if (!decoded) {
            qCWarning(lcPicture) << "missing built-in icon" << path << decoded.reason.c_str();
            continue;
        }
        const picture::Picture& icon = *decoded.picture;
        images.push_back(QImage(icon.frames.front().rgba.data(), icon.width, icon.height, icon.width * 4,
                                QImage::Format_RGBA8888)
                             .copy());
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

#include "build_ahead.h"

#include <QFontDatabase>
#include <QRawFont>
#include <algorithm>

#include "assets.h"
#include "baked_artwork.h"
#include "font_configuration.h"
#include "picture/usable_cpus.h"
#include "start_threads.h"
#include "text_font.h"

namespace post {
namespace {

BuildAhead* current = nullptr;

// Fills Qt's font database, which every thread shares, and the fallback faces it keeps for every thread, looked up
// once for each script Qt picks faces by: Han for Chinese, Common for everything else the texts hold (Latin
// letters, digits, punctuation). Only the lookups: the faces and their glyphs are each thread's own, so shaping
// a sample here would only load what the window's thread loads again.
void LoadFaces()
{
    const TextLook* look = nullptr;
    bool chinese = false;
    for (const ControlRow& row : ControlTable()) {
        if (row.kind != Kind::EditBox && row.kind != Kind::TransparentLabel)
            continue;
        look = look ? look : &row.textLook;
        const QString text = QString::fromUtf8(row.text);
        chinese = chinese || std::any_of(text.begin(), text.end(),
                                         [](QChar letter) { return letter.script() == QChar::Script_Han; });
    }
    if (!look)
        return;
    const QFont font = TextFont(*look);
    QRawFont::fromFont(font, QFontDatabase::Any);
    if (chinese)
        QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
}

}  // namespace

std::optional<PreparedPicture> BakedArtwork(const ControlRow& row)
{
    for (const BakedPicture& baked : BakedPictures()) {
        if (row.name.utf16() != baked.row || baked.asset != row.picture ||
            QSize(baked.boxWidth, baked.boxHeight) != row.place.size())
            continue;
        PreparedPicture out;
        out.bytes = AssetBytes(row.picture);
        out.size = row.place.size();
        out.background = row.pictureLook.background;
        out.mode = row.pictureLook.mode;
        picture::Picture p;
        p.format = picture::Format(baked.format);
        p.width = baked.width;
        p.height = baked.height;
        p.naturalWidth = baked.naturalWidth;
        p.naturalHeight = baked.naturalHeight;
        p.hasAlpha = baked.hasAlpha;
        const std::size_t bytes = static_cast<std::size_t>(baked.width) * static_cast<std::size_t>(baked.height) * 4;
        // Copied by the box only if it draws from them again: a megabyte and more of page faults before the first
        // frame otherwise.
        p.frames.push_back({{}, baked.delayMs});
        out.stillPixels = std::span(baked.rgba, bytes);
        out.decoded.picture = std::move(p);
        if (baked.hasFrame) {
            const BakedImage& f = baked.frame;
            // Drawn straight from the executable's pixels; never written to.
            out.frames.push_back(QImage(f.pixels, f.width, f.height, f.bytesPerLine, QImage::Format(f.format)));
        }
        return out;
    }
    return std::nullopt;
}

BuildAhead::BuildAhead()
{
    // The artwork was made when the program was built. Fonts are looked up on a thread of their own only when the
    // process has a second CPU to run it on; on one it would only take turns with the window's thread.
    if (StartThreadsAllowed() && picture::UsableCpus() > 1 && FontConfiguration::FacesLoadOnAnyThread()) {
        fontWorker_ = std::async(std::launch::async, [] {
            FontConfiguration::AwaitRead();
            LoadFaces();
        });
    }
    current = this;
}

BuildAhead::~BuildAhead()
{
    current = nullptr;
    if (fontWorker_.valid())
        fontWorker_.wait();
}

std::optional<PreparedPicture> BuildAhead::TakePreparedPicture(const ControlRow& row)
{
    if (!current || row.kind != Kind::PictureBox || row.picture == Asset::None)
        return std::nullopt;
    const auto [_, first] = current->taken_.insert(&row);
    if (!first)
        return std::nullopt;
    if (std::optional<PreparedPicture> baked = BakedArtwork(row))
        return baked;
    return PreparePicture(AssetBytes(row.picture), row.pictureLook, row.place.size());
}

std::optional<std::vector<QImage>> BuildAhead::TakeIconImages()
{
    if (!current || current->iconTaken_)
        return std::nullopt;
    current->iconTaken_ = true;
    return ProgramIconImages();
}

}  // namespace post

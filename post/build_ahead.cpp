#include "build_ahead.h"

#include <QFontDatabase>
#include <QRawFont>
#include <algorithm>

#include "assets.h"
#include "font_configuration.h"
#include "text_font.h"

namespace post {
namespace {

BuildAhead* current = nullptr;

PreparedPicture Prepare(const ControlRow& row)
{
    return PreparePicture(AssetBytes(row.picture), row.pictureLook, row.place.size());
}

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

BuildAhead::BuildAhead()
{
    const auto table = ControlTable();
    // In the order the window builds its boxes.
    for (auto row = table.rbegin(); row != table.rend(); ++row) {
        if (row->kind != Kind::PictureBox || row->picture == Asset::None)
            continue;
        pictures_.push_back(std::make_unique<PictureJob>());
        pictures_.back()->row = &*row;
    }
    // Two threads share the pictures, each taking the next one nobody has begun in the window's order, so the
    // cover's long decode holds up none of the others; one more fills the font database once fontconfig is ready.
    for (std::future<void>& worker : pictureWorkers_) {
        worker = std::async(std::launch::async, [this] {
            for (const auto& job : pictures_) {
                if (!job->claimed.exchange(true))
                    job->promise.set_value(Prepare(*job->row));
            }
            if (!icon_.claimed.exchange(true))
                icon_.promise.set_value(ProgramIconImages());
        });
    }
    fontWorker_ = std::async(std::launch::async, [] {
        FontConfiguration::AwaitRead();
        LoadFaces();
    });
    current = this;
}

BuildAhead::~BuildAhead()
{
    current = nullptr;
    for (const std::future<void>& worker : pictureWorkers_)
        worker.wait();
    fontWorker_.wait();
}

std::optional<PreparedPicture> BuildAhead::TakePreparedPicture(const ControlRow& row)
{
    if (!current)
        return std::nullopt;
    for (const auto& job : current->pictures_) {
        if (job->row != &row || job->taken)
            continue;
        job->taken = true;
        if (!job->claimed.exchange(true))
            return Prepare(row);
        return job->result.get();
    }
    return std::nullopt;
}

std::optional<std::vector<QImage>> BuildAhead::TakeIconImages()
{
    if (!current || current->icon_.taken)
        return std::nullopt;
    current->icon_.taken = true;
    if (!current->icon_.claimed.exchange(true))
        return ProgramIconImages();
    return current->icon_.result.get();
}

}  // namespace post

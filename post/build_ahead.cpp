#include "build_ahead.h"

#include <QFontMetrics>

#include "assets.h"
#include "picture_box.h"
#include "text_font.h"

namespace post {
namespace {

BuildAhead* current = nullptr;

DecodedDefault Decode(const ControlRow& row)
{
    DecodedDefault out;
    out.bytes = AssetBytes(row.picture);
    if (!out.bytes.empty())
        out.decoded = picture::DecodePicture(out.bytes, DecodeHintFor(row.pictureLook.mode, row.place.size()));
    return out;
}

// Loads the faces the way the controls will ask for them: Qt's font database is shared by every thread, so the
// window's thread finds it filled.
void LoadFaces()
{
    for (const ControlRow& row : ControlTable()) {
        if (row.kind == Kind::EditBox || row.kind == Kind::TransparentLabel)
            QFontMetrics(TextFont(row.textLook)).horizontalAdvance(QString::fromUtf8(row.text));
    }
}

}  // namespace

BuildAhead::BuildAhead()
{
    const auto table = ControlTable();
    std::vector<std::pair<const ControlRow*, std::promise<DecodedDefault>>> work;
    // In the order the window builds its boxes, so the first box waits least.
    for (auto row = table.rbegin(); row != table.rend(); ++row) {
        if (row->kind != Kind::PictureBox || row->picture == Asset::None)
            continue;
        std::promise<DecodedDefault> promise;
        pictures_.push_back({&*row, promise.get_future()});
        work.emplace_back(&*row, std::move(promise));
    }
    std::promise<std::vector<QImage>> icon;
    icon_ = icon.get_future();
    // One thread for the pictures is enough: it is done before the window gets to its first box, and more threads
    // would only compete with the window's thread.
    pictureWorker_ = std::async(std::launch::async, [work = std::move(work), icon = std::move(icon)]() mutable {
        for (auto& [row, promise] : work)
            promise.set_value(Decode(*row));
        icon.set_value(ProgramIconImages());
    });
    fontWorker_ = std::async(std::launch::async, LoadFaces);
    current = this;
}

BuildAhead::~BuildAhead()
{
    current = nullptr;
    if (pictureWorker_.valid())
        pictureWorker_.wait();
    if (fontWorker_.valid())
        fontWorker_.wait();
}

std::optional<DecodedDefault> BuildAhead::TakeDecodedDefault(const ControlRow& row)
{
    if (!current)
        return std::nullopt;
    auto& pending = current->pictures_;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->row != &row)
            continue;
        std::future<DecodedDefault> result = std::move(it->result);
        pending.erase(it);
        return result.get();
    }
    return std::nullopt;
}

std::optional<std::vector<QImage>> BuildAhead::TakeIconImages()
{
    if (!current || !current->icon_.valid())
        return std::nullopt;
    return current->icon_.get();
}

}  // namespace post

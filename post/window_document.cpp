/*
 * Turns the window's contents into a PostDocument and back. Capturing walks the control table and
 * reads texts and pictures from the window, naming built-in artwork where the bytes match it and
 * sharing the bytes otherwise. Applying runs in two stages: pictures become jobs that are decoded
 * without touching the window, and the results are then moved into the boxes and the picture area.
 * The sample post is built from the same table and fills in for texts and box pictures that a
 * document lacks. The main pictures travel as an ordered list, separate from the pictures keyed by
 * box name.
 */
#include "window_document.h"

#include <QCoreApplication>
#include <future>
#include <map>
#include <utility>

#include "assets.h"
#include "control_names.h"
#include "picture_area.h"
#include "picture_box.h"
#include "post_logging.h"
#include "post_window.h"

namespace post {
namespace {

// The candidates ArtworkOf compares with, in this order; a built-in picture left out of this list
// is captured by its bytes instead of by name.
constexpr Asset kArtwork[] = {Asset::Cover, Asset::Avatar, Asset::MainPicture, Asset::IconStrip, Asset::Heart,
                              Asset::TwoDots};

// One copy of each piece of artwork for every capture and apply; the window's thread only.
const std::shared_ptr<const picture::PictureBytes>& ArtworkBytes(Asset asset)
{
    static std::map<Asset, std::shared_ptr<const picture::PictureBytes>> bytes;
    // Creates a null entry on the first request for an asset, which the next lines fill. The
    // reference returned stays good as other assets are added, because a std::map does not move
    // its elements.
    auto& held = bytes[asset];
    if (!held)
        held = std::make_shared<const picture::PictureBytes>(AssetBytes(asset));
    return held;
}

// Finds the built-in picture by content, not by where the bytes came from: a user's file identical
// to the artwork counts as the artwork too. None means no match.
Asset ArtworkOf(const picture::PictureBytes& bytes)
{
    for (const Asset asset : kArtwork) {
        const picture::PictureBytes& artwork = *ArtworkBytes(asset);
        if (artwork.size() == bytes.size() && artwork == bytes)
            return asset;
    }
    return Asset::None;
}

// A picture box without a drop handler is fixed decoration, so it is neither captured nor part of
// the sample.
bool Changeable(const ControlRow& row)
{
    return row.kind == Kind::PictureBox && row.drop != Handler::None;
}

bool HoldsText(const ControlRow& row)
{
    return row.kind == Kind::EditBox || row.kind == Kind::TransparentLabel;
}

// Sets either the artwork's name or the bytes, never both. An empty box yields neither, but still
// keeps its mode and crop.
PostPicture Captured(const PictureBox& box)
{
    PostPicture captured;
    const PictureState state = box.state();
    captured.mode = state.mode;
    captured.crop = state.crop;
    if (state.bytes && !state.bytes->empty()) {
        captured.artwork = ArtworkOf(*state.bytes);
        if (captured.artwork == Asset::None)
            captured.bytes = state.bytes;
    }
    return captured;
}

// The box's name in the user's words, for a message about its picture; a cell of several by its place.
QString PictureTitle(const QString& box, int place, int of)
{
    // Places count from 0 and the message from 1: place 0 of 3 reads "picture 1 of the 3 main
    // pictures".
    if (of > 1)
        return QCoreApplication::translate("post::PostDocument", "picture %1 of the %2 main pictures")
            .arg(place + 1)
            .arg(of);
    if (box == kCover)
        return QCoreApplication::translate("post::PostDocument", "the cover picture");
    if (box == kPostAvatar || box == kCoverAvatar)
        return QCoreApplication::translate("post::PostDocument", "the avatar");
    return QCoreApplication::translate("post::PostDocument", "the main picture");
}

// One picture on its way to a box, carrying all that decoding needs, so that the worker threads
// need not ask the window for anything.
struct Job {
    QString box;
    PostPicture picture;
    std::shared_ptr<const picture::PictureBytes> bytes;
    picture::DecodeHint hint;
    // Where the picture stands in the area's set, and of how many.
    int place = 0;
    int of = 1;
};

// Artwork wins when a picture has both a name and bytes. Missing and zero-length bytes both come
// back as null, which the later steps take as an empty box.
std::shared_ptr<const picture::PictureBytes> BytesOf(const PostPicture& picture)
{
    if (picture.artwork != Asset::None)
        return ArtworkBytes(picture.artwork);
    if (picture.bytes && !picture.bytes->empty())
        return picture.bytes;
    return nullptr;
}

// Decodes every job, side by side when there are several; the first failure, in the jobs' order, is the one told.
std::vector<ReadyPicture> DecodeAll(const std::vector<Job>& jobs, QString& failure)
{
    std::vector<std::future<picture::DecodeResult>> pending;
    pending.reserve(jobs.size());
    for (const Job& job : jobs) {
        // A lone job is deferred, so it runs inside get() on the calling thread and costs no new
        // thread. The lambdas hold references into jobs, which must therefore stay unchanged until
        // the results are in.
        const bool elsewhere = jobs.size() > 1;
        pending.push_back(std::async(elsewhere ? std::launch::async : std::launch::deferred, [&job] {
            if (!job.bytes)
                return picture::DecodeResult{};
            return picture::DecodePicture(*job.bytes, job.hint);
        }));
    }
    std::vector<ReadyPicture> ready;
    ready.reserve(jobs.size());
    // Collects every result even after a failure, so ready[i] belongs to jobs[i]; callers rely on
    // that match. Waiting in job order, not finishing order, also makes the reported failure the
    // same on every run.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        picture::DecodeResult decoded = pending[i].get();
        // A job without bytes is an empty box, so its blank result is not a failure.
        if (jobs[i].bytes && !decoded && failure.isEmpty())
            failure = QCoreApplication::translate("post::PostDocument", "The picture for %1 cannot be shown: %2")
                          .arg(PictureTitle(jobs[i].box, jobs[i].place, jobs[i].of), QString::fromStdString(decoded.reason));
        ready.push_back({jobs[i].picture, jobs[i].bytes, std::move(decoded)});
    }
    return ready;
}

Job JobFor(const PostWindow& window, const QString& box, const PostPicture& picture)
{
    // The place and count stay 0 and 1, so PictureTitle names the picture by its box.
    Job job{box, picture, BytesOf(picture), {}, 0, 1};
    if (const PictureBox* target = window.pictureBox(box))
        job.hint = target->decodeHint(picture.mode);
    return job;
}

// The area's pictures, each decoded for the cell it is to fill once the area holds all of them.
std::vector<Job> AreaJobs(const PostWindow& window, const std::vector<PostPicture>& pictures)
{
    std::vector<Job> jobs;
    const PictureArea* area = window.pictureArea(kMainPicture);
    const int count = static_cast<int>(pictures.size());
    for (const PostPicture& picture : pictures) {
        // The size before the push is this picture's place: three pictures get 0, 1 and 2, each
        // with a count of 3.
        Job job{kMainPicture, picture, BytesOf(picture), {}, static_cast<int>(jobs.size()), count};
        if (area)
            job.hint = area->decodeHint(count, picture.mode);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void Show(PictureBox& box, ReadyPicture ready)
{
    box.restore({std::move(ready.bytes), ready.picture.mode, ready.picture.crop}, std::move(ready.decoded));
}

}  // namespace

PostDocument SamplePost()
{
    PostDocument sample;
    for (const ControlRow& row : ControlTable()) {
        if (HoldsText(row))
            sample.texts[QString(row.name)] = QString::fromUtf8(row.text);
        if (!Changeable(row))
            continue;
        PostPicture picture;
        picture.artwork = row.picture;
        picture.mode = row.pictureLook.mode;
        // The main picture goes into the list even though the table gives it a single row, since
        // the area can hold several.
        if (row.name == kMainPicture)
            sample.mainPictures.push_back(picture);
        else
            sample.pictures[QString(row.name)] = picture;
    }
    return sample;
}

PostDocument CapturePost(const PostWindow& window)
{
    PostDocument document;
    for (const ControlRow& row : ControlTable()) {
        const QString name(row.name);
        if (HoldsText(row))
            document.texts[name] = window.text(name);
        // The main picture is left to CapturePictureArea below, which reads all cells of the area.
        if (!Changeable(row) || row.name == kMainPicture)
            continue;
        if (const PictureBox* box = window.pictureBox(name))
            document.pictures[name] = Captured(*box);
    }
    document.mainPictures = CapturePictureArea(window);
    return document;
}

std::vector<PostPicture> CapturePictureArea(const PostWindow& window)
{
    const PictureArea* area = window.pictureArea(kMainPicture);
    if (!area)
        return {};
    // A single empty box is an area left empty; an empty cell among several keeps its place.
    if (area->count() == 1 && !area->cell(0)->state().bytes)
        return {};
    std::vector<PostPicture> pictures;
    for (int i = 0; i < area->count(); ++i)
        pictures.push_back(Captured(*area->cell(i)));
    return pictures;
}

std::vector<ReadyPicture> DecodePictureArea(const PostWindow& window, const std::vector<PostPicture>& pictures,
                                            QString& failure)
{
    return DecodeAll(AreaJobs(window, pictures), failure);
}

void ApplyPictureArea(PostWindow& window, std::vector<ReadyPicture> pictures)
{
    PictureArea* area = window.pictureArea(kMainPicture);
    if (!area)
        return;
    // The area is given one cell with no bytes rather than no cells, the same state that
    // CapturePictureArea reads back as an empty list. The mode comes from the table and the crop
    // is centred.
    if (pictures.empty()) {
        const ControlRow* row = FindControl(kMainPicture);
        area->restore(PictureSet{{nullptr, row ? row->pictureLook.mode : DisplayMode::Stretch, {0.5, 0.5}}});
        return;
    }
    PictureSet set;
    std::vector<picture::DecodeResult> decoded;
    // Both lists are filled in step, so that a picture and its decoded result share an index.
    for (ReadyPicture& ready : pictures) {
        set.push_back({std::move(ready.bytes), ready.picture.mode, ready.picture.crop});
        decoded.push_back(std::move(ready.decoded));
    }
    area->restore(set, std::move(decoded));
}

QString ApplyPost(PostWindow& window, const PostDocument& document)
{
    const PostDocument sample = SamplePost();
    // Prefers the document's entry. The names passed in come from the sample or the table rows it
    // was built from, so at() finds the fallback; a name missing from both would throw.
    const auto pick = [](const auto& from, const auto& fallback, const QString& name) {
        const auto found = from.find(name);
        return found != from.end() ? found->second : fallback.at(name);
    };

    // The area's pictures and the boxes' in one batch, so that all of them decode side by side.
    std::vector<Job> jobs;
    // Goes through the sample's names, not the document's: each of these boxes gets a picture, and
    // names in the document that the sample lacks are ignored.
    for (const auto& [name, picture] : sample.pictures)
        jobs.push_back(JobFor(window, name, pick(document.pictures, sample.pictures, name)));
    // Divides the batch: with 3 box jobs and 2 area pictures it is 3, so results 0 to 2 go to
    // boxes and 3 and 4 to the area.
    const std::size_t areaStart = jobs.size();
    // The document's list is used as it is, without the sample's main picture as a fallback; an
    // empty list empties the area.
    for (Job& job : AreaJobs(window, document.mainPictures))
        jobs.push_back(std::move(job));
    QString failure;
    std::vector<ReadyPicture> ready = DecodeAll(jobs, failure);
    // This must stay ahead of the first setText or restore, as nothing after it can be undone
    // here.
    if (!failure.isEmpty()) {
        qCDebug(lcPicture).noquote() << "the post is not shown:" << failure;
        return failure;
    }

    // Edit boxes before labels: the nickname's mirror writes the cover's label, which the document then sets.
    for (const Kind kind : {Kind::EditBox, Kind::TransparentLabel}) {
        for (const ControlRow& row : ControlTable()) {
            if (row.kind == kind)
                window.setText(QString(row.name), pick(document.texts, sample.texts, QString(row.name)));
        }
    }
    for (std::size_t i = 0; i < areaStart; ++i) {
        if (PictureBox* box = window.pictureBox(jobs[i].box))
            Show(*box, std::move(ready[i]));
    }
    // Moves the results out of ready, whose remaining elements must not be used afterwards.
    ApplyPictureArea(window, {std::make_move_iterator(ready.begin() + static_cast<std::ptrdiff_t>(areaStart)),
                              std::make_move_iterator(ready.end())});
    window.forgetPictureHistories();
    return {};
}

}  // namespace post

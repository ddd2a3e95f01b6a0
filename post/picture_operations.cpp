/*
 * Carries out what the user does to the pictures in the window's boxes, from replacing, dropping
 * and pasting to fitting, cropping and undoing. Address() turns a box's name and cell into a
 * Changed, which gives a lone box and the picture area's whole set the same state, history and
 * restore calls. Changes to the avatars run over the names from BoxesChangedWith() under one
 * change number, and the history is given the state taken before the change. A picture pasted over
 * another goes through DropPicture() to FillBoxes(), while several files go through LoadFiles(),
 * which may finish after the call has returned.
 */
#include "picture_operations.h"

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "clipboard_reader.h"
#include "common_dialog.h"
#include "control_names.h"
#include "dropped_picture.h"
#include "paste_notice.h"
#include "picture/usable_cpus.h"
#include "picture_area.h"
#include "picture_files_loader.h"
#include "post_logging.h"
#include "read_whole_file.h"

namespace post {
namespace {

// The dropped bytes: a copy for each box but the last, which takes them.
PictureSource dropped(picture::PictureBytes& bytes, std::size_t boxes)
{
    // FillBoxes() calls the source once per box. With two boxes the first call counts down to 1
    // and copies; the second reaches 0 and moves the bytes out. `boxes` must be at least 1, as 0
    // would wrap around. The source holds a reference, so `bytes` must outlive it.
    return [&bytes, boxes]() mutable -> picture::PictureBytes {
        if (--boxes > 0)
            return bytes;
        return std::move(bytes);
    };
}

}  // namespace

QString OpenDialogFilter()
{
    // Names and patterns alternate, parted by bars, with spaces between the patterns of one entry;
    // a translated name holding a bar would shift the pairs after it.
    return QStringLiteral("图片文件|*.jpg|") + QCoreApplication::translate("post::OpenDialog", "All pictures") +
           QStringLiteral("|*.jpg *.jpeg *.png *.bmp *.gif *.ico *.cur *.pcx|") +
           QCoreApplication::translate("post::OpenDialog", "All files") + QStringLiteral("|*");
}

namespace {

// The settings every opening of the open dialog starts from.
CommonDialog* PreparedOpenDialog(PictureBoxes& boxes, bool several)
{
    CommonDialog* dialog = boxes.dialog(kOpenDialog);
    if (!dialog)
        return nullptr;
    dialog->settings.initialDirectory = DesktopFolderPath();
    dialog->settings.kind = DialogKind::Open;
    // A save may have used the control in between; the open dialog has the platform's title and no extension.
    dialog->settings.title = QString();
    dialog->settings.defaultExtension = QString();
    dialog->settings.fileName = QString();
    dialog->settings.filter = OpenDialogFilter();
    // Both kinds of opening share this dialog, so the choice is set each time and not left over
    // from the last one.
    dialog->settings.multipleFiles = several;
    return dialog;
}

}  // namespace

QString ShowOpenDialog(PictureBoxes& boxes)
{
    CommonDialog* dialog = PreparedOpenDialog(boxes, false);
    return dialog ? dialog->choose(boxes.handle()) : QString();
}

QStringList ShowOpenDialogForSeveral(PictureBoxes& boxes)
{
    CommonDialog* dialog = PreparedOpenDialog(boxes, true);
    return dialog ? dialog->chooseSeveral(boxes.handle()) : QStringList();
}

namespace {

// What one history covers: a box alone, or the picture area's whole set for any of its cells.
struct Changed {
    PictureArea* area = nullptr;
    // Null for a name or cell that gives no box. Callers test it first, as the calls below follow
    // it unchecked for a lone box.
    PictureBox* box = nullptr;

    // A lone box's state becomes a set of one, so callers handle one type of step.
    PictureSet state() const { return area ? area->pictures() : PictureSet{box->state()}; }
    PictureHistory& history() const { return area ? area->history() : box->history(); }
    void restore(const PictureSet& set) const
    {
        if (area)
            area->restore(set);
        else if (!set.empty())
            box->restore(set.front());
    }
};

Changed Address(PictureBoxes& boxes, const QString& name, int cell)
{
    if (PictureArea* area = boxes.pictureArea(name))
        return {area, area->cell(cell)};
    return {nullptr, cell == 0 ? boxes.pictureBox(name) : nullptr};
}

// One number for the steps of boxes changed together, so that the history keeps or drops them as one.
std::uint64_t NewChange(PictureBoxes& boxes, const std::vector<QString>& names)
{
    // The first name that is a box supplies the number, so boxes changed together must share a
    // ledger for it to fall in order among their steps. 0 means that no box was found.
    for (const QString& name : names)
        if (PictureBox* box = boxes.pictureBox(name))
            return box->history().ledger().newChange();
    return 0;
}

}  // namespace

PictureBox* AddressedBox(PictureBoxes& boxes, const QString& box, int cell)
{
    return Address(boxes, box, cell).box;
}

// Gives each named box a picture from one call of `source`. Stops with false at the first box that
// is missing or, unless `fill` is Always, refuses the bytes; boxes filled before it keep their new
// picture.
bool FillBoxes(PictureBoxes& boxes, const std::vector<QString>& names, const PictureSource& source, Fill fill,
               int cell)
{
    const std::uint64_t change = NewChange(boxes, names);
    for (const QString& box : names) {
        const Changed target = Address(boxes, box, cell);
        if (!target.box) {
            qCWarning(lcWindow).noquote() << "no picture box" << box << "cell" << cell;
            return false;
        }
        // Taken before the picture changes, as this is what an undo has to bring back.
        PictureSet before = target.state();
        // Equal bytes become the copy another box or step holds, so the avatars keep one between them.
        if (fill == Fill::Always)
            target.box->setPicture(source());
        else if (!target.box->offerPicture(source()))
            return false;
        target.history().rememberSet(std::move(before), target.state(), change);
    }
    return true;
}

void ReplacePicture(PictureBoxes& boxes, const QString& box, int cell)
{
    // Left empty on a cancel, so the boxes end without a picture; read afresh for each box, 图片框1 first.
    const QString file = ShowOpenDialog(boxes);
    FillBoxes(boxes, BoxesChangedWith(box), [&file] { return ReadWholeFile(file); }, Fill::Always, cell);
}

bool DropPicture(PictureBoxes& boxes, const QString& box, picture::PictureBytes bytes, int cell)
{
    const ControlRow* row = FindControl(box);
    // PastePicture() comes through here too, so a box whose row names no drop handler takes no
    // paste either.
    if (!row || row->drop == Handler::None) {
        qCWarning(lcWindow).noquote() << "no drop handler for" << box;
        return false;
    }
    const std::vector<QString> names = BoxesChangedWith(box);
    return FillBoxes(boxes, names, dropped(bytes, names.size()), Fill::OnlyWithAPicture, cell);
}

namespace {

// The clipboard's picture file or image data, or nothing, with a note over `target` saying why.
std::optional<picture::PictureBytes> ClipboardPicture(PictureBox& target, const QString& box)
{
    // All the paste waits for the clipboard's owner, however many answers it needs.
    constexpr auto kOwnerWait = std::chrono::seconds(1);
    const std::unique_ptr<ClipboardContents> clipboard = ReadClipboard(std::chrono::steady_clock::now() + kOwnerWait);
    DroppedPicture pasted = DroppedPictureBytes(clipboard->data());
    // A picture that did arrive is used even if the wait timed out; the time-out just decides
    // which reason is given below. std::move is needed because a member of a local is not moved on
    // return by itself.
    if (!pasted.bytes.empty())
        return std::move(pasted.bytes);
    const bool late = clipboard->timedOut();
    qCDebug(lcDrop).noquote() << box << "keeps its picture:"
                              << (late ? QStringLiteral("the clipboard did not answer within 1 s")
                                       : QStringLiteral("of what the clipboard holds, ") + pasted.failure);
    ShowPasteRefusal(target, late ? PasteRefusal::NoAnswer : PasteRefusal::NoPicture);
    return std::nullopt;
}

}  // namespace

bool PastePicture(PictureBoxes& boxes, const QString& box, int cell)
{
    PictureBox* target = AddressedBox(boxes, box, cell);
    if (!target)
        return false;
    std::optional<picture::PictureBytes> pasted = ClipboardPicture(*target, box);
    // ClipboardPicture() has already shown its note, so nothing more is said here.
    if (!pasted)
        return false;
    // Goes on as a drop, so a paste on one avatar changes both.
    if (!DropPicture(boxes, box, std::move(*pasted), cell)) {
        qCDebug(lcDrop).noquote() << box << "keeps its picture: the clipboard's bytes show none";
        ShowPasteRefusal(*target, PasteRefusal::Unreadable);
        return false;
    }
    return true;
}

bool PastePictureAsNew(PictureBoxes& boxes, const QString& area)
{
    PictureArea* target = boxes.pictureArea(area);
    if (!target)
        return false;
    PictureBox* last = target->cell(target->count() - 1);
    // Tested before the clipboard is read, so a full area does not wait up to a second for an
    // answer it cannot use.
    if (target->count() >= kMaxPictures) {
        qCDebug(lcDrop).noquote() << area << "holds" << kMaxPictures << "pictures already; nothing is pasted";
        return false;
    }
    std::optional<picture::PictureBytes> pasted = ClipboardPicture(*last, area);
    if (!pasted)
        return false;
    if (!target->insertPicture(target->count(), std::move(*pasted))) {
        qCDebug(lcDrop).noquote() << area << "adds no picture: the clipboard's bytes show none";
        // The note goes over the box the picture would have followed.
        ShowPasteRefusal(*target->cell(target->count() - 1), PasteRefusal::Unreadable);
        return false;
    }
    return true;
}

bool RemovePicture(PictureBoxes& boxes, const QString& area, int cell)
{
    PictureArea* target = boxes.pictureArea(area);
    return target && target->removePicture(cell);
}

bool MovePicture(PictureBoxes& boxes, const QString& area, int cell, int to)
{
    PictureArea* target = boxes.pictureArea(area);
    return target && target->movePicture(cell, to);
}

namespace {

// The look and size the files are decoded for: a cell's, unless the set will be the single picture.
std::pair<PictureLook, QSize> PreparedFor(const PictureArea& area, int pictures)
{
    const qreal ratio = area.devicePixelRatioF();
    // There are two sizes: 304 x 230 for one picture and 74 x 74 for a cell, the same from two
    // pictures to nine, so a layout of two stands for them all.
    const QSize points = pictures <= 1 ? QSize(kSinglePictureWidth, kSinglePictureHeight)
                                       : LayoutPictureGrid(2).cells.front().size();
    // At a ratio of 1.5 a cell's 74 points become 111 pixels and the single box 456 x 345.
    return {area.lookFor(pictures), (QSizeF(points) * ratio).toSize()};
}

// Reads and prepares the files on the loader's workers, or here where there is none, then hands them to `done`.
void LoadFiles(PictureBoxes& boxes, PictureArea& area, QStringList files, int pictures,
               std::function<void(PictureArea&, std::vector<PreparedPicture>)> done)
{
    const auto [look, size] = PreparedFor(area, pictures);
    PictureFilesLoader* loader = boxes.filesLoader();
    if (!loader) {
        // Without a loader `done` runs before this returns, and the window waits for the decoding.
        done(area, PrepareFiles(files, look, size, picture::UsableCpus()));
        return;
    }
    const QString name = area.objectName();
    // The load ends later, so the area is looked up again by name and the results are dropped if
    // it has gone. `boxes` is held by reference and must still exist then.
    loader->load(std::move(files), look, size, [&boxes, name, done](std::vector<PreparedPicture> prepared) {
        if (PictureArea* target = boxes.pictureArea(name))
            done(*target, std::move(prepared));
    });
}

}  // namespace

void AddPictures(PictureBoxes& boxes, const QString& area)
{
    PictureArea* target = boxes.pictureArea(area);
    if (!target)
        return;
    const bool empty = target->count() == 1 && !target->cell(0)->showsPicture();
    // The cell of an area without a picture does not count as taken: it leaves room for nine,
    // whereas four pictures leave room for five.
    const int room = kMaxPictures - (empty ? 0 : target->count());
    if (room <= 0) {
        qCDebug(lcDrop).noquote() << area << "holds" << kMaxPictures << "pictures already; nothing is added";
        return;
    }
    QStringList files = ShowOpenDialogForSeveral(boxes);
    if (files.isEmpty())
        return;
    if (files.size() > room) {
        qCDebug(lcDrop).noquote() << area << "has room for" << room << "more pictures;" << files.size() - room
                                  << "more files were left out";
        files.resize(room);
    }
    // The count expected after the load decides the decoding size: one file added to one picture
    // makes 2, so it is prepared for a cell.
    const int pictures = int(files.size()) + (empty ? 0 : target->count());
    LoadFiles(boxes, *target, std::move(files), pictures, [](PictureArea& into, std::vector<PreparedPicture> prepared) {
        const int added = into.addPictures(std::move(prepared));
        qCDebug(lcDrop).noquote() << into.objectName() << "added" << added << "pictures";
    });
}

bool DropPictures(PictureBoxes& boxes, const QString& area, QStringList files)
{
    PictureArea* target = boxes.pictureArea(area);
    if (!target || files.isEmpty())
        return false;
    DroppedFiles kept = FirstPictures(std::move(files));
    if (kept.leftOut > 0)
        qCDebug(lcDrop).noquote() << area << "takes the first" << kMaxPictures << "files dropped;" << kept.leftOut
                                  << "more files were left out";
    const int pictures = int(kept.files.size());
    LoadFiles(boxes, *target, std::move(kept.files), pictures, [](PictureArea& into, std::vector<PreparedPicture> prepared) {
        const std::size_t dropped = prepared.size();
        const int shown = into.setPictures(std::move(prepared));
        if (shown == 0)
            qCDebug(lcDrop).noquote() << into.objectName() << "keeps its pictures: none of the" << dropped
                                      << "files dropped shows a picture";
        else
            qCDebug(lcDrop).noquote() << into.objectName() << "shows" << shown << "of the" << dropped
                                      << "files dropped";
    });
    // True says that the files were handed on for loading, not that a picture shows; that comes
    // out in the callback.
    return true;
}

std::vector<QString> BoxesChangedWith(const QString& box)
{
    const ControlRow* row = FindControl(box);
    // A box with this drop handler stands for both avatars, in this order. The result is never
    // empty, which dropped() relies on.
    if (row && row->drop == Handler::ReplaceAvatars)
        return {kPostAvatar, kCoverAvatar};
    return {box};
}

void SetFit(PictureBoxes& boxes, const QString& box, DisplayMode mode, int cell)
{
    const std::vector<QString> names = BoxesChangedWith(box);
    const std::uint64_t change = NewChange(boxes, names);
    for (const QString& name : names) {
        const Changed target = Address(boxes, name, cell);
        // A missing box is skipped and the others still change, unlike in FillBoxes(), which
        // stops.
        if (!target.box)
            continue;
        PictureSet before = target.state();
        target.box->setMode(mode);
        target.history().rememberSet(std::move(before), target.state(), change);
    }
}

namespace {

bool StepHistory(PictureBoxes& boxes, const QString& box, bool back)
{
    bool stepped = false;
    const std::vector<QString> names = BoxesChangedWith(box);
    // The states that go to the other side get a fresh number common to the boxes, so that the
    // ledger keeps or drops them together.
    const std::uint64_t change = NewChange(boxes, names);
    for (const QString& name : names) {
        // Cell 0 stands for any cell, since an area's history covers its whole set.
        const Changed target = Address(boxes, name, 0);
        if (!target.box)
            continue;
        PictureHistory& history = target.history();
        // The state shown now is handed over before restore() replaces it, so the opposite step
        // can return to it. A box at the end of its history gives nothing and is left alone.
        if (std::optional<PictureSet> state =
                back ? history.undoSet(target.state(), change) : history.redoSet(target.state(), change)) {
            target.restore(*state);
            stepped = true;
        }
    }
    return stepped;
}

}  // namespace

bool UndoPicture(PictureBoxes& boxes, const QString& box)
{
    return StepHistory(boxes, box, true);
}

bool RedoPicture(PictureBoxes& boxes, const QString& box)
{
    return StepHistory(boxes, box, false);
}

void MoveCrop(PictureBoxes& boxes, const QString& box, CropStep step, QPointF by, int cell)
{
    const std::vector<QString> names = BoxesChangedWith(box);
    // Only the end call draws a change number, so a drag counts as one change however many moves
    // it had.
    const std::uint64_t change = step == CropStep::End ? NewChange(boxes, names) : 0;
    for (const QString& name : names) {
        // The area is told which cell is dragged; a lone box has no cells, so `cell` goes unused
        // for it.
        if (PictureArea* area = boxes.pictureArea(name)) {
            switch (step) {
            case CropStep::Start:
                area->beginCropMove(cell);
                break;
            case CropStep::Move:
                area->moveCrop(cell, by);
                break;
            case CropStep::End:
                area->endCropMove(cell, change);
                break;
            }
            continue;
        }
        PictureBox* target = boxes.pictureBox(name);
        if (!target)
            continue;
        switch (step) {
        case CropStep::Start:
            target->beginCropMove();
            break;
        case CropStep::Move:
            target->moveCrop(by);
            break;
        case CropStep::End:
            target->endCropMove(change);
            break;
        }
    }
}

}  // namespace post

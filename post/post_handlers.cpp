/*
 * Replaces the pictures in the post window's boxes, changes their fit, slides their crop and steps
 * them back and forth through their histories, and copies the nickname to the cover. A dialog's
 * choice and a drop differ only in the PictureSource they hand to FillBoxes, which fills the boxes
 * in turn and records a step for each. The other box operations first ask BoxesChangedWith which
 * boxes go together. Boxes changed together share one number from NewChange, which ties their
 * separate histories into one step.
 */
#include "post_handlers.h"

#include <QCoreApplication>

#include "control_names.h"
#include "picture_box.h"
#include "read_whole_file.h"

namespace post {
namespace {

QString chosenFile(const PostWindow& window)
{
    const CommonDialog* dialog = window.dialog(kOpenDialog);
    // Without the dialog control the path is empty, the same as after a cancel.
    return dialog ? dialog->settings.fileName : QString();
}

// The dialog's file is read afresh for each box, so the avatars read it twice, 图片框1 first.
PictureSource chosenFileSource(const PostWindow& window)
{
    // The path is looked up when the source is called, not when it is made, and the window is held
    // by reference, so it must outlive the source.
    return [&window] { return ReadWholeFile(chosenFile(window)); };
}

// The dropped bytes: a copy for each box but the last, which takes them.
PictureSource dropped(picture::PictureBytes& bytes, int boxes)
{
    // Refers to the caller's bytes, so it must be used up before the drop handler returns, as
    // FillBoxes does. The count must match the boxes filled: with 2, the first call leaves 1 and
    // copies, the second leaves 0 and moves the bytes out.
    return [&bytes, boxes]() mutable -> picture::PictureBytes {
        if (--boxes > 0)
            return bytes;
        return std::move(bytes);
    };
}

}  // namespace

std::map<Handler, HandlerFunction> OwnHandlers()
{
    return {
        {Handler::NicknameMirror, [](PostWindow& w, const QString&) { NicknameMirror(w); }},
        {Handler::ReplacePicture, [](PostWindow& w, const QString& box) { ReplacePicture(w, box); }},
        {Handler::ReplaceAvatars, [](PostWindow& w, const QString&) { ReplaceAvatars(w); }},
    };
}

std::map<Handler, DropFunction> OwnDropHandlers()
{
    return {
        {Handler::ReplacePicture,
         [](PostWindow& w, const QString& box, picture::PictureBytes bytes) {
             return FillBoxes(w, {box}, dropped(bytes, 1), Fill::OnlyWithAPicture);
         }},
        {Handler::ReplaceAvatars,
         [](PostWindow& w, const QString&, picture::PictureBytes bytes) {
             return FillBoxes(w, {kPostAvatar, kCoverAvatar}, dropped(bytes, 2), Fill::OnlyWithAPicture);
         }},
    };
}

void NicknameMirror(PostWindow& window)
{
    window.setText(kCoverNickname, window.text(kNickname));
}

QString OpenDialogFilter()
{
    // Descriptions and patterns alternate between the bars, so a translation must not contain one.
    // Spaces part the patterns within a filter.
    return QStringLiteral("图片文件|*.jpg|") + QCoreApplication::translate("post::OpenDialog", "All pictures") +
           QStringLiteral("|*.jpg *.jpeg *.png *.bmp *.gif *.ico *.cur *.pcx|") +
           QCoreApplication::translate("post::OpenDialog", "All files") + QStringLiteral("|*");
}

void ShowOpenDialog(PostWindow& window)
{
    CommonDialog* dialog = window.dialog(kOpenDialog);
    if (!dialog)
        return;
    dialog->settings.initialDirectory = DesktopFolderPath();
    dialog->settings.kind = DialogKind::Open;
    // A save may have used the control in between; the open dialog has the platform's title and no extension.
    dialog->settings.title = QString();
    dialog->settings.defaultExtension = QString();
    // Left empty on a cancel, so the boxes end without a picture.
    dialog->settings.fileName = QString();
    dialog->settings.filter = OpenDialogFilter();
    dialog->runner(&window, dialog->settings);
}

namespace {

// One number for the steps of boxes changed together, so that the history keeps or drops them as one.
template <typename Names>
std::uint64_t NewChange(PostWindow& window, const Names& boxes)
{
    // The window joins all its picture boxes to one ledger, so the first box found can give the
    // number for the rest.
    for (const QString& name : boxes)
        if (PictureBox* box = window.pictureBox(name))
            return box->history().ledger().newChange();
    return 0;
}

}  // namespace

bool FillBoxes(PostWindow& window, std::initializer_list<QString> boxes, const PictureSource& source, Fill fill)
{
    const std::uint64_t change = NewChange(window, boxes);
    for (const QString& box : boxes) {
        PictureBox* target = window.pictureBox(box);
        if (!target)
            return false;
        // Taken before the picture changes, since the history needs the state on both sides of the
        // step.
        PictureState before = target->state();
        // Equal bytes become the copy another box or step holds, so the avatars keep one between them.
        if (fill == Fill::Always)
            target->setPicture(source());
        else if (!target->offerPicture(source()))
            return false;
        target->history().remember(std::move(before), target->state(), change);
    }
    return true;
}

std::vector<QString> BoxesChangedWith(const QString& box)
{
    // The control table decides by the drop handler, not by the box's name. A name without a row
    // comes back alone.
    const ControlRow* row = FindControl(box);
    if (row && row->drop == Handler::ReplaceAvatars)
        return {kPostAvatar, kCoverAvatar};
    return {box};
}

void SetFit(PostWindow& window, const QString& box, DisplayMode mode)
{
    const std::vector<QString> boxes = BoxesChangedWith(box);
    const std::uint64_t change = NewChange(window, boxes);
    for (const QString& name : boxes) {
        if (PictureBox* target = window.pictureBox(name)) {
            PictureState before = target->state();
            target->setMode(mode);
            target->history().remember(std::move(before), target->state(), change);
        }
    }
}

namespace {

bool StepHistory(PostWindow& window, const QString& box, bool back)
{
    bool stepped = false;
    const std::vector<QString> boxes = BoxesChangedWith(box);
    const std::uint64_t change = NewChange(window, boxes);
    for (const QString& name : boxes) {
        PictureBox* target = window.pictureBox(name);
        if (!target)
            continue;
        PictureHistory& history = target->history();
        // Each box has its own history, so one may have a step to take while the other has none;
        // that one keeps its picture, and the result is still true.
        if (std::optional<PictureState> state =
                back ? history.undo(target->state(), change) : history.redo(target->state(), change)) {
            target->restore(*state);
            stepped = true;
        }
    }
    return stepped;
}

}  // namespace

bool UndoPicture(PostWindow& window, const QString& box)
{
    return StepHistory(window, box, true);
}

bool RedoPicture(PostWindow& window, const QString& box)
{
    return StepHistory(window, box, false);
}

void MoveCrop(PostWindow& window, const QString& box, CropStep step, QPointF by)
{
    const std::vector<QString> boxes = BoxesChangedWith(box);
    // Only the end of a drag is remembered, so a drag with 40 moves draws one number instead of
    // 42. The 0 of the other steps is never passed on.
    const std::uint64_t change = step == CropStep::End ? NewChange(window, boxes) : 0;
    for (const QString& name : boxes) {
        PictureBox* target = window.pictureBox(name);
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

void ReplacePicture(PostWindow& window, const QString& box)
{
    // Must come first: it clears the last file name and lets the user choose the one the source
    // then reads. A cancel still goes on to fill the box, which empties it.
    ShowOpenDialog(window);
    FillBoxes(window, {box}, chosenFileSource(window), Fill::Always);
}

void ReplaceAvatars(PostWindow& window)
{
    ShowOpenDialog(window);
    FillBoxes(window, {kPostAvatar, kCoverAvatar}, chosenFileSource(window), Fill::Always);
}

}  // namespace post

#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "picture/picture.h"
#include "picture_box.h"

class QWidget;

namespace post {

class CommonDialog;
class PictureArea;
class PictureFilesLoader;

// What the picture operations work on: the window's picture boxes and its file dialog, by name.
class PictureBoxes {
public:
    // For the picture area, its first cell.
    virtual PictureBox* pictureBox(const QString& name) const = 0;
    // The picture area a control is; null for every other control.
    virtual PictureArea* pictureArea(const QString&) const { return nullptr; }
    virtual CommonDialog* dialog(const QString& name) const = 0;
    // The window the boxes stand in: the parent of the dialog and of the menu.
    virtual QWidget* handle() = 0;
    // Reads and decodes several files away from the window's thread; null where they are read in the caller.
    virtual PictureFilesLoader* filesLoader() { return nullptr; }

protected:
    ~PictureBoxes() = default;
};

// The boxes a change to `box` changes: both avatars together, any other box alone.
std::vector<QString> BoxesChangedWith(const QString& box);

// Every operation below addresses a box by its control's name and, in the picture area, by the cell's index
// (0 for every other box); the area's changes are steps of its one history, holding the whole set.
// The box an operation addresses; null when there is none.
PictureBox* AddressedBox(PictureBoxes& boxes, const QString& box, int cell = 0);

// Asks the dialog for a picture and puts it into the boxes changed with `box`; a cancel leaves them empty.
void ReplacePicture(PictureBoxes& boxes, const QString& box, int cell = 0);
// Puts the clipboard's picture into the boxes changed with `box` as a drop of it would; true when it shows one.
bool PastePicture(PictureBoxes& boxes, const QString& box, int cell = 0);
// Puts the dropped bytes into the boxes changed with `box`, leaving every box as it was when they show no
// picture; true when they were shown.
bool DropPicture(PictureBoxes& boxes, const QString& box, picture::PictureBytes bytes, int cell = 0);

// Where a replacement's picture comes from, asked once for each box it fills.
using PictureSource = std::function<picture::PictureBytes()>;

// How a replacement treats bytes that show no picture: the dialog's choice leaves the box empty, a drop
// leaves every box as it was.
enum class Fill { Always, OnlyWithAPicture };

// The step the dialog's choice and a drop both end in; only the source differs. True when every box took
// its bytes.
bool FillBoxes(PictureBoxes& boxes, const std::vector<QString>& names, const PictureSource& source, Fill fill,
               int cell = 0);

// Gives the boxes changed with `box` a fit for their pictures and later ones, as one change.
void SetFit(PictureBoxes& boxes, const QString& box, DisplayMode mode, int cell = 0);
// Shows what the boxes changed with `box` (the whole picture area, for any of its cells) showed before their last
// change; true when there was one.
bool UndoPicture(PictureBoxes& boxes, const QString& box);
// Takes back the last undo; true when there was one.
bool RedoPicture(PictureBoxes& boxes, const QString& box);
// A Ctrl+drag on a cropped picture, sliding the boxes changed with it alike, remembered as one change.
enum class CropStep { Start, Move, End };
void MoveCrop(PictureBoxes& boxes, const QString& box, CropStep step, QPointF by = {}, int cell = 0);

// The picture area's own changes, each one step of its history.
// Asks the dialog for several files and adds the pictures among them after the others, as many as there is room
// for; a cancel changes nothing. The files are read and decoded on worker threads; the set changes once all are.
void AddPictures(PictureBoxes& boxes, const QString& area);
// Adds the clipboard's picture after the others while there are fewer than nine; true when it shows one.
bool PastePictureAsNew(PictureBoxes& boxes, const QString& area);
// Takes the cell out; one picture left is the single picture with its fit, none leaves the empty box.
bool RemovePicture(PictureBoxes& boxes, const QString& area, int cell);
// Moves the cell to stand at `to`, the others closing up.
bool MovePicture(PictureBoxes& boxes, const QString& area, int cell, int to);
// Makes the dropped files the set in their order: the first nine, those among them that show no picture skipped,
// nothing changed when none does. Read and decoded on worker threads; true when the drop is taken.
bool DropPictures(PictureBoxes& boxes, const QString& area, QStringList files);

// The open dialog's filters: JPEG files first, as the tool has always listed them, then every picture the tool
// reads and every file, in the desktop's language.
QString OpenDialogFilter();

// Asks the dialog control for a file, with the settings every opening starts from; the file chosen, or empty.
QString ShowOpenDialog(PictureBoxes& boxes);
// The same, letting the user choose several files at once; every file chosen, in the dialog's order.
QStringList ShowOpenDialogForSeveral(PictureBoxes& boxes);

}  // namespace post

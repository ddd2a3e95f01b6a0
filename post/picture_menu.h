#pragma once

#include <QPoint>
#include <QString>

class QMenu;

namespace post {

class PictureBoxes;

// Opens the picture menu of the box at `where` (global) and returns it; it deletes itself once closed. Null for a
// box with no menu. In the picture area, `cell` is the cell it was opened on.
QMenu* OpenPictureMenu(PictureBoxes& boxes, const QString& box, QPoint where, int cell = 0);

}  // namespace post

#pragma once

#include <QPoint>
#include <QString>

class QMenu;

namespace post {

class PictureBoxes;

// Opens the picture menu of the box at `where` (global) and returns it; it deletes itself once closed. Null for a
// box with no menu.
QMenu* OpenPictureMenu(PictureBoxes& boxes, const QString& box, QPoint where);

}  // namespace post

#pragma once

#include <QPoint>

class QMenu;

namespace post {
class PostWindow;
}

namespace app {

// Opens the page menu at `where` (global): the post's file commands, the three outputs and Close. It deletes
// itself once closed, and its commands run once it has.
QMenu* OpenPageMenu(post::PostWindow& window, QPoint where);

}  // namespace app

#pragma once

#include <QImage>
#include <future>
#include <optional>
#include <set>
#include <vector>

#include "control_table.h"
#include "picture_box.h"

namespace post {

// The row's built-in artwork as made when the program was built (baked_artwork.h): decoded and scaled to its box
// by the same code a box runs, so no decoding is left for start-up. None when the row has no such artwork.
std::optional<PreparedPicture> BakedArtwork(const ControlRow& row);

// What building the post window needs, ready before the window asks: the artwork (made when the program was
// built), the program icon, and the text faces, looked up on a worker thread while the window's own thread waits
// on the platform when the process has a second CPU. Create it once the application object exists, inside the
// life of any FontConfiguration, and keep it until the window is built; it waits for its worker when it goes.
class BuildAhead {
public:
    BuildAhead();
    ~BuildAhead();
    BuildAhead(const BuildAhead&) = delete;
    BuildAhead& operator=(const BuildAhead&) = delete;

    // Whether it looks the text faces up on a worker thread.
    bool loadsFacesOnItsOwnThread() const { return fontWorker_.valid(); }

    // The row's artwork; none when no BuildAhead is alive or a window took it already. Called on the thread that
    // builds the window.
    static std::optional<PreparedPicture> TakePreparedPicture(const ControlRow& row);
    // The icon's images, largest first; none as above.
    static std::optional<std::vector<QImage>> TakeIconImages();

private:
    std::set<const ControlRow*> taken_;
    bool iconTaken_ = false;
    std::future<void> fontWorker_;
};

}  // namespace post

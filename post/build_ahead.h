#pragma once

#include <QImage>
#include <future>
#include <optional>
#include <vector>

#include "control_table.h"
#include "picture/picture.h"

namespace post {

// A box's default artwork, decoded for the box's size at one device pixel per pixel.
struct DecodedDefault {
    picture::PictureBytes bytes;
    picture::DecodeResult decoded;
};

// The slow parts of building the post window, started on worker threads while the window's own thread waits on
// the platform: the default artwork is decoded, the program icon read and the text faces loaded. The window
// built next takes what it needs from here and does the rest itself. Create it once the application object
// exists and keep it until the window is built; it waits for its workers when it goes.
class BuildAhead {
public:
    BuildAhead();
    ~BuildAhead();
    BuildAhead(const BuildAhead&) = delete;
    BuildAhead& operator=(const BuildAhead&) = delete;

    // The row's artwork, waiting for it if need be; none when no BuildAhead is alive or a window took it already.
    // Called on the thread that builds the window.
    static std::optional<DecodedDefault> TakeDecodedDefault(const ControlRow& row);
    // The icon's images, largest first; none as above.
    static std::optional<std::vector<QImage>> TakeIconImages();

private:
    struct Pending {
        const ControlRow* row;
        std::future<DecodedDefault> result;
    };
    std::vector<Pending> pictures_;
    std::future<std::vector<QImage>> icon_;
    std::future<void> pictureWorker_;
    std::future<void> fontWorker_;
};

}  // namespace post

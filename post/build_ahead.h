#pragma once

#include <QImage>
#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "control_table.h"
#include "picture_box.h"

namespace post {

// The slow parts of building the post window, started on worker threads while the window's own thread waits on
// the platform: the default artwork is decoded and scaled to its boxes, the program icon read and the text faces
// loaded. The window built next takes what it needs from here; a picture no worker has begun yet the window's
// thread makes itself rather than wait. Create it once the application object exists, inside the life of any
// FontConfiguration, and keep it until the window is built; it waits for its workers when it goes.
class BuildAhead {
public:
    BuildAhead();
    ~BuildAhead();
    BuildAhead(const BuildAhead&) = delete;
    BuildAhead& operator=(const BuildAhead&) = delete;

    // The row's artwork; none when no BuildAhead is alive or a window took it already. Called on the thread that
    // builds the window.
    static std::optional<PreparedPicture> TakePreparedPicture(const ControlRow& row);
    // The icon's images, largest first; none as above.
    static std::optional<std::vector<QImage>> TakeIconImages();

private:
    // Done by whichever thread claims it first; the window's thread waits only for one already begun.
    template <typename Result>
    struct Job {
        std::atomic<bool> claimed{false};
        std::promise<Result> promise;
        std::future<Result> result = promise.get_future();
        bool taken = false;
    };
    struct PictureJob : Job<PreparedPicture> {
        const ControlRow* row = nullptr;
    };

    std::vector<std::unique_ptr<PictureJob>> pictures_;
    Job<std::vector<QImage>> icon_;
    std::array<std::future<void>, 2> pictureWorkers_;
    std::future<void> fontWorker_;
};

}  // namespace post

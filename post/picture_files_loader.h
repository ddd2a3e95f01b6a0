#pragma once

#include <QObject>
#include <QSize>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "control_table.h"
#include "picture_box.h"
#include "picture_grid.h"

namespace post {

// What a drop names: its local files in the order the source gives them, and how many files came beyond the
// first `kMaxPictures`.
struct DroppedFiles {
    QStringList files;
    int leftOut = 0;
};

// Keeps the first `kMaxPictures` of `files`.
DroppedFiles FirstPictures(QStringList files);

// Reads every file (by ReadWholeFile's rules: no FIFO or device is opened, the size limits hold) and prepares it
// for a box of `look` and `size` on up to `threads` worker threads at once, returning when all are done, in the
// files' order. A file that shows no picture gives a PreparedPicture without a decoded picture.
std::vector<PreparedPicture> PrepareFiles(const QStringList& files, const PictureLook& look, QSize size, int threads);

// Runs PrepareFiles away from the window's thread, so that the window keeps answering while big photographs decode,
// and hands the results back on `owner`'s thread. A new load replaces one still running, whose results are dropped.
class PictureFilesLoader {
public:
    using Done = std::function<void(std::vector<PreparedPicture>)>;

    explicit PictureFilesLoader(QObject& owner) : owner_(owner) {}
    PictureFilesLoader(const PictureFilesLoader&) = delete;
    PictureFilesLoader& operator=(const PictureFilesLoader&) = delete;
    // Waits for a load still running; its results are not handed over.
    ~PictureFilesLoader();

    void load(QStringList files, const PictureLook& look, QSize size, Done done);
    // True from load() until its results were handed over or dropped.
    bool busy() const { return pending_ != nullptr; }

private:
    struct Job;
    void finish();

    QObject& owner_;
    std::shared_ptr<Job> pending_;
    std::thread worker_;
};

}  // namespace post

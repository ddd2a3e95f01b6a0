#include "picture_files_loader.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

#include "picture/usable_cpus.h"
#include "post_logging.h"
#include "read_whole_file.h"

namespace post {

DroppedFiles FirstPictures(QStringList files)
{
    DroppedFiles kept;
    if (files.size() > kMaxPictures) {
        kept.leftOut = int(files.size()) - kMaxPictures;
        files.resize(kMaxPictures);
    }
    kept.files = std::move(files);
    return kept;
}

namespace {

// Prepares the files from `next` on until none is left; the workers share `next`, so a slow file holds up only
// the worker that took it.
void PrepareFrom(const QStringList& files, const PictureLook& look, QSize size, std::atomic<int>& next,
                 std::vector<PreparedPicture>& out, const std::atomic<bool>* cancelled)
{
    for (int i = next++; i < files.size(); i = next++) {
        if (cancelled && *cancelled)
            return;
        PreparedPicture& prepared = out[std::size_t(i)];
        prepared = PreparePicture(ReadWholeFile(files[i]), look, size);
        if (!prepared.decoded)
            qCDebug(lcDrop).noquote() << files[i] << "shows no picture:"
                                      << (prepared.bytes.empty() ? QStringLiteral("it gave no bytes to read")
                                                                 : QString::fromStdString(prepared.decoded.reason));
    }
}

std::vector<PreparedPicture> Prepare(const QStringList& files, const PictureLook& look, QSize size, int threads,
                                     const std::atomic<bool>* cancelled)
{
    std::vector<PreparedPicture> out(std::size_t(files.size()));
    std::atomic<int> next{0};
    const int helpers = std::clamp(threads, 1, std::max(1, int(files.size()))) - 1;
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(helpers));
    for (int i = 0; i < helpers; ++i)
        workers.emplace_back([&] { PrepareFrom(files, look, size, next, out, cancelled); });
    PrepareFrom(files, look, size, next, out, cancelled);
    for (std::thread& worker : workers)
        worker.join();
    return out;
}

}  // namespace

std::vector<PreparedPicture> PrepareFiles(const QStringList& files, const PictureLook& look, QSize size, int threads)
{
    return Prepare(files, look, size, threads, nullptr);
}

struct PictureFilesLoader::Job {
    QStringList files;
    PictureLook look;
    QSize size;
    Done done;
    std::vector<PreparedPicture> results;
    std::atomic<bool> cancelled{false};
};

PictureFilesLoader::~PictureFilesLoader()
{
    if (pending_)
        pending_->cancelled = true;
    if (worker_.joinable())
        worker_.join();
}

void PictureFilesLoader::load(QStringList files, const PictureLook& look, QSize size, Done done)
{
    if (pending_) {
        qCDebug(lcDrop) << "a load of" << pending_->files.size() << "files gives way to one of" << files.size();
        pending_->cancelled = true;
    }
    // The one before ends at its next file; its results are dropped.
    if (worker_.joinable())
        worker_.join();
    auto job = std::make_shared<Job>();
    job->files = std::move(files);
    job->look = look;
    job->size = size;
    job->done = std::move(done);
    pending_ = job;
    worker_ = std::thread([this, job] {
        job->results = Prepare(job->files, job->look, job->size, picture::UsableCpus(), &job->cancelled);
        if (job->cancelled)
            return;
        // Queued to the owner's thread; the loader lives as long as its owner, which drops what it has not run.
        QMetaObject::invokeMethod(
            &owner_,
            [this, job] {
                if (job != pending_)
                    return;
                finish();
                job->done(std::move(job->results));
            },
            Qt::QueuedConnection);
    });
}

void PictureFilesLoader::finish()
{
    pending_.reset();
    // The worker has posted its results and ends at once.
    if (worker_.joinable())
        worker_.join();
}

}  // namespace post

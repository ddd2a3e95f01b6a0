#include "clipboard_keeper.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "app_logging.h"
#include "image_payload.h"

extern char** environ;

namespace app {
namespace {

// Covers the keeper's start and its taking the clipboard with room to spare; Esc must still feel instant.
constexpr int kHandOverMs = 500;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Above the keeper's fixed descriptors, so that placing one never lands on the other.
int moveAbove(int fd)
{
    if (fd < 0 || fd > keeper::kStatusFd)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, keeper::kStatusFd + 1);
    close(fd);
    return moved;
}

QString keeperPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" VARO_KEEPER_RELATIVE_PATH));
}

// The picture in a sealed anonymous file: nothing on disk another process could swap or read.
int writePayload(const QImage& image)
{
    Fd fd(moveAbove(memfd_create("varo-post-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    if (fd.get() < 0) {
        qCWarning(lcKeeper, "clipboard keeper: no anonymous file for the picture: %s", std::strerror(errno));
        return -1;
    }
    QString error;
    if (!keeper::WriteImagePayload(fd.get(), image, &error)) {
        qCWarning(lcKeeper) << "clipboard keeper: writing the picture failed:" << error;
        return -1;
    }
    if (lseek(fd.get(), 0, SEEK_SET) != 0 ||
        fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        qCWarning(lcKeeper, "clipboard keeper: sealing the picture failed: %s", std::strerror(errno));
        return -1;
    }
    return fd.release();
}

pid_t spawnKeeper(const QString& path, int payload, int status)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // None of the tool's outputs either: whoever reads them to their end (a pipe, a launcher, an IDE) would wait
    // for the keeper, which may serve for hours. Its later messages go to the system log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, payload, keeper::kPayloadFd);
    posix_spawn_file_actions_adddup2(&actions, status, keeper::kStatusFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, keeper::kStatusFd + 1);
    // It may run for hours: holding the tool's working folder would keep that file system from being unmounted.
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    // A session of its own: no terminal, and a signal to the tool's group or terminal leaves the picture alone.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray file = QFile::encodeName(path);
    char* argv[] = {const_cast<char*>(file.constData()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, file.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        qCWarning(lcKeeper, "clipboard keeper: cannot start %s: %s", file.constData(), std::strerror(error));
        return -1;
    }
    return pid;
}

}  // namespace

void KeepClipboardAfterExit()
{
    KeepClipboardAfterExit(keeperPath());
}

void KeepClipboardAfterExit(const QString& path)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // A copy made by another program just before the exit may still be queued.
    QCoreApplication::processEvents();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* offer = clipboard->ownsClipboard() ? clipboard->mimeData() : nullptr;
    if (!offer || !offer->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(offer->imageData());
    if (image.isNull())
        return;
    if (!QFileInfo(path).isExecutable()) {
        qCWarning(lcKeeper) << "clipboard keeper: missing:" << path;
        return;
    }
    Fd payload(writePayload(image));
    if (payload.get() < 0)
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        qCWarning(lcKeeper, "clipboard keeper: no pipe: %s", std::strerror(errno));
        return;
    }
    Fd answer(moveAbove(ends[0]));
    Fd keeperEnd(moveAbove(ends[1]));
    const pid_t pid = spawnKeeper(path, payload.get(), keeperEnd.get());
    payload.reset();
    keeperEnd.reset();
    if (pid < 0)
        return;

    // The keeper reads the targets from us, so the loop keeps serving while it waits.
    QByteArray said;
    bool heard = false;  // the keeper closed its end: it has answered or ended
    QEventLoop loop;
    const auto settle = [&] {
        const bool taken = said == keeper::kTakenWord;
        if ((taken && !clipboard->ownsClipboard()) || (heard && !taken))
            loop.quit();
    };
    QSocketNotifier notifier(answer.get(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char buffer[512];
        const ssize_t n = read(answer.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            return;
        if (n > 0) {
            said.append(buffer, n);
        } else {
            notifier.setEnabled(false);
            heard = true;
        }
        settle();
    });
    QObject::connect(clipboard, &QClipboard::changed, &loop, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            settle();
    });
    QTimer::singleShot(kHandOverMs, &loop, &QEventLoop::quit);
    loop.exec();

    if (said == keeper::kTakenWord) {
        if (clipboard->ownsClipboard())
            qCWarning(lcKeeper, "clipboard keeper: took the clipboard, but the tool did not hear of it within %d ms",
                      kHandOverMs);
        return;
    }
    int code = 0;
    if (!heard) {
        qCWarning(lcKeeper, "clipboard keeper: no answer within %d ms; stopped", kHandOverMs);
        kill(pid, SIGKILL);
        waitpid(pid, &code, 0);
        return;
    }
    waitpid(pid, &code, 0);
    const QString reason = QString::fromLocal8Bit(said).trimmed();
    if (said.trimmed().endsWith(keeper::kNothingToKeep)) {
        qCDebug(lcKeeper) << "clipboard keeper: the picture is not kept:" << reason;
        return;
    }
    qCWarning(lcKeeper) << "clipboard keeper: the picture is not kept:"
                        << (reason.isEmpty() ? QStringLiteral("the keeper ended with status %1").arg(code) : reason);
}

}  // namespace app

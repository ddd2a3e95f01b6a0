#include "read_whole_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "post_logging.h"

namespace post {
namespace {

// No picture worth showing is this large; refusing keeps a huge file from exhausting memory.
constexpr off_t kMaxFileBytes = off_t{1} << 30;

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

picture::PictureBytes ReadWholeFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK so that opening a FIFO never waits for a writer; it is refused below anyway.
    Fd file{::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        qCDebug(lcPicture).noquote() << "cannot open" << path << ":" << qt_error_string(errno);
        return {};
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        qCDebug(lcPicture).noquote() << "not a regular file:" << path;
        return {};
    }
    if (info.st_size <= 0)
        return {};
    if (info.st_size > kMaxFileBytes) {
        qCDebug(lcPicture).noquote() << "file too large:" << path;
        return {};
    }
    picture::PictureBytes bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            qCDebug(lcPicture).noquote() << "read failed:" << path << ":" << qt_error_string(errno);
            return {};
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace post

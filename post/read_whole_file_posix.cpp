#include "read_whole_file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// The file opened for reading and its size, or a closed one when it is no regular file or cannot be opened.
Fd openRegular(const QString& path, off_t& size)
{
    if (path.isEmpty())
        return {-1};
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened, so that a FIFO or a device is never opened at all; O_NONBLOCK and the check
    // of what was opened cover a path swapped for one in between.
    struct stat named {};
    if (::stat(name.constData(), &named) != 0 || !S_ISREG(named.st_mode)) {
        qCDebug(lcPicture).noquote() << "not a regular file:" << path;
        return {-1};
    }
    Fd file{::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        qCDebug(lcPicture).noquote() << "cannot open" << path << ":" << qt_error_string(errno);
        return {-1};
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        qCDebug(lcPicture).noquote() << "not a regular file:" << path;
        return {-1};
    }
    size = info.st_size;
    return {std::exchange(file.fd, -1)};
}

// Up to `count` bytes from the start; a short read gives the bytes read so far.
picture::PictureBytes readFrom(const Fd& file, const QString& path, std::size_t count)
{
    picture::PictureBytes bytes(count);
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

}  // namespace

picture::PictureBytes ReadWholeFile(const QString& path)
{
    off_t size = 0;
    const Fd file = openRegular(path, size);
    if (file.fd < 0 || size <= 0)
        return {};
    if (size > kMaxFileBytes) {
        qCDebug(lcPicture).noquote() << "file too large:" << path;
        return {};
    }
    return readFrom(file, path, static_cast<std::size_t>(size));
}

picture::PictureBytes ReadFileHead(const QString& path, std::size_t limit)
{
    off_t size = 0;
    const Fd file = openRegular(path, size);
    if (file.fd < 0 || size <= 0)
        return {};
    return readFrom(file, path, std::min(limit, static_cast<std::size_t>(size)));
}

}  // namespace post

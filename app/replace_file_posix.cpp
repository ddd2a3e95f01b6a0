/*
 * Puts new contents into an existing file by filling a short-named temporary in the same folder
 * and renaming it over the target, so the target changes only in that last step. A failure once
 * the temporary exists removes it and returns the system's reason.
 */
#include "replace_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

bool LongNamedFile(const QFileInfo& info, struct stat& old)
{
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // Lengths are in encoded bytes, and 7 is a dot plus six characters: with a NAME_MAX of 255, a
    // 248-byte name still fits, a 249-byte one does not.
    return QFile::encodeName(info.fileName()).size() + 7 > NAME_MAX && stat(target.constData(), &old) == 0 &&
           S_ISREG(old.st_mode);
}

}  // namespace

bool NeedsShortTemporaryName(const QString& path)
{
    struct stat old{};
    return LongNamedFile(QFileInfo(path), old);
}

std::optional<QString> ReplaceLongNamedFile(const QString& path, const char* data, qint64 size)
{
    const QFileInfo info(path);
    struct stat old{};
    if (!LongNamedFile(info, old))
        return std::nullopt;
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temporary = QFile::encodeName(info.absolutePath()) + "/.varo-post-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return qt_error_string(errno);
    const auto fail = [&](int error) {
        close(fd);
        unlink(temporary.constData());
        return qt_error_string(error);
    };
    // mkostemp lets only the owner read and write the file, so the old permission bits are copied
    // over.
    if (fchmod(fd, old.st_mode & 07777) != 0)
        return fail(errno);
    for (qint64 done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (fsync(fd) != 0)
        return fail(errno);
    // Not through fail, which would close the descriptor a second time.
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary.constData());
        return qt_error_string(error);
    }
    if (std::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        unlink(temporary.constData());
        return qt_error_string(error);
    }
    // An empty string means success here; nullopt would send WritePictureFile on to QSaveFile.
    return QString();
}

}  // namespace app

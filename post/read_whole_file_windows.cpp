#include "read_whole_file.h"

#include <QDir>
#include <algorithm>
#include <utility>
#include <windows.h>

#include "post_logging.h"

namespace post {
namespace {

// No picture worth showing is this large; refusing keeps a huge file from exhausting memory.
constexpr LONGLONG kMaxFileBytes = LONGLONG{1} << 30;

struct Handle {
    HANDLE handle;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

QString lastError()
{
    return qt_error_string(static_cast<int>(GetLastError()));
}

// The file opened deny-write and its size, or no handle when it is no regular file or cannot be opened.
Handle openRegular(const QString& path, LONGLONG& size)
{
    if (path.isEmpty())
        return {INVALID_HANDLE_VALUE};
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Others may read meanwhile but not write: the bytes read are the file as it was opened.
    Handle file{CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const QString reason = lastError();
        qCDebug(lcPicture).noquote() << "cannot open" << path << ":" << reason;
        return {INVALID_HANDLE_VALUE};
    }
    // A pipe, console or device would block a read or never end.
    if (GetFileType(file.handle) != FILE_TYPE_DISK) {
        qCDebug(lcPicture).noquote() << "not a regular file:" << path;
        return {INVALID_HANDLE_VALUE};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        qCDebug(lcPicture).noquote() << "not a regular file:" << path;
        return {INVALID_HANDLE_VALUE};
    }
    size = (LONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return {std::exchange(file.handle, INVALID_HANDLE_VALUE)};
}

// Up to `count` bytes from the start; a short read gives the bytes read so far.
picture::PictureBytes readFrom(const Handle& file, const QString& path, std::size_t count)
{
    picture::PictureBytes bytes(count);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!ReadFile(file.handle, bytes.data() + done, want, &n, nullptr)) {
            const QString reason = lastError();
            qCDebug(lcPicture).noquote() << "read failed:" << path << ":" << reason;
            return {};
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

picture::PictureBytes ReadWholeFile(const QString& path)
{
    LONGLONG size = 0;
    const Handle file = openRegular(path, size);
    if (file.handle == INVALID_HANDLE_VALUE || size <= 0)
        return {};
    if (size > kMaxFileBytes) {
        qCDebug(lcPicture).noquote() << "file too large:" << path;
        return {};
    }
    return readFrom(file, path, static_cast<std::size_t>(size));
}

picture::PictureBytes ReadFileHead(const QString& path, std::size_t limit)
{
    LONGLONG size = 0;
    const Handle file = openRegular(path, size);
    if (file.handle == INVALID_HANDLE_VALUE || size <= 0)
        return {};
    return readFrom(file, path, std::min(limit, static_cast<std::size_t>(size)));
}

}  // namespace post

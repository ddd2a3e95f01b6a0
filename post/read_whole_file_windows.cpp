#include "read_whole_file.h"

#include <QDir>
#include <algorithm>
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

}  // namespace

picture::PictureBytes ReadWholeFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Others may read meanwhile but not write: the bytes read are the file as it was opened.
    Handle file{CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const QString reason = lastError();
        qCDebug(lcPicture).noquote() << "cannot open" << path << ":" << reason;
        return {};
    }
    // A pipe, console or device would block a read or never end.
    if (GetFileType(file.handle) != FILE_TYPE_DISK) {
        qCDebug(lcPicture).noquote() << "not a regular file:" << path;
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        qCDebug(lcPicture).noquote() << "not a regular file:" << path;
        return {};
    }
    const LONGLONG size = (LONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size <= 0)
        return {};
    if (size > kMaxFileBytes) {
        qCDebug(lcPicture).noquote() << "file too large:" << path;
        return {};
    }
    picture::PictureBytes bytes(static_cast<std::size_t>(size));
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

}  // namespace post

#pragma once

#include <QString>
#include <QIODevice>
#include <cstdint>
#include <span>

#include "../picture/picture.h"
#include "post_document.h"

namespace post {

// A post file: a ZIP archive of post.json and the chosen pictures' files (docs/post-file.md).
inline constexpr const char* kPostFileSuffix = "varopost";
// The format this build writes; it reads this one and older ones.
inline constexpr int kPostFileVersion = 1;

// What a post file may cost its reader. A file past any of them is refused whole.
namespace post_file_limits {
inline constexpr std::uint64_t kTotalBytes = std::uint64_t{1} << 30;    // all entries, uncompressed
inline constexpr std::uint64_t kPictureBytes = std::uint64_t{1} << 30;  // one picture, as a chosen file
inline constexpr std::uint64_t kJsonBytes = std::uint64_t{4} << 20;
inline constexpr std::int64_t kEntries = 64;
inline constexpr int kJsonDepth = 16;
inline constexpr qsizetype kTextLength = 10000;  // UTF-16 units of one text
inline constexpr int kMainPictures = 9;
}  // namespace post_file_limits

// Why a file did not open, for tests and logs; the reason beside it says it to the user.
enum class PostFileError {
    None,
    NotAnArchive,     // not a ZIP archive at all
    BrokenArchive,    // a ZIP archive that cannot be read (cut, inconsistent, bad checksum)
    NotAPost,         // a ZIP archive without post.json
    DuplicateName,    // two entries of the same name
    TooManyEntries,
    TooLarge,         // an entry or the whole past its limit, declared or read
    BadJson,          // post.json is not JSON, or not an object of the format's shape
    TooDeep,          // post.json nests deeper than the format ever does
    NewerVersion,     // written by a later version of the tool
    TextTooLong,
    MissingPicture,   // post.json names a picture file the archive lacks
};

struct PostFileReadResult {
    PostDocument document;  // the post read; empty unless error is None
    PostFileError error = PostFileError::None;
    QString reason;  // in the user's language; empty on success
    bool ok() const { return error == PostFileError::None; }
};

struct PostFileWriteResult {
    picture::PictureBytes bytes;  // the whole file; empty on failure
    QString reason;               // why it could not be made; empty on success
};

// The document as the bytes of a post file, built in memory. Each picture file is kept once, however many boxes
// show it; built-in artwork is kept by name.
PostFileWriteResult PostFileBytes(const PostDocument& document);

// Writes the same file straight into a device open for writing at its start, which must seek (libzip writes each
// entry's header again once its size is known): empty on success, otherwise the reason, the device's own where it
// failed. On failure the device holds part of a file, for the caller to abandon.
QString WritePostFile(const PostDocument& document, QIODevice& device);

// Reads a post file's bytes, untrusted: nothing is written anywhere, every size is checked before its memory is
// taken, unknown control names and entries outside the archive's own folder are ignored. Pictures are not decoded
// here; boxes that showed the same file share one PictureBytes.
PostFileReadResult ReadPostFile(std::span<const std::uint8_t> bytes);

}  // namespace post

// A post file from anywhere: read it, and when it reads, write it again and read that back to the same document.
// With VARO_FUZZ_POST_JSON the input is post.json itself, put in a sound archive beside two pictures, so that the
// mutations reach the JSON instead of stopping at the archive's checksums.

#include <zip.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "post_file.h"

namespace {

namespace limits = post::post_file_limits;

void checkDocument(const post::PostDocument& document)
{
    if (document.mainPictures.size() > static_cast<std::size_t>(limits::kMainPictures))
        fuzz::Fail("more main pictures than the limit");
    for (const auto& [name, text] : document.texts)
        if (text.size() > limits::kTextLength)
            fuzz::Fail("a text past the limit");
    auto checkPicture = [](const post::PostPicture& picture) {
        if (picture.crop.x() < 0 || picture.crop.x() > 1 || picture.crop.y() < 0 || picture.crop.y() > 1)
            fuzz::Fail("a crop outside the picture");
        if (picture.bytes && picture.bytes->empty())
            fuzz::Fail("empty bytes that are not an empty box");
    };
    for (const auto& [name, picture] : document.pictures)
        checkPicture(picture);
    for (const post::PostPicture& picture : document.mainPictures)
        checkPicture(picture);
}

void readAndRoundTrip(std::span<const std::uint8_t> bytes)
{
    const post::PostFileReadResult read = post::ReadPostFile(bytes);
    if (!read.ok()) {
        if (read.reason.isEmpty())
            fuzz::Fail("a refusal without a reason");
        return;
    }
    checkDocument(read.document);
    const post::PostFileWriteResult written = post::PostFileBytes(read.document);
    if (written.bytes.empty())
        fuzz::Fail("a document read could not be written: " + written.reason.toStdString());
    const post::PostFileReadResult again = post::ReadPostFile(written.bytes);
    if (!again.ok())
        fuzz::Fail("a written document did not read back: " + again.reason.toStdString());
    if (!(again.document == read.document))
        fuzz::Fail("a document changed through writing and reading");
}

#ifdef VARO_FUZZ_POST_JSON
// post.json with the pictures a mutated one may name; a sound archive made by libzip itself.
std::vector<std::uint8_t> archiveAround(const std::uint8_t* json, std::size_t size)
{
    static const char jpeg[] = "\xFF\xD8\xFF\xE0 not really a JPEG";
    static const char empty[] = "";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive)
        fuzz::Fail("libzip could not open a new archive");
    zip_source_keep(target);
    const struct {
        const char* name;
        const void* data;
        std::size_t size;
    } entries[] = {{"post.json", json, size}, {"pictures/1.jpg", jpeg, sizeof jpeg - 1}, {"pictures/2", empty, 0}};
    for (const auto& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.data, entry.size, 0);
        if (!source || zip_file_add(archive, entry.name, source, 0) < 0)
            fuzz::Fail("libzip could not add an entry");
    }
    if (zip_close(archive) != 0)
        fuzz::Fail("libzip could not close an archive");
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_source_stat(target, &stat);
    std::vector<std::uint8_t> bytes(stat.size);
    zip_source_open(target);
    if (zip_source_read(target, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size()))
        fuzz::Fail("libzip could not give the archive back");
    zip_source_close(target);
    zip_source_free(target);
    return bytes;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#ifdef VARO_FUZZ_POST_JSON
    readAndRoundTrip(archiveAround(data, size));
#else
    readAndRoundTrip({data, size});
#endif
    return 0;
}

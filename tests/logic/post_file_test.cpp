/*
 * Checks the post file format from both sides. Documents are written with PostFileBytes or
 * WritePostFile and read back with ReadPostFile, while archives put together by hand with
 * zip_builder go straight to the reader to see what it accepts, ignores or refuses. The helpers at
 * the top make documents with synthetic picture bytes, list a written archive through libzip, and
 * wrap a chosen post.json in an archive. The larger tests run through tables of cases, where
 * SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QBuffer>
#include <QString>
#include <functional>
#include <set>

#include "control_names.h"
#include "post_file.h"
#include "zip_builder.h"

using post::PostDocument;
using post::PostFileError;
using post::PostPicture;
using zip_builder::Bytes;
namespace limits = post::post_file_limits;

namespace {

// Turns an error into a word for failure messages. The refusal test also compares these words, so
// a new error needs its own case here: two unnamed values would both read "?" and pass as equal.
const char* errorName(PostFileError error)
{
    switch (error) {
    case PostFileError::None: return "None";
    case PostFileError::NotAnArchive: return "NotAnArchive";
    case PostFileError::BrokenArchive: return "BrokenArchive";
    case PostFileError::NotAPost: return "NotAPost";
    case PostFileError::DuplicateName: return "DuplicateName";
    case PostFileError::TooManyEntries: return "TooManyEntries";
    case PostFileError::TooLarge: return "TooLarge";
    case PostFileError::BadJson: return "BadJson";
    case PostFileError::TooDeep: return "TooDeep";
    case PostFileError::NewerVersion: return "NewerVersion";
    case PostFileError::TextTooLong: return "TextTooLong";
    case PostFileError::MissingPicture: return "MissingPicture";
    }
    return "?";
}

// Bytes that stand for a chosen file: the reader never decodes them, so their start says what they are.
std::shared_ptr<const Bytes> fileBytes(std::string start, std::size_t size, std::uint8_t seed)
{
    // A literal passed as start converts up to its first NUL, so a signature with a zero byte in
    // it would be cut short there.
    auto bytes = std::make_shared<Bytes>(start.begin(), start.end());
    // Filling begins after start, so a size below start's length leaves start whole. With an 8
    // byte start and seed 1, the first filler byte is 8 * 131 + 1 = 1049, kept as 25. The seed
    // makes files of one size and start differ, which matters because equal bytes are stored once.
    for (std::size_t i = bytes->size(); i < size; ++i)
        bytes->push_back(static_cast<std::uint8_t>(i * 131 + seed));
    return bytes;
}

// Leaves bytes null: built-in artwork is named in post.json and brings no file into the archive.
PostPicture artwork(post::Asset asset, post::DisplayMode mode = post::DisplayMode::Stretch)
{
    PostPicture picture;
    picture.artwork = asset;
    picture.mode = mode;
    return picture;
}

// Null bytes are allowed and give an empty box that still has its own fit and crop.
PostPicture chosen(std::shared_ptr<const Bytes> bytes, post::DisplayMode mode = post::DisplayMode::Stretch,
                   QPointF crop = {0.5, 0.5})
{
    PostPicture picture;
    picture.bytes = std::move(bytes);
    picture.mode = mode;
    picture.crop = crop;
    return picture;
}

// Other tests depend on this make-up. Both avatar boxes hold one buffer, the first main picture is
// built-in artwork and the second is a GIF, so the archive has three picture files beside
// post.json. A change here alters the counts expected below.
PostDocument samplePost()
{
    PostDocument document;
    document.texts[post::kPostText] = QStringLiteral("周末的光线刚刚好 ☀️\r\n第二行，带emoji 🐱");
    document.texts[post::kNickname] = QStringLiteral("Varo摄影");
    document.texts[post::kCoverNickname] = QStringLiteral("Varo摄影");
    document.texts[post::kClockText] = QStringLiteral("9:05");
    document.texts[post::kPostTime] = QStringLiteral("1分钟前");
    // An empty text is still an entry in the map. The round trip compares whole maps, so the key
    // has to come back as well as its empty value.
    document.texts[post::kLikers] = QString();
    const auto avatar = fileBytes("\x89PNG\r\n\x1a\n", 3000, 1);
    document.pictures[post::kCover] = chosen(fileBytes("\xFF\xD8\xFF\xE0", 5000, 2), post::DisplayMode::Crop, {0.25, 1});
    document.pictures[post::kCoverAvatar] = chosen(avatar);
    document.pictures[post::kPostAvatar] = chosen(avatar, post::DisplayMode::Crop, {0.125, 0.875});
    document.mainPictures.push_back(artwork(post::Asset::MainPicture, post::DisplayMode::Whole));
    document.mainPictures.push_back(chosen(fileBytes("GIF89a", 700, 3)));
    return document;
}

// For documents the writer accepts. A refusal is reported here as a failure, but the empty bytes
// still go back to the caller, since EXPECT does not stop the test.
Bytes written(const PostDocument& document)
{
    post::PostFileWriteResult result = post::PostFileBytes(document);
    EXPECT_EQ(result.reason, QString());
    EXPECT_FALSE(result.bytes.empty());
    return result.bytes;
}

// One entry as libzip reports it: method is the compression method recorded in the archive, while
// data is the content after inflating.
struct ArchiveEntry {
    std::string name;
    std::int32_t method;
    Bytes data;
};

// What libzip itself finds in an archive, as any unzip program would.
std::vector<ArchiveEntry> entriesOf(const Bytes& bytes)
{
    std::vector<ArchiveEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the buffer. It reads from bytes in place, so bytes must
    // outlive the archive; a temporary argument does, as it lives until the caller's full
    // expression ends.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS adds stricter consistency checks on the archive's structure, so a file that
    // libzip would otherwise open with contradictory headers fails here.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        ADD_FAILURE() << zip_error_strerror(&error);
        // The archive takes over the source only when opening succeeds. After a failure it is
        // still ours to free.
        zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The name is copied because stat.name points into memory of the archive, which is gone
        // after zip_discard. The buffer gets its full inflated size before the read below fills
        // it.
        ArchiveEntry entry{stat.name, stat.comp_method, Bytes(stat.size)};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(file, entry.data.data(), entry.data.size()), static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    // Nothing was changed, so the archive is closed without writing, which also releases the
    // source.
    zip_discard(archive);
    return entries;
}

// The body is a list of members without outer braces, put in as it stands with no escaping.
// "texts": {} gives {"version": 1, "texts": {}}, and an empty body gives {"version": 1} with no
// trailing comma.
std::string postJson(const std::string& body)
{
    return "{\"version\": 1" + (body.empty() ? std::string() : ", " + body) + "}";
}

// Takes the JSON unchanged, so broken text or another version can be tried too. post.json goes in
// front and counts as an entry: tests of the entry limit have to allow for it.
Bytes archiveWithJson(const std::string& json, std::vector<zip_builder::Entry> more = {})
{
    more.insert(more.begin(), zip_builder::Deflated("post.json", json));
    return zip_builder::Build(more);
}

// Takes `room` bytes, then refuses every write as a full disk does.
class FillingDevice : public QIODevice {
public:
    // Opens itself, so a test can pass it straight to the writer.
    explicit FillingDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }
    // Says that the device can seek, so a writer is free to go back and fill in an earlier header.
    bool isSequential() const override { return false; }
    qint64 size() const override { return end_; }
    bool seek(qint64 pos) override { return QIODevice::seek(pos); }
    qint64 taken() const { return taken_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        // Room is used up by each byte accepted, even one that overwrites an earlier byte. With
        // room 100, a write of 150 takes 100 and returns a short count; the next write finds no
        // room and fails.
        const qint64 take = std::min(length, room_ - taken_);
        if (take <= 0) {
            // The test expects WritePostFile to return this very text, so the two strings must
            // stay the same.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        taken_ += take;
        // pos() is still the start of this write, as QIODevice moves it on only after writeData
        // returns. Taking the larger value keeps the size from shrinking when an earlier part is
        // rewritten.
        end_ = std::max(end_, pos() + take);
        return take;
    }

private:
    qint64 room_;
    qint64 taken_ = 0;
    qint64 end_ = 0;
};

// A document whose pictures are larger than any one write to a device, and one of many small ones.
PostDocument largePost()
{
    PostDocument document = samplePost();
    document.mainPictures.clear();
    // Each picture is 5 * 2^19 = 2,621,440 bytes plus i. Size and seed both change with i, because
    // equal pictures would be stored as one file and make the archive much smaller.
    for (std::uint8_t i = 0; i < 3; ++i)
        document.mainPictures.push_back(chosen(fileBytes("\xFF\xD8\xFF\xE1", (std::size_t{5} << 19) + i, i)));
    return document;
}

PostDocument manySmallPictures()
{
    PostDocument document = samplePost();
    document.mainPictures.clear();
    // Fills the list to its limit. The signature takes 8 bytes, so the first picture has only 2
    // bytes of filler, and the growing size and seed keep the files distinct.
    for (std::uint8_t i = 0; i < limits::kMainPictures; ++i)
        document.mainPictures.push_back(chosen(fileBytes("\x89PNG\r\n\x1a\n", 10 + i, i), post::DisplayMode::Crop));
    return document;
}

}  // namespace

// Compares the streamed file with the one built in memory by total size and then entry by entry:
// name, method and content. Raw bytes are not compared, so a header field that differs, such as a
// time, would not fail the test. The streamed file must also read back as the document it came
// from.
TEST(PostFile, WrittenToAFileItIsTheFileBuiltInMemory)
{
    const struct {
        const char* what;
        PostDocument document;
    } cases[] = {
        {"the sample's kind of post", samplePost()},
        {"pictures larger than one write", largePost()},
        {"nine small pictures", manySmallPictures()},
        {"no pictures at all", PostDocument{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer file;
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An empty reason is how the writer reports success.
        EXPECT_EQ(post::WritePostFile(c.document, file), QString());
        const Bytes streamed(file.data().begin(), file.data().end());
        const Bytes built = written(c.document);
        EXPECT_EQ(streamed.size(), built.size());
        const std::vector<ArchiveEntry> got = entriesOf(streamed), want = entriesOf(built);
        // Has to stop the test, since the loop below indexes both lists by the length of the
        // first.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, want[i].name);
            EXPECT_EQ(got[i].method, want[i].method);
            EXPECT_TRUE(got[i].data == want[i].data) << got[i].name;
        }
        const post::PostFileReadResult read = post::ReadPostFile(streamed);
        EXPECT_TRUE(read.ok()) << read.reason.toStdString();
        EXPECT_TRUE(read.document == c.document);
    }
}

TEST(PostFile, AFileThatFillsUpGivesItsOwnReason)
{
    // Built only for its size, from which the last row leaves out 10 bytes. That works because a
    // streamed file is as long as the one in memory, which the test above checks.
    const Bytes whole = written(largePost());
    const struct {
        const char* what;
        qint64 room;
    } cases[] = {
        {"a full disk", 0},
        {"room for the first header", 100},
        {"room for less than the first picture", 1 << 20},
        {"room for all but the end", static_cast<qint64>(whole.size()) - 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillingDevice file(c.room);
        // The device's own error text must come back unchanged, whether the failure strikes at the
        // first byte, inside a picture or in the closing records.
        EXPECT_EQ(post::WritePostFile(largePost(), file), QStringLiteral("No space left on device"));
        EXPECT_LE(file.taken(), c.room);
    }
}

TEST(PostFile, RoundTripsEveryPartOfADocument)
{
    PostDocument nine = samplePost();
    nine.mainPictures.clear();
    // The index i % 4 walks through these in turn, so nine pictures use each fit at least twice.
    const post::DisplayMode fits[] = {post::DisplayMode::Stretch, post::DisplayMode::TopLeft, post::DisplayMode::Crop,
                                      post::DisplayMode::Whole};
    // The crop runs from one corner to the opposite one: (0, 1) for i = 0, (0.375, 0.625) for i =
    // 3 and (1, 0) for i = 8, so both edges of the range are covered. The sizes and seeds differ,
    // so no two pictures share a file.
    for (int i = 0; i < limits::kMainPictures; ++i)
        nine.mainPictures.push_back(chosen(fileBytes("\xFF\xD8\xFF", 100 + i, static_cast<std::uint8_t>(i)),
                                           fits[i % 4], {i / 8.0, 1 - i / 8.0}));

    // Two kinds of empty box: one with default settings, and one whose fit and crop must survive
    // although there is no file to go with them.
    PostDocument emptyBoxes;
    emptyBoxes.pictures[post::kCover] = PostPicture{};
    emptyBoxes.pictures[post::kPostAvatar] = chosen(nullptr, post::DisplayMode::Crop, {0, 0});

    PostDocument longest;
    // The limit counts QString's UTF-16 units. This character is one unit but three bytes in
    // UTF-8, so the text makes post.json about three times as large as plain letters would, and
    // that still has to be accepted.
    longest.texts[post::kPostText] = QString(limits::kTextLength, QChar(u'长'));
    // Holds what JSON must escape, such as the quotes, the backslash, the line break and a control
    // character, next to a slash and a comma that may stand as they are.
    longest.texts[post::kFirstComment] = QStringLiteral("a\r\nb\tc \"quoted\" \\ back / slash \u0001 ,");

    PostDocument artworkOnly;
    artworkOnly.pictures[post::kCover] = artwork(post::Asset::Cover);
    artworkOnly.pictures[post::kCoverAvatar] = artwork(post::Asset::Avatar, post::DisplayMode::Crop);
    artworkOnly.pictures[post::kPostAvatar] = artwork(post::Asset::Avatar);
    artworkOnly.mainPictures.push_back(artwork(post::Asset::MainPicture));

    const struct {
        const char* what;
        PostDocument document;
    } cases[] = {
        {"nothing at all", PostDocument{}},
        {"a sample post", samplePost()},
        {"nine main pictures, every fit", nine},
        {"empty boxes", emptyBoxes},
        {"a text at the longest", longest},
        {"built-in artwork only", artworkOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const post::PostFileReadResult read = post::ReadPostFile(written(c.document));
        ASSERT_TRUE(read.ok()) << errorName(read.error) << " " << read.reason.toStdString();
        EXPECT_EQ(read.reason, QString());
        EXPECT_TRUE(read.document == c.document);
        // Already covered by the comparison above, but that one only says false. These two print
        // the values that differ.
        EXPECT_EQ(read.document.texts, c.document.texts);
        EXPECT_EQ(read.document.mainPictures.size(), c.document.mainPictures.size());
    }
}

TEST(PostFile, KeepsEachFileOnceByteForByteAndArtworkByName)
{
    const PostDocument document = samplePost();
    const std::vector<ArchiveEntry> entries = entriesOf(written(document));
    std::set<std::string> names;
    std::vector<Bytes> files;
    for (const ArchiveEntry& entry : entries) {
        names.insert(entry.name);
        // post.json is the one entry that must be deflated; the pictures are checked below to be
        // stored without compression.
        if (entry.name == "post.json") {
            EXPECT_EQ(entry.method, ZIP_CM_DEFLATE);
            continue;
        }
        // A search backwards from position 0 can only match at the start, so this asks whether the
        // name begins with pictures/.
        EXPECT_EQ(entry.name.rfind("pictures/", 0), 0u) << entry.name;
        EXPECT_EQ(entry.method, ZIP_CM_STORE) << entry.name;
        files.push_back(entry.data);
    }
    // A set drops repeats, so equal sizes mean that no name occurs twice. The reader refuses an
    // archive with two entries of one name.
    EXPECT_EQ(names.size(), entries.size());
    EXPECT_TRUE(names.count("post.json"));
    // The cover, one avatar shared by both boxes, the GIF: the built-in main picture is no file.
    ASSERT_EQ(files.size(), 3u);
    // Looks for the content and not the name, so the writer stays free to number the files in its
    // own order. The match is on whole buffers, which shows that the bytes went in unchanged.
    for (const Bytes* chosenFile : {document.pictures.at(post::kCover).bytes.get(),
                                    document.pictures.at(post::kPostAvatar).bytes.get(),
                                    document.mainPictures[1].bytes.get()})
        EXPECT_NE(std::find(files.begin(), files.end(), *chosenFile), files.end());
    // The document holds no file names, so the .jpg can only come from the leading bytes of the
    // cover. Either number is accepted, as the order of the files is not fixed here.
    EXPECT_TRUE(names.count("pictures/1.jpg") || names.count("pictures/2.jpg"));
}

TEST(PostFile, BoxesThatShowedOneFileShareItAfterReading)
{
    PostDocument document = samplePost();
    // Equal bytes in separate buffers are one file too.
    document.mainPictures.push_back(chosen(std::make_shared<Bytes>(*document.pictures.at(post::kCover).bytes)));
    const post::PostFileReadResult read = post::ReadPostFile(written(document));
    ASSERT_TRUE(read.ok()) << read.reason.toStdString();
    // These compare pointers, not contents: after reading, boxes that had equal bytes must hold
    // the same buffer.
    EXPECT_EQ(read.document.pictures.at(post::kCoverAvatar).bytes, read.document.pictures.at(post::kPostAvatar).bytes);
    EXPECT_EQ(read.document.pictures.at(post::kCover).bytes, read.document.mainPictures.back().bytes);
    // post.json, the cover, the avatar and the GIF. The copied cover adds no entry of its own.
    EXPECT_EQ(entriesOf(written(document)).size(), 4u);
}

TEST(PostFile, UnknownNamesAndFieldsAreIgnored)
{
    // One text and one picture here are known and must come through; the rest is passed over. The
    // last box names a file that is not in the archive, yet this gives no MissingPicture, because
    // an unknown box is skipped without its file being needed.
    const std::string json = postJson(R"("texts": {"编辑框2": "昵称", "编辑框99": "x", "图标框": "y"},
        "pictures": {"图片框1": {"artwork": "avatar"}, "图标框": {"artwork": "heart"}, "主图": {"artwork": "cover"},
                     "不存在": {"file": "pictures/none.jpg"}},
        "futureField": {"a": [1, 2, 3]})");
    const post::PostFileReadResult read = post::ReadPostFile(archiveWithJson(json, {zip_builder::Stored("extra.txt", "x")}));
    ASSERT_TRUE(read.ok()) << errorName(read.error) << " " << read.reason.toStdString();
    EXPECT_EQ(read.document.texts, (std::map<QString, QString>{{post::kNickname, QStringLiteral("昵称")}}));
    ASSERT_EQ(read.document.pictures.size(), 1u);
    EXPECT_EQ(read.document.pictures.at(post::kPostAvatar).artwork, post::Asset::Avatar);
    EXPECT_TRUE(read.document.mainPictures.empty());
}

TEST(PostFile, EntriesNamedOutsideTheArchiveAreIgnored)
{
    const Bytes picture = *fileBytes("\xFF\xD8\xFF", 64, 9);
    // Parent steps, an absolute path, a backslash as separator and drive letters, with and without
    // a slash after them.
    const char* escaping[] = {"../pictures/1.jpg", "/pictures/1.jpg", "pictures\\1.jpg", "C:/pictures/1.jpg",
                              "pictures/../../1.jpg", "..", "c:pictures/1.jpg"};
    // Each name is tried in three places: as the file of a box, beside a proper entry, and as the
    // folder of a post.json. For the first, backslashes are doubled so that the JSON string gives
    // back the very name stored in the archive.
    for (const char* name : escaping) {
        SCOPED_TRACE(name);
        // Named in post.json, the entry is as good as absent; beside a real one, it changes nothing.
        const std::string json = postJson(std::string(R"("pictures": {"背景图": {"file": ")") +
                                          QString::fromUtf8(name).replace('\\', QStringLiteral("\\\\")).toStdString() +
                                          "\"}}");
        const post::PostFileReadResult named = post::ReadPostFile(archiveWithJson(json, {zip_builder::Stored(name, picture)}));
        EXPECT_EQ(named.error, PostFileError::MissingPicture) << errorName(named.error);
        const post::PostFileReadResult beside = post::ReadPostFile(archiveWithJson(
            postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"),
            {zip_builder::Stored(name, Bytes(10, 1)), zip_builder::Stored("pictures/1.jpg", picture)}));
        ASSERT_TRUE(beside.ok()) << errorName(beside.error);
        // The escaping entry holds ten other bytes and comes first, so finding the right picture
        // shows that it was not taken for pictures/1.jpg.
        EXPECT_EQ(*beside.document.pictures.at(post::kCover).bytes, picture);
        // Nor does an escaping post.json stand for the real one.
        const std::string escapedJson = std::string(name) + "/post.json";
        EXPECT_EQ(post::ReadPostFile(zip_builder::Build({zip_builder::Deflated(escapedJson, postJson(""))})).error,
                  PostFileError::NotAPost);
    }
}

TEST(PostFile, HostileArchivesAreRefusedWithTheirReason)
{
    using zip_builder::Build;
    using zip_builder::Deflated;
    using zip_builder::Stored;
    const std::uint64_t gib = std::uint64_t{1} << 30;
    const Bytes good = written(samplePost());

    // Each row expects one exact error, even where several things are wrong, so the rows also fix
    // the order of the checks. Version 70 with a list as its texts must give NewerVersion and not
    // BadJson: the version is judged before the shape of the rest.
    const struct {
        const char* what;
        // A function and not ready bytes, so an archive is built only when its row runs and is
        // freed before the next one. The lambdas refer to gib and good, which outlive the table.
        std::function<Bytes()> make;
        PostFileError error;
    } cases[] = {
        {"a ZIP bomb: 2 GiB of zeros in a few kilobytes, declared",
         [&] {
             // Size and checksum are the true ones for 2 GiB of zeros and 8 is the ZIP number for
             // deflate, so the entry is consistent and only its size can be the reason for
             // refusal.
             zip_builder::Entry bomb{"pictures/1.jpg", zip_builder::DeflatedZeros(2 * gib), 8,
                                     zip_builder::ZeroCrc(2 * gib), 2 * gib};
             return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"), {bomb});
         },
         PostFileError::TooLarge},
        {"a ZIP bomb declaring 1 KiB and inflating to 64 MiB",
         [&] {
             // gib / 16 is 64 MiB, but the header claims 1024 bytes. A check of declared sizes
             // would let it pass, so the reader has to stop by what really comes out.
             zip_builder::Entry bomb{"pictures/1.jpg", zip_builder::DeflatedZeros(gib / 16), 8,
                                     zip_builder::ZeroCrc(gib / 16), 1024};
             return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"), {bomb});
         },
         PostFileError::TooLarge},
        {"seventeen entries of 64 MiB each, past the total",
         [&] {
             std::vector<zip_builder::Entry> entries;
             // Compressed once and copied into each entry. Together they declare 17 * 64 = 1088
             // MiB, and post.json names none of them, so the total has to cover entries that the
             // post does not use.
             const Bytes zeros = zip_builder::DeflatedZeros(gib / 16);
             const std::uint32_t crc = zip_builder::ZeroCrc(gib / 16);
             for (int i = 0; i < 17; ++i)
                 entries.push_back({"pictures/" + std::to_string(i), zeros, 8, crc, gib / 16});
             return archiveWithJson(postJson(""), entries);
         },
         PostFileError::TooLarge},
        {"an entry declaring 4 GiB",
         [&] {
             zip_builder::Entry huge = Stored("pictures/1.jpg", "tiny");
             // 4 GiB is 2^32, one more than a 32-bit size field can hold, hence the zip64 form.
             // Only four bytes of data lie behind it, so the refusal has to come from the declared
             // size.
             huge.size = 4 * gib;
             huge.method = 8;
             huge.zip64 = true;
             return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"), {huge});
         },
         PostFileError::TooLarge},
        {"a deflated entry declaring more than deflate can make of it",
         [&] {
             zip_builder::Entry liar = Deflated("pictures/1.jpg", "tiny");
             // Deflate shrinks by about 1032 to 1 at best, so a few bytes cannot give 100 MiB and
             // the archive counts as broken. The 4 GiB entry above is just as impossible but
             // expects TooLarge, so the size limit must be tested before this ratio.
             liar.size = 100 << 20;
             return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"), {liar});
         },
         PostFileError::BrokenArchive},
        {"a post.json past its size", [&] { return archiveWithJson(postJson("\"pad\": \"" + std::string(limits::kJsonBytes, ' ') + "\"")); },
         PostFileError::TooLarge},
        {"two post.json", [&] { return Build({Deflated("post.json", postJson("")), Deflated("post.json", postJson(""))}); },
         PostFileError::DuplicateName},
        {"two pictures of one name",
         [&] {
             // The contents differ, so taking either entry would be a guess; the archive is
             // refused instead.
             return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"),
                                    {Stored("pictures/1.jpg", "first"), Stored("pictures/1.jpg", "second")});
         },
         PostFileError::DuplicateName},
        {"a truncated central directory", [&] { return Bytes(good.begin(), good.end() - 40); },
         PostFileError::BrokenArchive},
        {"a central directory cut at its start",
         [&] {
             Bytes cut = good;
             const Bytes signature{'P', 'K', 1, 2};
             // Finds the first directory header by its signature. Picture filler cannot match
             // earlier, since its neighbouring bytes differ by 131 and P and K do not. The cut
             // leaves the local headers and data, so the bytes still begin like a ZIP and the
             // answer is BrokenArchive, not NotAnArchive.
             const auto directory = std::search(cut.begin(), cut.end(), signature.begin(), signature.end());
             cut.erase(directory, cut.end());
             return cut;
         },
         PostFileError::BrokenArchive},
        {"a central directory overwritten",
         [&] {
             Bytes broken = good;
             const Bytes signature{'P', 'K', 1, 2};
             const auto directory = std::search(broken.begin(), broken.end(), signature.begin(), signature.end());
             // Leaves the 4 byte signature and overwrites the 36 bytes after it, among them the
             // sizes and the name length. The header is still found, but what it says makes no
             // sense.
             std::fill(directory + 4, directory + 40, 0xEE);
             return broken;
         },
         PostFileError::BrokenArchive},
        {"a picture whose checksum is wrong",
         [&] {
             zip_builder::Entry wrong = Stored("pictures/1.jpg", "picture bytes");
             // Flips one bit of the recorded checksum and leaves the data as it was, so the fault
             // shows only when the two are compared.
             wrong.crc ^= 1;
             return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"), {wrong});
         },
         PostFileError::BrokenArchive},
        {"an encrypted picture",
         [&] {
             zip_builder::Entry secret = Stored("pictures/1.jpg", std::string(40, 'x'));
             // Bit 0 of the flags marks an entry as encrypted. The data is plain, so the flag
             // alone has to cause the refusal.
             secret.flags = 1;
             return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"), {secret});
         },
         PostFileError::BrokenArchive},
        {"a picture compressed with bzip2",
         [&] {
             zip_builder::Entry other = Stored("pictures/1.jpg", std::string(40, 'x'));
             // 12 is the ZIP number for bzip2. The data was never compressed that way; the header
             // only says so.
             other.method = 12;
             return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg"}})"), {other});
         },
         PostFileError::BrokenArchive},
        {"JSON nested 10,000 deep",
         [&] { return archiveWithJson(postJson("\"x\": " + std::string(10000, '[') + std::string(10000, ']'))); },
         PostFileError::TooDeep},
        {"JSON nested one deeper than allowed",
         [&] {
             // With the root this makes kJsonDepth + 1 levels, in a field the reader does not
             // know, so unknown fields count towards the depth too. LimitsAreReachedNotPassed uses
             // one list fewer and must be read.
             const int depth = limits::kJsonDepth;  // the root object is one level
             return archiveWithJson(postJson("\"x\": " + std::string(depth, '[') + std::string(depth, ']')));
         },
         PostFileError::TooDeep},
        {"too many entries",
         [&] {
             std::vector<zip_builder::Entry> entries;
             // kEntries pictures and post.json make one entry more than the limit.
             for (int i = 0; i < limits::kEntries; ++i)
                 entries.push_back(Stored("pictures/" + std::to_string(i), "x"));
             return archiveWithJson(postJson(""), entries);
         },
         PostFileError::TooManyEntries},
        {"a text one character too long",
         [&] { return archiveWithJson(postJson("\"texts\": {\"编辑框1\": \"" + std::string(limits::kTextLength + 1, 'a') + "\"}")); },
         PostFileError::TextTooLong},
        {"a newer format version", [&] { return archiveWithJson(R"({"version": 2, "texts": {}})"); },
         PostFileError::NewerVersion},
        {"far newer, with a shape of its own", [&] { return archiveWithJson(R"({"version": 70, "texts": [1]})"); },
         PostFileError::NewerVersion},
        {"not a ZIP at all: a PNG", [&] { return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}; },
         PostFileError::NotAnArchive},
        {"not a ZIP at all: text", [&] { const std::string t = postJson(""); return Bytes(t.begin(), t.end()); },
         PostFileError::NotAnArchive},
        {"nothing at all", [&] { return Bytes{}; }, PostFileError::NotAnArchive},
        {"an empty ZIP archive", [&] { return Build({}); }, PostFileError::NotAPost},
        {"a ZIP archive without post.json", [&] { return Build({Stored("pictures/1.jpg", "x")}); },
         PostFileError::NotAPost},
        {"a picture named but absent",
         [&] { return archiveWithJson(postJson(R"("mainPictures": [{"artwork": "cover"}, {"file": "pictures/2.jpg"}])")); },
         PostFileError::MissingPicture},
        {"post.json named as a picture",
         [&] { return archiveWithJson(postJson(R"("pictures": {"背景图": {"file": "post.json"}})")); },
         PostFileError::MissingPicture},
        {"post.json not JSON", [&] { return archiveWithJson("{\"version\": 1,"); }, PostFileError::BadJson},
        {"post.json a list", [&] { return archiveWithJson("[1]"); }, PostFileError::BadJson},
        {"no version", [&] { return archiveWithJson(R"({"texts": {}})"); }, PostFileError::BadJson},
        {"a version in words", [&] { return archiveWithJson(R"({"version": "1"})"); }, PostFileError::BadJson},
        {"a fractional version", [&] { return archiveWithJson(R"({"version": 1.5})"); }, PostFileError::BadJson},
        {"a text that is a number", [&] { return archiveWithJson(postJson(R"("texts": {"编辑框1": 5})")); },
         PostFileError::BadJson},
        {"ten main pictures",
         [&] {
             std::string list = "\"mainPictures\": [";
             // The bound is inclusive, so the list gets one picture more than allowed. Each is
             // valid in itself, which leaves the count as the only fault.
             for (int i = 0; i <= limits::kMainPictures; ++i)
                 list += std::string(i ? ", " : "") + R"({"artwork": "main-picture"})";
             return archiveWithJson(postJson(list + "]"));
         },
         PostFileError::BadJson},
        {"an unknown fit", [&] { return archiveWithJson(postJson(R"("mainPictures": [{"fit": "tile"}])")); },
         PostFileError::BadJson},
        {"an unknown artwork", [&] { return archiveWithJson(postJson(R"("mainPictures": [{"artwork": "x"}])")); },
         PostFileError::BadJson},
        {"a crop of one number", [&] { return archiveWithJson(postJson(R"("mainPictures": [{"crop": [0.5]}])")); },
         PostFileError::BadJson},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.make();
        const post::PostFileReadResult read = post::ReadPostFile(bytes);
        // Compared as words, so a failure prints the names of both errors and not two numbers.
        EXPECT_EQ(errorName(read.error), std::string(errorName(c.error))) << read.reason.toStdString();
        EXPECT_FALSE(read.reason.isEmpty());
        // A refused file must leave nothing half read: the document is still equal to a new one.
        EXPECT_TRUE(read.document == PostDocument{});
    }
}

TEST(PostFile, LimitsAreReachedNotPassed)
{
    std::vector<zip_builder::Entry> entries;
    // Starts at 1 because post.json takes the remaining place, for exactly kEntries in all.
    for (int i = 1; i < limits::kEntries; ++i)
        entries.push_back(zip_builder::Stored("pictures/" + std::to_string(i), "x"));
    // One list fewer than kJsonDepth, since the root object is a level as well.
    const std::string depthAllowed = std::string(limits::kJsonDepth - 1, '[') + std::string(limits::kJsonDepth - 1, ']');
    const std::string longest = std::string(limits::kTextLength, 'a');
    // Puts several limits into one archive: the number of entries, the depth and the text length.
    // The picture's name has no extension, which the reader must accept.
    const Bytes bytes = archiveWithJson(postJson("\"x\": " + depthAllowed + ", \"texts\": {\"编辑框1\": \"" + longest +
                                                 "\"}, \"mainPictures\": [{\"file\": \"pictures/1\", \"crop\": [-3, 7]}]"),
                                        entries);
    const post::PostFileReadResult read = post::ReadPostFile(bytes);
    ASSERT_TRUE(read.ok()) << errorName(read.error) << " " << read.reason.toStdString();
    EXPECT_EQ(read.document.texts.at(post::kPostText).size(), limits::kTextLength);
    // A crop outside the picture is brought to its edge.
    EXPECT_EQ(read.document.mainPictures.at(0).crop, QPointF(0, 1));
}

TEST(PostFile, AnEmptyPictureFileIsAnEmptyBox)
{
    const post::PostFileReadResult read = post::ReadPostFile(archiveWithJson(
        postJson(R"("pictures": {"背景图": {"file": "pictures/1.jpg", "fit": "crop"}})"),
        {zip_builder::Stored("pictures/1.jpg", std::string())}));
    ASSERT_TRUE(read.ok()) << read.reason.toStdString();
    // The entry exists but has no bytes, so it reads as a null buffer and not as MissingPicture,
    // and the fit given beside it is kept.
    EXPECT_EQ(read.document.pictures.at(post::kCover).bytes, nullptr);
    EXPECT_EQ(read.document.pictures.at(post::kCover).mode, post::DisplayMode::Crop);
}

TEST(PostFile, ReasonsNameWhatIsWrong)
{
    const post::PostFileReadResult missing = post::ReadPostFile(
        archiveWithJson(postJson(R"("mainPictures": [{"file": "pictures/7.png"}])")));
    // Only the name is looked for, so the wording around it can change freely.
    EXPECT_TRUE(missing.reason.contains(QStringLiteral("pictures/7.png"))) << missing.reason.toStdString();
    const post::PostFileReadResult newer = post::ReadPostFile(archiveWithJson(R"({"version": 3})"));
    EXPECT_TRUE(newer.reason.contains(QStringLiteral("3"))) << newer.reason.toStdString();
    // A version no tool will reach is said in a few characters, not three hundred digits.
    const post::PostFileReadResult far = post::ReadPostFile(archiveWithJson(R"({"version": 1e300})"));
    EXPECT_EQ(far.error, PostFileError::NewerVersion);
    EXPECT_LT(far.reason.size(), 200) << far.reason.toStdString();
    const post::PostFileReadResult text = post::ReadPostFile(
        archiveWithJson(postJson("\"texts\": {\"编辑框5\": \"" + std::string(limits::kTextLength + 1, 'a') + "\"}")));
    EXPECT_TRUE(text.reason.contains(QStringLiteral("编辑框5"))) << text.reason.toStdString();
}

TEST(PostFile, WhatCouldNotBeOpenedIsNotWritten)
{
    PostDocument longText;
    longText.texts[post::kPostText] = QString(limits::kTextLength + 1, QChar(u'长'));
    PostDocument tenPictures;
    tenPictures.mainPictures.assign(limits::kMainPictures + 1, artwork(post::Asset::MainPicture));
    const struct {
        const char* what;
        PostDocument document;
        // What the reason must mention: the name of the text at fault, or the limit itself. The
        // "9" is written out, so it has to change along with kMainPictures.
        QString named;
    } cases[] = {
        {"a text one character too long", longText, QString(post::kPostText)},
        {"ten main pictures", tenPictures, QStringLiteral("9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const post::PostFileWriteResult result = post::PostFileBytes(c.document);
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_TRUE(result.reason.contains(c.named)) << result.reason.toStdString();
        QBuffer file;
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both ways of writing must refuse with the same reason, and the size below shows that the
        // check comes before the first byte reaches the device.
        EXPECT_EQ(post::WritePostFile(c.document, file), result.reason);
        EXPECT_EQ(file.size(), 0);
    }
}

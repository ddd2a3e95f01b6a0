/*
 * Turns a post document into a ZIP archive and back, through libzip. Saving first builds post.json
 * and a table of the distinct picture files it names, checks them against the limits, then streams
 * the archive to a device through a buffering target. Loading goes the other way: open the
 * archive, list its entries against the limits, read post.json, and pull in a picture file when
 * the JSON first names it. Either direction stops at its first failure and reports a translated
 * reason. The name tables and the limits are shared by both sides, so a change to one affects what
 * the other accepts.
 */
#include "post_file.h"

#include <zip.h>

#include <QCoreApplication>
#include <QBuffer>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "../post_logging.h"

namespace post {

namespace {

namespace limits = post_file_limits;

// The entry a post must have. The reader gives it a size limit of its own and refuses it as a
// picture's file.
const char* const kJsonName = "post.json";
const char* const kPicturesFolder = "pictures/";
// Deflate cannot expand its input more than this (258-byte matches in codes of two bits, plus block headers); a
// deflated entry declaring more is lying before a byte of it is read.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

// The reasons' words, translated with the window's.
struct PostFile {
    // The string is the translation context of every reason here; changing it cuts the messages
    // off from their existing translations.
    Q_DECLARE_TR_FUNCTIONS(post::PostFile)
};

// Whole MiB, rounded down: 1,572,864 bytes (one and a half MiB) come out as "1". It serves the
// limits in the messages.
QString mebibytes(std::uint64_t bytes)
{
    return QString::number(bytes >> 20);
}

struct Named {
    Asset asset;
    const char* name;
};
// These names are written into saved files and compared exactly on reading, so renaming one makes
// the posts that hold it unreadable. None has no row: it is written by leaving the name out.
constexpr Named kArtworkNames[] = {
    {Asset::IconStrip, "icon-strip"}, {Asset::Cover, "cover"},      {Asset::Avatar, "avatar"},
    {Asset::MainPicture, "main-picture"}, {Asset::Heart, "heart"}, {Asset::TwoDots, "two-dots"},
};

struct NamedMode {
    DisplayMode mode;
    const char* name;
};
// Part of the file format like the artwork names. The first row doubles as the fallback of
// fitName, and its mode is also the default of PostPicture.
constexpr NamedMode kFitNames[] = {
    {DisplayMode::Stretch, "stretch"}, {DisplayMode::TopLeft, "top-left"},
    {DisplayMode::Crop, "crop"},       {DisplayMode::Whole, "whole"},
};

// Null for an asset without a row. pictureJson then writes no artwork, and the box reads back
// empty instead of making the whole file refused for an unknown name.
const char* artworkName(Asset asset)
{
    for (const Named& named : kArtworkNames)
        if (named.asset == asset)
            return named.name;
    return nullptr;
}

// A mode without a row gets the first row's name, so what is written is a name the reader knows.
const char* fitName(DisplayMode mode)
{
    for (const NamedMode& named : kFitNames)
        if (named.mode == mode)
            return named.name;
    return kFitNames[0].name;
}

// Chosen from the bytes, not from the name of the file the user picked. The reader does not look
// at the extension; it finds a file by the full name in post.json, so an unrecognized format with
// no extension still reads back.
const char* extensionFor(const picture::PictureBytes& bytes)
{
    switch (picture::RecognizeFormat(bytes)) {
    case picture::Format::Jpeg: return ".jpg";
    case picture::Format::Png: return ".png";
    case picture::Format::Bmp: return ".bmp";
    case picture::Format::Icon: return ".ico";
    case picture::Format::Cursor: return ".cur";
    case picture::Format::Gif: return ".gif";
    case picture::Format::Pcx: return ".pcx";
    case picture::Format::None: break;
    }
    return "";
}

// Decides which keys of the JSON's texts are taken. A name the control table does not know, or
// knows as another kind of control, is passed over by the reader without an error.
bool isTextControl(const QString& name)
{
    const ControlRow* row = FindControl(name);
    return row && (row->kind == Kind::EditBox || row->kind == Kind::TransparentLabel);
}

// The boxes a user can put a picture into, the picture area aside, which has a list of its own.
bool isPictureControl(const QString& name)
{
    // A drop handler in the control's row is what marks a box as one the user can change.
    const ControlRow* row = FindControl(name);
    return row && row->kind == Kind::PictureBox && row->drop != Handler::None && name != QString(kMainPicture);
}

// Keeps each file once: boxes that share bytes, or hold equal bytes, share one entry.
class FileTable {
public:
    // Gives the archive name for the bytes, adding them on first sight. A JPEG, a PNG and the same
    // JPEG again give pictures/1.jpg, pictures/2.png and pictures/1.jpg. The pointer must not be
    // null, since its bytes are compared and recognized; pictureJson sees to that.
    QString nameFor(const std::shared_ptr<const picture::PictureBytes>& bytes)
    {
        // The pointers are compared first, so boxes sharing one buffer are matched without going
        // through its bytes.
        for (const Entry& entry : entries_)
            if (entry.bytes == bytes || *entry.bytes == *bytes)
                return entry.name;
        // Entries are not removed, so the count plus one is a number no earlier entry has,
        // whatever the extensions are.
        const QString name = QString::fromLatin1(kPicturesFolder) + QString::number(entries_.size() + 1) +
                             QString::fromLatin1(extensionFor(*bytes));
        entries_.push_back({name, bytes});
        return name;
    }

    // Holds a share in the bytes: libzip is given bare pointers to them and needs them until the
    // archive is closed.
    struct Entry {
        QString name;
        std::shared_ptr<const picture::PictureBytes> bytes;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Artwork takes precedence over bytes, as it does in the reader. With neither, no source is
// written and the box is empty, but its fit and crop are kept. A chosen file is added to the table
// on the way, so building the JSON is also what collects the archive's entries.
QJsonObject pictureJson(const PostPicture& picture, FileTable& files)
{
    QJsonObject object;
    if (picture.artwork != Asset::None) {
        if (const char* name = artworkName(picture.artwork))
            object.insert(QStringLiteral("artwork"), QString::fromLatin1(name));
    } else if (picture.bytes && !picture.bytes->empty()) {
        object.insert(QStringLiteral("file"), files.nameFor(picture.bytes));
    }
    object.insert(QStringLiteral("fit"), QString::fromLatin1(fitName(picture.mode)));
    object.insert(QStringLiteral("crop"), QJsonArray{picture.crop.x(), picture.crop.y()});
    return object;
}

// Discards rather than closes, so leaving early drops an archive without writing it out. After a
// successful zip_close the archive is already freed, and the pointer has to be released first.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// For the time before an archive has taken the source over; from then on the archive frees it, and
// this pointer must have let go.
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The text belongs to the error, so it is copied here; call this before zip_error_fini.
QString zipReason(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// Adds one entry over bytes that must outlive the archive's close; false with the reason in archive's error.
bool addEntry(zip_t* archive, const char* name, const void* data, std::size_t size, std::int32_t method)
{
    // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees it,
    // and reads it when the archive is closed.
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (!source)
        return false;
    // The archive owns the source once this succeeds. On failure it is still ours, hence the free
    // below; after success, freeing it would be a double free.
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) == 0;
}

// The archive's target when it goes straight to a file: contiguous bytes gathered into large writes, for libzip
// hands them over a few KiB at a time; the first failure's reason is kept, since the device may clear it later.
class DeviceTarget {
public:
    // The device is held by reference and must outlive this object, which in turn must outlive the
    // archive writing through it.
    explicit DeviceTarget(QIODevice& device) : device_(device)
    {
        zip_error_init(&error_);
        staged_.reserve(kStage);
    }
    ~DeviceTarget() { zip_error_fini(&error_); }
    // libzip keeps this object's address for its callbacks, and a copy would not be the object
    // they reach.
    DeviceTarget(const DeviceTarget&) = delete;
    DeviceTarget& operator=(const DeviceTarget&) = delete;

    // The source calls back into this object for every command; null, with the reason in `error`,
    // when it cannot be made.
    zip_source_t* source(zip_error_t* error) { return zip_source_function_create(&DeviceTarget::call, this, error); }
    const QString& failure() const { return failure_; }

private:
    static constexpr std::size_t kStage = std::size_t{1} << 20;

    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<DeviceTarget*>(self)->answer(data, length, command);
    }

    // Keeps the code for the ZIP_SOURCE_ERROR command, with which libzip asks for the reason after
    // a -1.
    zip_int64_t fail(int code)
    {
        zip_error_set(&error_, code, 0);
        return -1;
    }

    // Writes what is staged where it starts; false with the device's reason kept.
    bool flush()
    {
        const auto* data = reinterpret_cast<const char*>(staged_.data());
        const auto size = static_cast<qint64>(staged_.size());
        // A short write carries no reason; the next one fails with it (a full disk says so only then).
        for (qint64 done = 0; done < size;) {
            const qint64 written = device_.write(data + done, size - done);
            // Zero counts as a failure too, or the loop would not end. A partial write goes on
            // from where it stopped: with 1,000,000 bytes staged and 600,000 taken, the next call
            // offers the remaining 400,000.
            if (written <= 0) {
                if (failure_.isEmpty())
                    failure_ = device_.errorString();
                return false;
            }
            done += written;
        }
        staged_.clear();
        return true;
    }

    // Answers libzip's commands for a target that is only written to. A failure is -1 with the
    // code kept in error_; otherwise the result depends on the command: a count of bytes, a
    // position, a set of supported commands or 0.
    zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_STAT: {
            // An empty file, which the archive opened with ZIP_TRUNCATE starts from.
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = 0;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        // Positions are counted from 0 and seeks go to absolute places in the device, so an
        // archive starting anywhere else would be written over what stands before it.
        case ZIP_SOURCE_BEGIN_WRITE:
            return device_.pos() == 0 ? 0 : fail(ZIP_ER_SEEK);
        case ZIP_SOURCE_WRITE:
            // Makes room before staging. With 1,048,000 bytes waiting and 4,096 arriving, the sum
            // of 1,052,096 passes the stage's 1,048,576, so the waiting bytes go out and the new
            // ones start an empty stage.
            if (staged_.size() + length > kStage && !flush())
                return fail(ZIP_ER_WRITE);
            // A block as large as the stage is written at once. Replacing the stage's content
            // loses nothing: had it held even one byte, the sum would have passed kStage and been
            // flushed above.
            if (length >= kStage) {
                staged_.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
                if (!flush())
                    return fail(ZIP_ER_WRITE);
            } else {
                staged_.insert(staged_.end(), static_cast<const std::uint8_t*>(data),
                               static_cast<const std::uint8_t*>(data) + length);
            }
            // The position runs ahead of the device by what is staged. The end moves only when
            // writing passes it, so going back to rewrite a header does not shorten the archive.
            at_ += length;
            end_ = std::max(end_, at_);
            return static_cast<zip_int64_t>(length);
        // libzip goes back to complete an entry's header after its data. Staged bytes belong at
        // the old position, so they must reach the device before it moves.
        case ZIP_SOURCE_SEEK_WRITE: {
            if (!flush())
                return fail(ZIP_ER_WRITE);
            // Resolves the request against the current position or the end: with the position at
            // 5,000 and the end at 8,000, an offset of -100 means 4,900 from the one and 7,900
            // from the other. A bad request has its code set in error_ by the call, so -1 is
            // returned directly.
            const zip_int64_t to = zip_source_seek_compute_offset(at_, end_, data, length, &error_);
            if (to < 0)
                return -1;
            if (!device_.seek(to)) {
                if (failure_.isEmpty())
                    failure_ = device_.errorString();
                return fail(ZIP_ER_SEEK);
            }
            at_ = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(at_);
        // Sends out the last staged bytes; without this the archive's tail, its directory
        // included, would stay in memory.
        case ZIP_SOURCE_COMMIT_WRITE:
            return flush() ? 0 : fail(ZIP_ER_WRITE);
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // The caller abandons the device: nothing of it is kept.
            staged_.clear();
            return 0;
        // Nothing to open or release: the device is the caller's, and this object lives on the
        // stack of WritePostFile.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_REMOVE:
            return 0;
        default:
            // A new archive never reads back what it wrote.
            return fail(ZIP_ER_OPNOTSUPP);
        }
    }

    QIODevice& device_;
    // Bytes accepted from libzip but not yet given to the device; they belong directly before at_.
    picture::PictureBytes staged_;
    // Where libzip believes it is writing, staged bytes included.
    std::uint64_t at_ = 0;
    std::uint64_t end_ = 0;
    zip_error_t error_;
    // The device's own words for its first failure; empty while there is none. WritePostFile
    // prefers it to libzip's reason.
    QString failure_;
};

// Names a reader keeps: relative, inside the archive's own folder, no separators or drive letters of Windows.
bool isSafeName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos)
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    std::size_t start = 0;
    // Looks at the parts between slashes one by one: "a/../b" is refused for its middle part,
    // while "a..b" is an ordinary name. The last part ends at the name's size, which puts start
    // one past it and ends the loop.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The reason is for the user and goes into the result; the detail goes to the log alone. The
// result's document stays as it was constructed, with nothing read so far carried along.
PostFileReadResult failed(PostFileError error, const QString& reason, const QString& detail = {})
{
    qCDebug(lcPostFile).noquote() << "post file refused:" << reason << detail;
    PostFileReadResult result;
    result.error = error;
    result.reason = reason;
    return result;
}

// Levels of arrays and objects: 0 for a plain value, 1 for an empty list, 2 for an object holding
// a list of numbers. The recursion is bounded because Qt's parser has its own nesting limit and
// yields no document beyond it.
int depthOf(const QJsonValue& value)
{
    int deepest = 0;
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            deepest = std::max(deepest, depthOf(item));
        return deepest + 1;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            deepest = std::max(deepest, depthOf(it.value()));
        return deepest + 1;
    }
    return 0;
}

// Reads one archive, once. Its steps hand back a refusal, or nothing when they succeed, and the
// caller passes a refusal straight on. The order matters: open sets archive_, listEntries fills
// entries_ from it, and reading an entry needs both.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    PostFileReadResult read()
    {
        if (std::optional<PostFileReadResult> refused = open())
            return std::move(*refused);
        if (std::optional<PostFileReadResult> refused = listEntries())
            return std::move(*refused);
        const auto json = entries_.find(kJsonName);
        if (json == entries_.end())
            return failed(PostFileError::NotAPost, PostFile::tr("This ZIP archive is not a post file: it holds no post.json."));
        picture::PictureBytes text;
        if (std::optional<PostFileReadResult> refused = readEntry(json->second, text))
            return std::move(*refused);
        return parse(text);
    }

private:
    // What the archive's directory says of an entry: the size is a declaration, which readEntry
    // holds the data to.
    struct Entry {
        zip_uint64_t index;
        zip_uint64_t size;
        std::string name;
    };

    std::optional<PostFileReadResult> open()
    {
        // libzip takes no bytes at all for a new, empty archive.
        if (bytes_.empty())
            return failed(PostFileError::NotAnArchive, PostFile::tr("This is not a post file: it is not a ZIP archive."));
        zip_error_t error;
        zip_error_init(&error);
        // The archive reads from the caller's bytes without copying them, so they must stay in
        // place while the reader lives.
        SourcePtr source(zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error));
        if (!source)
            return failed(PostFileError::BrokenArchive, PostFile::tr("The post file could not be read."), zipReason(&error));
        zip_t* archive = zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!archive) {
            const bool zipLike = bytes_.size() >= 2 && bytes_[0] == 'P' && bytes_[1] == 'K';
            const int code = zip_error_code_zip(&error);
            // The code and the words are taken out before zip_error_fini releases the error.
            const QString detail = zipReason(&error);
            zip_error_fini(&error);
            // Checking consistency, libzip refuses two entries of one name rather than pick one.
            if (code == ZIP_ER_EXISTS)
                return failed(PostFileError::DuplicateName,
                              PostFile::tr("The post file is damaged: it holds two entries of the same name."), detail);
            // Without its directory's end a cut archive looks like no archive at all; its first bytes still tell.
            if (code == ZIP_ER_NOZIP && !zipLike)
                return failed(PostFileError::NotAnArchive, PostFile::tr("This is not a post file: it is not a ZIP archive."),
                              detail);
            return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."), detail);
        }
        source.release();  // the archive owns it now
        archive_.reset(archive);
        return std::nullopt;
    }

    // Goes through the directory alone and inflates nothing, so an archive over the limits is
    // refused before memory is set aside for its contents. The sums are of declared sizes; they
    // hold for the real data because readEntry refuses an entry that yields more.
    std::optional<PostFileReadResult> listEntries()
    {
        const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
        if (count < 0)
            return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."));
        // Counts everything in the directory, folders and ignored entries included, and comes
        // before the loop so that a huge count costs nothing.
        if (count > limits::kEntries)
            return failed(PostFileError::TooManyEntries,
                          PostFile::tr("The post file holds more than %1 entries.").arg(limits::kEntries));
        std::uint64_t total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            zip_stat_t stat;
            zip_stat_init(&stat);
            // libzip marks the fields it could fill; the others hold no usable value, so the three
            // needed here are required.
            if (zip_stat_index(archive_.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
                !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
                return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."),
                              QString::fromUtf8(zip_strerror(archive_.get())));
            const std::string name = stat.name;
            // An ignored entry does not enter the table, so a picture naming it is later refused
            // as missing.
            if (!isSafeName(name)) {
                qCDebug(lcPostFile).noquote() << "post file: entry ignored, named outside the archive:"
                                              << QString::fromStdString(name);
                continue;
            }
            // Folders carry no data. The name is not empty here, since isSafeName has refused
            // empty ones, so back() is valid.
            if (name.back() == '/')
                continue;
            // Without this check emplace would quietly keep the first of two entries and hide the
            // second.
            if (entries_.count(name))
                return failed(PostFileError::DuplicateName,
                              PostFile::tr("The post file is damaged: it holds two entries of the same name."),
                              QString::fromStdString(name));
            const std::uint64_t limit = name == kJsonName ? limits::kJsonBytes : limits::kPictureBytes;
            if (stat.size > limit)
                return failed(PostFileError::TooLarge, PostFile::tr("%1 in the post file is larger than %2 MiB.")
                                                           .arg(QString::fromStdString(name), mebibytes(limit)));
            // Each size has passed its own limit before it is added, and the sum is tested after
            // every addition rather than once at the end.
            total += stat.size;
            if (total > limits::kTotalBytes)
                return failed(PostFileError::TooLarge,
                              PostFile::tr("The post file's contents are larger than %1 MiB.").arg(mebibytes(limits::kTotalBytes)));
            entries_.emplace(name, Entry{index, stat.size, name});
        }
        return std::nullopt;
    }

    // The entry's bytes, never more than it declares: an entry inflating past its size is refused, not trusted.
    std::optional<PostFileReadResult> readEntry(const Entry& entry, picture::PictureBytes& out)
    {
        const QString name = QString::fromStdString(entry.name);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_.get(), entry.index, 0, &stat) != 0)
            return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."));
        const bool stored = stat.comp_method == ZIP_CM_STORE;
        // The method is looked at only where libzip says it knows it.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return failed(PostFileError::BrokenArchive, PostFile::tr("%1 in the post file is encrypted.").arg(name));
        if (!stored && stat.comp_method != ZIP_CM_DEFLATE)
            return failed(PostFileError::BrokenArchive,
                          PostFile::tr("%1 in the post file is compressed in a way this tool does not read.").arg(name));
        // Tests the declared sizes before anything is allocated. A stored entry must have two
        // equal sizes. For a deflated one, 10,320,000 bytes declared out of 9,000 are refused,
        // because 10,320,000 / 1032 is 10,000; out of 10,000 they pass. Dividing, unlike
        // multiplying the compressed size, cannot overflow.
        if (stat.comp_size > bytes_.size() ||
            (stored ? stat.size != stat.comp_size : stat.size / kDeflateMaxRatio > stat.comp_size))
            return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."),
                          QStringLiteral("%1 declares %2 bytes in %3").arg(name).arg(stat.size).arg(stat.comp_size));
        ZipFilePtr file(zip_fopen_index(archive_.get(), entry.index, 0));
        if (!file)
            return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."),
                          QString::fromUtf8(zip_strerror(archive_.get())));
        // The size has passed the limits in listEntries and the ratio above, so this allocation is
        // bounded.
        out.assign(static_cast<std::size_t>(entry.size), 0);
        std::size_t done = 0;
        // One read may bring fewer bytes than asked for, so reading goes on until the declared
        // size is reached; a read of nothing before that means the data ended early.
        while (done < out.size()) {
            const zip_int64_t got = zip_fread(file.get(), out.data() + done, out.size() - done);
            if (got < 0)
                return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."),
                              QString::fromUtf8(zip_file_strerror(file.get())));
            if (got == 0)
                return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."),
                              name + QStringLiteral(" ends before its declared size"));
            done += static_cast<std::size_t>(got);
        }
        // Asks for one byte past the declared size: getting it means the entry is longer than it
        // says. This read also takes libzip to the end of the data, where it can report a checksum
        // that does not match. For an empty entry it is the only read.
        std::uint8_t beyond = 0;
        const zip_int64_t extra = zip_fread(file.get(), &beyond, 1);
        if (extra > 0)
            return failed(PostFileError::TooLarge,
                          PostFile::tr("%1 in the post file is larger than it says.").arg(name));
        if (extra < 0)
            return failed(PostFileError::BrokenArchive, PostFile::tr("The post file is damaged or cut short."),
                          QString::fromUtf8(zip_file_strerror(file.get())));
        return std::nullopt;
    }

    PostFileReadResult badJson(const QString& detail)
    {
        return failed(PostFileError::BadJson, PostFile::tr("The post file's post.json cannot be read: %1").arg(detail));
    }

    // Checks the form first, then the version, then the contents, so a newer file is reported as
    // newer and not as damaged. A missing section counts as empty and an unknown key is passed
    // over, but a known one of the wrong type refuses the whole file: a document is returned
    // complete or not at all.
    PostFileReadResult parse(const picture::PictureBytes& text)
    {
        QJsonParseError error{};
        // The parser works on `text` itself, without a copy; it stays alive in read() for the
        // whole of this call.
        const QJsonDocument json = QJsonDocument::fromJson(
            QByteArray::fromRawData(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size())),
            &error);
        // Qt's parser may give up at its own depth, or succeed with a document deeper than the
        // limit here, so both are tested. A post as written reaches 4: the root, the pictures, one
        // picture and its crop.
        if (error.error == QJsonParseError::DeepNesting || (!json.isNull() && depthOf(json.object()) > limits::kJsonDepth))
            return failed(PostFileError::TooDeep, PostFile::tr("The post file's post.json is nested too deeply."));
        if (json.isNull())
            return badJson(error.errorString());
        if (!json.isObject())
            return badJson(PostFile::tr("it is not an object."));
        const QJsonObject root = json.object();
        const QJsonValue version = root.value(QStringLiteral("version"));
        // JSON numbers are doubles, so a whole number has to be asked for: 1 passes, while 0, 1.5
        // and "1" are refused.
        if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() != std::floor(version.toDouble()))
            return badJson(PostFile::tr("it has no format version."));
        if (version.toDouble() > kPostFileVersion)
            return failed(PostFileError::NewerVersion,
                          PostFile::tr("This post file was saved by a newer version of the tool (format %1); this version "
                             "reads format %2 and older.")
                              .arg(version.toDouble(), 0, 'g', 10)
                              .arg(kPostFileVersion));

        PostFileReadResult result;
        const QJsonValue texts = root.value(QStringLiteral("texts"));
        if (!texts.isUndefined() && !texts.isObject())
            return badJson(PostFile::tr("its texts are not an object."));
        // A missing section gives an empty object here, and the loop does not run.
        const QJsonObject textObject = texts.toObject();
        for (auto it = textObject.begin(); it != textObject.end(); ++it) {
            // The name is tested before the value, so an entry for a control that is not a text
            // control is skipped whatever it holds.
            if (!isTextControl(it.key()))
                continue;
            if (!it.value().isString())
                return badJson(PostFile::tr("the text of %1 is not a string.").arg(it.key()));
            QString value = it.value().toString();
            // QString counts UTF-16 units, so a character outside the basic plane, such as most
            // emoji, counts as two. beyondLimits measures the same way when saving.
            if (value.size() > limits::kTextLength)
                return failed(PostFileError::TextTooLong, PostFile::tr("The text of %1 in the post file is longer than %2 "
                                                             "characters.")
                                                              .arg(it.key())
                                                              .arg(limits::kTextLength));
            result.document.texts.emplace(it.key(), std::move(value));
        }

        const QJsonValue pictures = root.value(QStringLiteral("pictures"));
        if (!pictures.isUndefined() && !pictures.isObject())
            return badJson(PostFile::tr("its pictures are not an object."));
        const QJsonObject pictureObject = pictures.toObject();
        for (auto it = pictureObject.begin(); it != pictureObject.end(); ++it) {
            // The picture area is skipped here as well: its pictures come from mainPictures below.
            if (!isPictureControl(it.key()))
                continue;
            PostPicture picture;
            if (std::optional<PostFileReadResult> refused = readPicture(it.value(), picture))
                return std::move(*refused);
            result.document.pictures.emplace(it.key(), std::move(picture));
        }

        const QJsonValue main = root.value(QStringLiteral("mainPictures"));
        if (!main.isUndefined() && !main.isArray())
            return badJson(PostFile::tr("its main pictures are not a list."));
        const QJsonArray mainArray = main.toArray();
        if (mainArray.size() > limits::kMainPictures)
            return badJson(PostFile::tr("it has more than %1 main pictures.").arg(limits::kMainPictures));
        // The list's order is the cells' order; an entry that cannot be read refuses the file
        // rather than closing the gap.
        for (const QJsonValue& value : mainArray) {
            PostPicture picture;
            if (std::optional<PostFileReadResult> refused = readPicture(value, picture))
                return std::move(*refused);
            result.document.mainPictures.push_back(std::move(picture));
        }
        return result;
    }

    // Fills a fresh picture; a key that is absent leaves the default, which is no picture, Stretch
    // and the crop's middle. When artwork is present the file is not looked at, so the two are not
    // both set.
    std::optional<PostFileReadResult> readPicture(const QJsonValue& value, PostPicture& picture)
    {
        if (!value.isObject())
            return badJson(PostFile::tr("a picture is not an object."));
        const QJsonObject object = value.toObject();
        const QJsonValue artwork = object.value(QStringLiteral("artwork"));
        const QJsonValue file = object.value(QStringLiteral("file"));
        if (!artwork.isUndefined()) {
            // A value that is not a string becomes an empty name, which matches no row and is
            // refused like an unknown one.
            const QString name = artwork.toString();
            const auto found = std::find_if(std::begin(kArtworkNames), std::end(kArtworkNames),
                                            [&](const Named& named) { return name == QLatin1String(named.name); });
            if (found == std::end(kArtworkNames))
                return badJson(PostFile::tr("it names an unknown picture, %1.").arg(name));
            picture.artwork = found->asset;
        } else if (!file.isUndefined()) {
            if (!file.isString())
                return badJson(PostFile::tr("a picture's file name is not a string."));
            if (std::optional<PostFileReadResult> refused = pictureFile(file.toString(), picture.bytes))
                return refused;
        }
        const QJsonValue fit = object.value(QStringLiteral("fit"));
        if (!fit.isUndefined()) {
            const QString name = fit.toString();
            const auto found = std::find_if(std::begin(kFitNames), std::end(kFitNames),
                                            [&](const NamedMode& named) { return name == QLatin1String(named.name); });
            if (found == std::end(kFitNames))
                return badJson(PostFile::tr("it names an unknown fit, %1.").arg(name));
            picture.mode = found->mode;
        }
        const QJsonValue crop = object.value(QStringLiteral("crop"));
        // Out-of-range numbers are clamped and not refused: [-0.2, 1.5] becomes (0, 1). A list of
        // another length, or one holding something other than numbers, refuses the file.
        if (!crop.isUndefined()) {
            const QJsonArray pair = crop.toArray();
            if (!crop.isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
                return badJson(PostFile::tr("a picture's crop is not two numbers."));
            // The crop is a point of the picture, from its top left (0, 0) to its bottom right (1, 1).
            picture.crop = QPointF(std::clamp(pair[0].toDouble(), 0.0, 1.0), std::clamp(pair[1].toDouble(), 0.0, 1.0));
        }
        return std::nullopt;
    }

    // Finds the bytes of a named file, reading it the first time and sharing the same buffer
    // afterwards. Nine cells naming one file thus hold it in memory once, and a later save matches
    // them by pointer.
    std::optional<PostFileReadResult> pictureFile(const QString& name,
                                                  std::shared_ptr<const picture::PictureBytes>& bytes)
    {
        const std::string key = name.toStdString();
        if (const auto shared = pictures_.find(key); shared != pictures_.end()) {
            bytes = shared->second;
            return std::nullopt;
        }
        const auto entry = entries_.find(key);
        // post.json is in the table of entries too, but is not a picture, so naming it is answered
        // as if it were missing.
        if (key == kJsonName || entry == entries_.end())
            return failed(PostFileError::MissingPicture,
                          PostFile::tr("The picture file %1 named in the post file is missing from it.").arg(name));
        auto read = std::make_shared<picture::PictureBytes>();
        if (std::optional<PostFileReadResult> refused = readEntry(entry->second, *read))
            return refused;
        // An empty file is an empty box, as an empty PictureBytes is everywhere else.
        if (!read->empty())
            bytes = read;
        // An empty file is remembered as null, so the next box naming it is left empty without
        // reading it again.
        pictures_.emplace(key, bytes);
        return std::nullopt;
    }

    // Not owned; the archive reads from it too.
    std::span<const std::uint8_t> bytes_;
    ZipPtr archive_;
    // Entries by their full name in the archive, folders and ignored names left out.
    std::unordered_map<std::string, Entry> entries_;
    // Files already read, by name; null stands for an empty one.
    std::unordered_map<std::string, std::shared_ptr<const picture::PictureBytes>> pictures_;
};

// What the reader would refuse is not written: a post saved always opens again.
QString beyondLimits(const PostDocument& document, const FileTable& files)
{
    for (const auto& [name, text] : document.texts)
        if (text.size() > limits::kTextLength)
            return PostFile::tr("The text of %1 is longer than %2 characters.").arg(name).arg(limits::kTextLength);
    if (document.mainPictures.size() > static_cast<std::size_t>(limits::kMainPictures))
        return PostFile::tr("A post holds at most %1 main pictures.").arg(limits::kMainPictures);
    // Works on the table and not on the boxes, so a shared file counts once: nine cells showing
    // the same 10 MiB photograph add 10 MiB, not 90. The bytes are not null, since pictureJson
    // adds none that are.
    std::uint64_t total = 0;
    for (const FileTable::Entry& entry : files.entries()) {
        if (entry.bytes->size() > limits::kPictureBytes)
            return PostFile::tr("A picture is larger than %1 MiB.").arg(mebibytes(limits::kPictureBytes));
        total += entry.bytes->size();
    }
    if (total > limits::kTotalBytes)
        return PostFile::tr("The pictures together are larger than %1 MiB.").arg(mebibytes(limits::kTotalBytes));
    return {};
}

}  // namespace

namespace {

// What goes in a post file: post.json's bytes and the picture files it names, each once.
struct PostFileParts {
    // Both members have to outlive the archive's close, as libzip reads straight from their
    // memory.
    FileTable files;
    QByteArray json;
};

// The table fills while the JSON is built: the boxes in the order of their names, then the picture
// area's cells. As that order is fixed, equal documents give the same file names and the same
// JSON.
PostFileParts PartsOf(const PostDocument& document)
{
    PostFileParts parts;
    QJsonObject texts;
    for (const auto& [name, text] : document.texts)
        texts.insert(name, text);
    QJsonObject pictures;
    for (const auto& [name, picture] : document.pictures)
        pictures.insert(name, pictureJson(picture, parts.files));
    QJsonArray mainPictures;
    for (const PostPicture& picture : document.mainPictures)
        mainPictures.append(pictureJson(picture, parts.files));
    QJsonObject root;
    root.insert(QStringLiteral("version"), kPostFileVersion);
    root.insert(QStringLiteral("texts"), texts);
    root.insert(QStringLiteral("pictures"), pictures);
    root.insert(QStringLiteral("mainPictures"), mainPictures);
    parts.json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    return parts;
}

// Writes the archive into `target`, a new writable source the archive takes over; the reason when it fails.
QString WriteArchive(const PostFileParts& parts, zip_source_t* target)
{
    zip_error_t error;
    zip_error_init(&error);
    // On success the archive owns the target; on failure it does not, so the target is freed
    // below.
    ZipPtr archive(zip_open_from_source(target, ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(target);
        const QString reason = zipReason(&error);
        zip_error_fini(&error);
        return reason;
    }
    bool added = addEntry(archive.get(), kJsonName, parts.json.constData(), static_cast<std::size_t>(parts.json.size()),
                          ZIP_CM_DEFLATE);
    for (const FileTable::Entry& entry : parts.files.entries()) {
        // Stops at the first failure, so that the archive's error still tells the reason of that
        // one.
        if (!added)
            break;
        // Photographs are compressed already: deflating them again costs time and saves next to nothing.
        const QByteArray name = entry.name.toUtf8();
        added = addEntry(archive.get(), name.constData(), entry.bytes->data(), entry.bytes->size(), ZIP_CM_STORE);
    }
    // The close does the real work: it reads the buffers, compresses post.json and writes through
    // the target. When it fails the archive stays open, so its error can still be read here before
    // the pointer discards it.
    if (!added || zip_close(archive.get()) != 0)
        return QString::fromUtf8(zip_strerror(archive.get()));
    archive.release();  // closed, and freed by the close
    return {};
}

}  // namespace

// Returns the reason of a failure, or an empty string. The device must be open for writing, able
// to seek and at its start. The limits are checked before it is touched; a failure after that may
// leave part of an archive in it, which is the caller's to drop.
QString WritePostFile(const PostDocument& document, QIODevice& device)
{
    const PostFileParts parts = PartsOf(document);
    if (QString reason = beyondLimits(document, parts.files); !reason.isEmpty()) {
        qCDebug(lcPostFile).noquote() << "post file not written:" << reason;
        return reason;
    }
    // Declared before the archive exists and destroyed after it is gone, because libzip calls back
    // into it even while an archive is discarded.
    DeviceTarget written(device);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = written.source(&error);
    if (!target) {
        const QString reason = zipReason(&error);
        zip_error_fini(&error);
        return reason;
    }
    QString reason = WriteArchive(parts, target);
    // The device's own words say more than libzip's "write error".
    if (!written.failure().isEmpty())
        reason = written.failure();
    if (!reason.isEmpty()) {
        qCWarning(lcPostFile).noquote() << "post file not written:" << reason;
        return reason;
    }
    qCDebug(lcPostFile) << "post file written:" << parts.files.entries().size() << "picture files";
    return {};
}

PostFileWriteResult PostFileBytes(const PostDocument& document)
{
    // The same writer as a save's, into memory: one way of making a post file.
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    PostFileWriteResult result;
    result.reason = WritePostFile(document, buffer);
    // The bytes are handed over only after a complete write; on failure they are left unset,
    // whatever the buffer already holds.
    if (result.reason.isEmpty())
        result.bytes.assign(file.cbegin(), file.cend());
    return result;
}

// The bytes are needed only during the call: the document's texts and pictures are copies of their
// own.
PostFileReadResult ReadPostFile(std::span<const std::uint8_t> bytes)
{
    PostFileReadResult result = Reader(bytes).read();
    if (result.ok())
        qCDebug(lcPostFile) << "post file read:" << result.document.texts.size() << "texts,"
                            << result.document.pictures.size() << "boxes," << result.document.mainPictures.size()
                            << "main pictures";
    return result;
}

}  // namespace post

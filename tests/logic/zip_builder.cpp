/*
 * Assembles ZIP archives in memory from Entry records. Stored and Deflated fill an Entry with
 * consistent values, a caller may then alter its fields, and Build writes them as they stand
 * without checking them against the data. Build emits local headers and data while gathering the
 * central directory beside them, then appends the directory and the end record. DeflatedZeros and
 * ZeroCrc supply the data and checksum of huge all-zero entries without holding the inflated
 * bytes.
 */
#include "zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace zip_builder {

namespace {

// 64 MiB, or 67,108,864 bytes, which fits the 32-bit lengths that zlib takes in one call.
constexpr std::uint64_t kChunk = std::uint64_t{64} << 20;

// Low byte first, as ZIP stores its numbers; bits above the sixteenth are dropped. Through put32,
// 0x04034b50 comes out as 50 4B 03 04.
void put16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(Bytes& out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

Bytes deflateRaw(const Bytes& data)
{
    z_stream stream{};
    // Negative window bits ask for a raw deflate stream, without the zlib header and checksum that
    // do not belong in a ZIP entry.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst-case size, so a single Z_FINISH call can complete; the buffer
    // is cut to the real length afterwards.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::uint32_t crcOf(const Bytes& data)
{
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

}  // namespace

Entry Stored(std::string name, const Bytes& data)
{
    return {std::move(name), data, 0, crcOf(data), data.size()};
}

Entry Deflated(std::string name, const Bytes& data)
{
    // The checksum and size describe the data before compression, as ZIP requires; only the stored
    // bytes are the deflated ones.
    return {std::move(name), deflateRaw(data), 8, crcOf(data), data.size()};
}

Entry Stored(std::string name, const std::string& data)
{
    return Stored(std::move(name), bytesOf(data));
}

Entry Deflated(std::string name, const std::string& data)
{
    return Deflated(std::move(name), bytesOf(data));
}

Bytes DeflatedZeros(std::uint64_t size)
{
    // After a sync flush the window holds only zeros, so the block that follows inflates the same way wherever it
    // is repeated: the stream is a head, that block over and over, and an empty final block.
    const Bytes zeros(kChunk, 0);
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    auto run = [&](int flush, bool withInput) {
        // Zeros deflate at roughly 1000 to 1, so a 64 MiB chunk takes about 65 KB and each flush
        // fits in this buffer.
        Bytes out(1 << 20);
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = withInput ? static_cast<uInt>(zeros.size()) : 0;
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    Bytes stream_bytes = run(Z_SYNC_FLUSH, true);
    const Bytes repeated = run(Z_SYNC_FLUSH, true);
    const Bytes tail = run(Z_FINISH, false);
    deflateEnd(&stream);
    // The head already holds one chunk, so counting starts at two: 192 MiB gives the head and two
    // repeats. The head is written whatever the size, so the size must be at least one chunk.
    for (std::uint64_t done = 2 * kChunk; done <= size; done += kChunk)
        stream_bytes.insert(stream_bytes.end(), repeated.begin(), repeated.end());
    stream_bytes.insert(stream_bytes.end(), tail.begin(), tail.end());
    return stream_bytes;
}

std::uint32_t ZeroCrc(std::uint64_t size)
{
    const Bytes zeros(kChunk, 0);
    uLong crc = crc32(0, nullptr, 0);
    // Counts in whole chunks, so it matches DeflatedZeros for the same multiple of 64 MiB.
    for (std::uint64_t done = 0; done < size; done += kChunk)
        crc = crc32(crc, zeros.data(), static_cast<uInt>(zeros.size()));
    return static_cast<std::uint32_t>(crc);
}

Bytes Build(const std::vector<Entry>& entries)
{
    Bytes out;
    Bytes directory;
    for (const Entry& entry : entries) {
        // Taken before the local header is written, because the directory entry must point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // In a ZIP64 entry this value sends the reader to the extra field, which holds the
        // uncompressed size first, then the compressed one.
        const std::uint32_t small = entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.size);
        const std::uint32_t smallCompressed = entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.data.size());
        Bytes extra;
        if (entry.zip64) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, entry.size);
            put64(extra, entry.data.size());
        }
        const std::uint16_t version = entry.zip64 ? 45 : 20;
        put32(out, 0x04034b50);
        put16(out, version);
        put16(out, entry.flags);
        put16(out, entry.method);
        put16(out, 0);
        put16(out, 0x21);  // 1 January 1980
        put32(out, entry.crc);
        put32(out, smallCompressed);
        put32(out, small);
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), entry.data.begin(), entry.data.end());

        put32(directory, 0x02014b50);
        put16(directory, version);
        put16(directory, version);
        put16(directory, entry.flags);
        put16(directory, entry.method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, entry.crc);
        put32(directory, smallCompressed);
        put32(directory, small);
        put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        put16(directory, static_cast<std::uint32_t>(extra.size()));
        // Comment length, disk number, and internal and external attributes, all zero.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
        directory.insert(directory.end(), extra.begin(), extra.end());
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count goes in twice: entries on this disk and entries in total.
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

}  // namespace zip_builder

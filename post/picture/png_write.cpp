#include "png_write.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace picture {
namespace {

// libpng writes a PNG on one core, and at its default compression that takes a third of a second for a phone-sized
// picture. The same filters and zlib level, deflated in strips on several cores as one stream (each strip primed
// with the 32 KiB before it, as pigz does) give a file of much the same size in a fraction of the time.

constexpr std::size_t kWindow = 32768;

void PutU32(PictureBytes& out, std::uint32_t v)
{
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void PutChunk(PictureBytes& out, const char (&type)[5], const std::uint8_t* data, std::size_t length)
{
    PutU32(out, static_cast<std::uint32_t>(length));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (length)
        out.insert(out.end(), data, data + length);
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    PutU32(out, static_cast<std::uint32_t>(crc));
}

// |v| of a filtered byte read as signed, the measure libpng's filter choice minimises.
inline unsigned Cost(std::uint8_t v)
{
    return v < 128 ? v : 256u - v;
}

inline std::uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One row as filter byte plus filtered bytes, with the filter of least cost among those allowed (ties go to the
// earlier filter, as in libpng).
void FilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int allowed, std::uint8_t* out,
               std::array<std::vector<std::uint8_t>, 5>& trial)
{
    constexpr int kBits[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    unsigned best = ~0u;
    int chosen = -1;
    for (int f = 0; f < 5; ++f) {
        if (!(allowed & kBits[f]))
            continue;
        std::uint8_t* t = trial[f].data();
        unsigned sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int a = i >= 3 ? row[i - 3] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= 3 ? above[i - 3] : 0;
            std::uint8_t v = row[i];
            switch (f) {
            case 1: v = static_cast<std::uint8_t>(v - a); break;
            case 2: v = static_cast<std::uint8_t>(v - b); break;
            case 3: v = static_cast<std::uint8_t>(v - ((a + b) >> 1)); break;
            case 4: v = static_cast<std::uint8_t>(v - Paeth(a, b, c)); break;
            default: break;
            }
            t[i] = v;
            sum += Cost(v);
        }
        if (sum < best) {
            best = sum;
            chosen = f;
        }
    }
    out[0] = static_cast<std::uint8_t>(chosen);
    std::memcpy(out + 1, trial[chosen].data(), n);
}

struct Strip {
    int firstRow = 0, endRow = 0;
    std::vector<std::uint8_t> deflated;
    uLong adler = 0;  // of this strip's own filtered rows
    std::size_t length = 0;
    bool ok = false;
};

// Filters and deflates rows [firstRow, endRow) into raw deflate data, ending on a byte boundary (sync flush) so
// strips can follow one another, or finished when it is the last.
void DeflateStrip(Strip& strip, int width, const std::uint32_t* pixels, std::size_t strideWords,
                  const PngCompression& compression, bool last)
{
    const std::size_t n = static_cast<std::size_t>(width) * 3;
    const std::size_t rowBytes = n + 1;
    const int first = std::max(strip.firstRow - static_cast<int>(kWindow / rowBytes + 1), 0);
    std::vector<std::uint8_t> rgb[2] = {std::vector<std::uint8_t>(n), std::vector<std::uint8_t>(n)};
    std::array<std::vector<std::uint8_t>, 5> trial;
    for (auto& t : trial)
        t.resize(n);
    std::vector<std::uint8_t> filtered(rowBytes * static_cast<std::size_t>(strip.endRow - first));
    for (int y = first; y < strip.endRow; ++y) {
        std::vector<std::uint8_t>& row = rgb[y & 1];
        const std::uint32_t* in = pixels + strideWords * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(in[x] >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(in[x]);
        }
        const std::uint8_t* above = y > 0 && y > first ? rgb[(y + 1) & 1].data() : nullptr;
        if (y == first && y > 0) {
            // The row above the first one filtered here, so Up, Average and Paeth see what they see in one pass.
            std::vector<std::uint8_t>& prev = rgb[(y + 1) & 1];
            const std::uint32_t* p = pixels + strideWords * static_cast<std::size_t>(y - 1);
            for (int x = 0; x < width; ++x) {
                prev[3 * x] = static_cast<std::uint8_t>(p[x] >> 16);
                prev[3 * x + 1] = static_cast<std::uint8_t>(p[x] >> 8);
                prev[3 * x + 2] = static_cast<std::uint8_t>(p[x]);
            }
            above = prev.data();
        }
        FilterRow(row.data(), above, n, compression.filters, filtered.data() + rowBytes * (y - first), trial);
    }
    const std::size_t primed = rowBytes * static_cast<std::size_t>(strip.firstRow - first);
    z_stream z{};
    if (deflateInit2(&z, compression.level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    if (primed) {
        const std::size_t dictionary = std::min(primed, kWindow);
        deflateSetDictionary(&z, filtered.data() + primed - dictionary, static_cast<uInt>(dictionary));
    }
    const std::size_t input = filtered.size() - primed;
    strip.adler = adler32(adler32(0, nullptr, 0), filtered.data() + primed, static_cast<uInt>(input));
    strip.length = input;
    strip.deflated.resize(deflateBound(&z, static_cast<uLong>(input)) + 16);
    z.next_in = filtered.data() + primed;
    z.avail_in = static_cast<uInt>(input);
    z.next_out = strip.deflated.data();
    z.avail_out = static_cast<uInt>(strip.deflated.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    strip.ok = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
    strip.deflated.resize(strip.deflated.size() - z.avail_out);
    deflateEnd(&z);
}

}  // namespace

PngCompression PictureFileCompression()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return {6, PNG_ALL_FILTERS, static_cast<int>(std::clamp(cores, 1u, 8u))};
}

PngResult EncodePngRgb(int width, int height, const std::uint32_t* pixels, std::size_t strideWords,
                       PngCompression compression)
{
    PngResult result;
    if (width <= 0 || height <= 0 || !pixels || strideWords < static_cast<std::size_t>(width)) {
        result.reason = "no pixels to encode";
        return result;
    }
    if (static_cast<std::int64_t>(width) * height > kMaxPixels) {
        result.reason = "picture too large to encode";
        return result;
    }
    try {
        // Photographs cost more to deflate than plain rows, so there are more strips than threads to even the load;
        // each strip has at least 64 rows, below which priming and flushing cost more than they save.
        const int threads = std::max(compression.threads, 1);
        const int strips = threads == 1 ? 1 : std::clamp(std::min(threads * 4, height / 64), 1, 256);
        std::vector<Strip> parts(static_cast<std::size_t>(strips));
        for (int i = 0; i < strips; ++i) {
            parts[i].firstRow = static_cast<int>(static_cast<std::int64_t>(height) * i / strips);
            parts[i].endRow = static_cast<int>(static_cast<std::int64_t>(height) * (i + 1) / strips);
        }
        std::atomic<int> next{0};
        const auto work = [&] {
            for (int i = next++; i < strips; i = next++)
                DeflateStrip(parts[i], width, pixels, strideWords, compression, i == strips - 1);
        };
        {
            std::vector<std::jthread> helpers;
            for (int t = 1; t < std::min(threads, strips); ++t)
                helpers.emplace_back(work);
            work();
        }
        uLong adler = adler32(0, nullptr, 0);
        for (const Strip& part : parts) {
            if (!part.ok) {
                result.reason = "deflate failed";
                return result;
            }
            adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.length));
        }

        PictureBytes& out = result.bytes;
        std::size_t total = 64;
        for (const Strip& part : parts)
            total += part.deflated.size() + 12;
        out.reserve(total);
        static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out.insert(out.end(), kSignature, kSignature + 8);
        std::uint8_t header[13] = {};
        const auto be = [](std::uint8_t* p, std::uint32_t v) {
            p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
        };
        be(header, static_cast<std::uint32_t>(width));
        be(header + 4, static_cast<std::uint32_t>(height));
        header[8] = 8;  // bits per channel
        header[9] = 2;  // RGB; compression, filter method and interlacing stay 0
        PutChunk(out, "IHDR", header, sizeof header);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::vector<std::uint8_t>& data = parts[i].deflated;
            if (i == 0) {
                // The zlib header: deflate with a 32 KiB window, no preset dictionary, default level.
                data.insert(data.begin(), {0x78, 0x9C});
            }
            if (i + 1 == parts.size()) {
                std::uint8_t trailer[4];
                be(trailer, static_cast<std::uint32_t>(adler));
                data.insert(data.end(), trailer, trailer + 4);
            }
            PutChunk(out, "IDAT", data.data(), data.size());
            std::vector<std::uint8_t>().swap(data);
        }
        PutChunk(out, "IEND", nullptr, 0);
    } catch (const std::bad_alloc&) {
        result.bytes.clear();
        result.reason = "out of memory";
    } catch (const std::system_error& error) {
        result.bytes.clear();
        result.reason = error.what();
    }
    return result;
}

}  // namespace picture

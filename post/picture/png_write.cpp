#include "png_write.h"

#include "usable_cpus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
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

// |v| of a filtered byte read as signed, the measure libpng's filter choice minimises: min(v, 256 - v).
inline unsigned Cost(std::uint8_t v)
{
    return std::min<std::uint8_t>(v, static_cast<std::uint8_t>(-v));
}

inline int Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One filter over a row into `out`, summing the cost; stops early (returning more than `limit`) once the sum
// passes the best so far, as libpng does. Each filter has its own loop so the compiler can vectorise it.
template <int Filter>
inline std::uint8_t Filtered(int x, int a, int b, int c)
{
    if constexpr (Filter == 1)
        return static_cast<std::uint8_t>(x - a);
    else if constexpr (Filter == 2)
        return static_cast<std::uint8_t>(x - b);
    else if constexpr (Filter == 3)
        return static_cast<std::uint8_t>(x - ((a + b) >> 1));
    else if constexpr (Filter == 4)
        return static_cast<std::uint8_t>(x - Paeth(a, b, c));
    return static_cast<std::uint8_t>(x);
}

// One filter over a row into `out`, summing the cost; stops early (returning more than `limit`) once the sum
// passes the best so far, as libpng does. Each filter has its own loop so the compiler can vectorise it.
template <int Filter>
unsigned Apply(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, std::uint8_t* out, unsigned limit)
{
    unsigned sum = 0;
    const std::size_t lead = std::min<std::size_t>(n, 3);  // no left neighbour
    for (std::size_t i = 0; i < lead; ++i) {
        out[i] = Filtered<Filter>(row[i], 0, above[i], 0);
        sum += Cost(out[i]);
    }
    constexpr std::size_t kBlock = 1024;
    for (std::size_t begin = lead; begin < n; begin += kBlock) {
        const std::size_t end = std::min(n, begin + kBlock);
        unsigned part = 0;
        for (std::size_t i = begin; i < end; ++i) {
            out[i] = Filtered<Filter>(row[i], row[i - 3], above[i], above[i - 3]);
            part += Cost(out[i]);
        }
        sum += part;
        if (sum > limit)
            return sum;
    }
    return sum;
}

// One row as filter byte plus filtered bytes, with the filter of least cost among those allowed (ties go to the
// earlier filter, as in libpng). `above` is the row before, zeros for the first.
void FilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int allowed, std::uint8_t* out,
               std::array<std::vector<std::uint8_t>, 5>& trial)
{
    using Filter = unsigned (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*, unsigned);
    constexpr Filter kFilters[5] = {Apply<0>, Apply<1>, Apply<2>, Apply<3>, Apply<4>};
    constexpr int kBits[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    unsigned best = ~0u;
    int chosen = -1;
    for (int f = 0; f < 5; ++f) {
        if (!(allowed & kBits[f]))
            continue;
        const unsigned sum = kFilters[f](row, above, n, trial[f].data(), best);
        if (sum < best) {
            best = sum;
            chosen = f;
        }
    }
    out[0] = static_cast<std::uint8_t>(chosen);
    std::memcpy(out + 1, trial[chosen].data(), n);
}

// What one worker thread writes into, all of it allocated by the calling thread beforehand: a thread that
// allocates nothing gets no malloc arena of its own, which would stay resident after the save.
class Workspace {
public:
    Workspace(std::size_t rowLength, std::size_t chunkBytes)
        : zeros(rowLength), chunk(chunkBytes), inflated(kWindow * 2),
          zones_{Area(kDeflateBytes), Area(kInflateBytes)}
    {
        for (auto& row : rgb)
            row.resize(rowLength);
        for (auto& t : trial)
            t.resize(rowLength);
    }

    // zlib's allocations for one deflating and one inflating stream at a time: deflate's state with a 32 KiB
    // window and an 8-level hash takes about 270 KiB, inflate's about 40 KiB.
    enum class Zone { Deflate, Inflate };
    void attach(z_stream& z, Zone zone)
    {
        Area& area = zones_[static_cast<int>(zone)];
        area.used = 0;
        z.zalloc = [](voidpf opaque, uInt items, uInt size) -> voidpf {
            auto* a = static_cast<Area*>(opaque);
            const std::size_t bytes = (std::size_t{items} * size + 63) & ~std::size_t{63};
            if (bytes > a->size - a->used)
                return Z_NULL;
            void* p = a->memory.get() + a->used;
            a->used += bytes;
            return p;
        };
        z.zfree = [](voidpf, voidpf) {};
        z.opaque = &area;
    }

    std::vector<std::uint8_t> rgb[2];
    const std::vector<std::uint8_t> zeros;
    std::array<std::vector<std::uint8_t>, 5> trial;
    std::vector<std::uint8_t> chunk;     // filtered rows on their way into deflate
    std::vector<std::uint8_t> inflated;  // a strip's filtered rows read back when strips are joined

private:
    struct Area {
        explicit Area(std::size_t bytes) : memory(new std::uint8_t[bytes]), size(bytes) {}
        std::unique_ptr<std::uint8_t[]> memory;  // left uninitialised: only what zlib uses is touched
        std::size_t size;
        std::size_t used = 0;
    };
    static constexpr std::size_t kDeflateBytes = 512 * 1024, kInflateBytes = 64 * 1024;
    Area zones_[2];
};

struct Strip {
    int firstRow = 0, endRow = 0;
    std::vector<std::uint8_t> deflated;    // sized by the calling thread
    std::vector<std::uint8_t> dictionary;  // the filtered bytes before the strip its deflate was primed with
    std::size_t deflatedLength = 0;
    uLong adler = 0;  // of this strip's own filtered rows
    std::size_t length = 0;
    bool ok = false;
};

// An upper bound of what deflate makes of `input` bytes, flushes included.
std::size_t DeflateRoom(std::size_t input)
{
    return input + input / 1000 + (input >> 12) + (input >> 14) + 256;
}

// Rows [y0, y1) as RGB, filtered into `out` (rowBytes each); the row above y0 is read from the pixels.
void FilterRows(Workspace& w, int y0, int y1, int width, const std::uint32_t* pixels, std::size_t strideWords,
                int filters, std::uint8_t* out)
{
    const std::size_t n = static_cast<std::size_t>(width) * 3;
    const auto toRgb = [&](int y, std::vector<std::uint8_t>& row) {
        const std::uint32_t* in = pixels + strideWords * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(in[x] >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(in[x]);
        }
    };
    // So Up, Average and Paeth see what they would see in one pass over the whole picture.
    if (y0 > 0)
        toRgb(y0 - 1, w.rgb[(y0 - 1) & 1]);
    for (int y = y0; y < y1; ++y) {
        toRgb(y, w.rgb[y & 1]);
        const std::uint8_t* above = y > 0 ? w.rgb[(y + 1) & 1].data() : w.zeros.data();
        FilterRow(w.rgb[y & 1].data(), above, n, filters, out + (n + 1) * static_cast<std::size_t>(y - y0), w.trial);
    }
}

// Filters and deflates rows [firstRow, endRow) into raw deflate data, a chunk of rows at a time, ending on a byte
// boundary (sync flush) so strips can follow one another, or finished when it is the last.
void DeflateStrip(Workspace& w, Strip& strip, int width, const std::uint32_t* pixels, std::size_t strideWords,
                  const PngCompression& compression, bool last)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
    const int chunkRows = static_cast<int>(w.chunk.size() / rowBytes);
    z_stream z{};
    w.attach(z, Workspace::Zone::Deflate);
    if (deflateInit2(&z, compression.level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    if (strip.firstRow > 0) {
        // Primed with the rows before, as the deflate of the whole picture would have seen them.
        const int first = std::max(strip.firstRow - static_cast<int>(kWindow / rowBytes + 1), 0);
        FilterRows(w, first, strip.firstRow, width, pixels, strideWords, compression.filters, w.chunk.data());
        const std::size_t primed = rowBytes * static_cast<std::size_t>(strip.firstRow - first);
        const std::size_t size = std::min(primed, kWindow);
        strip.dictionary.assign(w.chunk.data() + primed - size, w.chunk.data() + primed);
        deflateSetDictionary(&z, strip.dictionary.data(), static_cast<uInt>(size));
    }
    strip.adler = adler32(0, nullptr, 0);
    z.next_out = strip.deflated.data();
    z.avail_out = static_cast<uInt>(strip.deflated.size());
    bool ok = true;
    for (int y = strip.firstRow; y < strip.endRow && ok; y += chunkRows) {
        const int end = std::min(y + chunkRows, strip.endRow);
        FilterRows(w, y, end, width, pixels, strideWords, compression.filters, w.chunk.data());
        const std::size_t bytes = rowBytes * static_cast<std::size_t>(end - y);
        strip.adler = adler32(strip.adler, w.chunk.data(), static_cast<uInt>(bytes));
        strip.length += bytes;
        z.next_in = w.chunk.data();
        z.avail_in = static_cast<uInt>(bytes);
        const bool final = end == strip.endRow;
        const int result = deflate(&z, final ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        ok = final && last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
    }
    strip.ok = ok;
    strip.deflatedLength = strip.deflated.size() - z.avail_out;
    deflateEnd(&z);
}

// Strips [first, end) as one: each read back by inflate and deflated again as one stream, so the flushes and
// fresh blocks between them go.
bool JoinStrips(Workspace& w, const std::vector<Strip>& strips, std::size_t first, std::size_t end,
                std::vector<std::uint8_t>& out, std::size_t& outLength, const PngCompression& compression, bool last)
{
    z_stream d{};
    w.attach(d, Workspace::Zone::Deflate);
    if (deflateInit2(&d, compression.level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return false;
    const Strip& head = strips[first];
    if (!head.dictionary.empty())
        deflateSetDictionary(&d, head.dictionary.data(), static_cast<uInt>(head.dictionary.size()));
    d.next_out = out.data();
    d.avail_out = static_cast<uInt>(out.size());
    bool ok = true;
    for (std::size_t k = first; k < end && ok; ++k) {
        const Strip& strip = strips[k];
        z_stream i{};
        w.attach(i, Workspace::Zone::Inflate);
        if (inflateInit2(&i, -15) != Z_OK) {
            ok = false;
            break;
        }
        if (!strip.dictionary.empty())
            inflateSetDictionary(&i, strip.dictionary.data(), static_cast<uInt>(strip.dictionary.size()));
        i.next_in = const_cast<Bytef*>(strip.deflated.data());
        i.avail_in = static_cast<uInt>(strip.deflatedLength);
        while (ok) {
            i.next_out = w.inflated.data();
            i.avail_out = static_cast<uInt>(w.inflated.size());
            const int read = inflate(&i, Z_NO_FLUSH);
            const std::size_t got = w.inflated.size() - i.avail_out;
            if (read != Z_OK && read != Z_STREAM_END && read != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            if (got) {
                d.next_in = w.inflated.data();
                d.avail_in = static_cast<uInt>(got);
                ok = deflate(&d, Z_NO_FLUSH) == Z_OK && d.avail_in == 0;
            }
            if (read == Z_STREAM_END || (got == 0 && i.avail_in == 0))
                break;
        }
        inflateEnd(&i);
    }
    if (ok) {
        const int result = deflate(&d, last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = last ? result == Z_STREAM_END : result == Z_OK;
    }
    outLength = out.size() - d.avail_out;
    deflateEnd(&d);
    return ok;
}

// About how many bytes deflate makes of the whole picture, from a few bands of rows spread over it, each deflated
// on its own (so a little more than in the whole stream): under 2 % of the work.
std::size_t EstimatedDeflatedBytes(Workspace& w, int width, int height, const std::uint32_t* pixels,
                                   std::size_t strideWords, const PngCompression& compression)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
    const int bandRows = static_cast<int>(std::clamp<std::size_t>(16384 / rowBytes, 1, w.chunk.size() / rowBytes));
    const int bands = std::min(8, std::max(height / bandRows, 1));
    std::size_t sampled = 0, deflated = 0;
    for (int b = 0; b < bands; ++b) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(height - bandRows) * (2 * b + 1) / (2 * bands));
        const int y1 = std::min(std::max(y0, 0) + bandRows, height);
        FilterRows(w, std::max(y0, 0), y1, width, pixels, strideWords, compression.filters, w.chunk.data());
        z_stream z{};
        w.attach(z, Workspace::Zone::Deflate);
        if (deflateInit2(&z, compression.level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
            return 0;
        z.next_in = w.chunk.data();
        z.avail_in = static_cast<uInt>(rowBytes * static_cast<std::size_t>(y1 - std::max(y0, 0)));
        sampled += z.avail_in;
        do {
            z.next_out = w.inflated.data();
            z.avail_out = static_cast<uInt>(w.inflated.size());
        } while (deflate(&z, Z_FINISH) == Z_OK);
        deflated += z.total_out;
        deflateEnd(&z);
    }
    return sampled ? static_cast<std::size_t>(static_cast<double>(deflated) * (rowBytes * height) / sampled) : 0;
}

// Runs job(workspace, i) for i in [0, count) on up to `threads` threads, the calling one among them.
template <typename Job>
void RunJobs(std::vector<Workspace>& workspaces, std::size_t count, const Job& job)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&](Workspace& w) {
        for (std::size_t i = next++; i < count; i = next++)
            job(w, i);
    };
    std::vector<std::jthread> helpers;
    const std::size_t threads = std::min(workspaces.size(), count);
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work, std::ref(workspaces[t]));
    work(workspaces[0]);
}

// libpng's file carries 12 bytes of chunk framing for every 8 KiB of deflated data, which this writer's one chunk
// per strip saves; the seams between strips may cost no more than that. A seam costs a flush and a block's code
// tables: about 30 bytes each on a flat page, 40 on text, while photographs often gain from the shorter blocks.
// But where a few seams fall also moves every block boundary after them, which costs or gains up to 0.25 % of the
// file by chance: a picture that deflates to less than 1 MiB, whose framing cannot cover that, stays one stream.
constexpr std::size_t kSeamCost = 48, kFraming = 12, kChunk = 8192, kSmallestSplit = 1 << 20;

std::size_t SeamsPaidFor(std::size_t deflatedBytes)
{
    return deflatedBytes * kFraming / (kChunk * kSeamCost);
}

// Which neighbouring strips to deflate again as one, when the strips came out smaller than estimated: joined,
// cheapest first (the least deflated output, the quickest to deflate again), until the seams left are paid for.
std::vector<std::size_t> JoinPlan(const std::vector<Strip>& strips)
{
    std::vector<std::size_t> starts(strips.size());  // the first strip of each run
    std::vector<std::size_t> sizes(strips.size());   // the deflated bytes of each run
    std::size_t total = 0;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        starts[i] = i;
        sizes[i] = strips[i].deflatedLength;
        total += sizes[i];
    }
    while (starts.size() > 1 && starts.size() - 1 > SeamsPaidFor(total)) {
        std::size_t best = 0;
        for (std::size_t i = 1; i + 1 < starts.size(); ++i)
            if (sizes[i] + sizes[i + 1] < sizes[best] + sizes[best + 1])
                best = i;
        sizes[best] += sizes[best + 1];
        sizes.erase(sizes.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return starts;
}

}  // namespace

PngCompression PictureFileCompression()
{
    return {6, PNG_ALL_FILTERS, std::clamp(UsableCpus(), 1, 8)};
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
        // Small or flat pictures, whose file the seams would swell, get fewer.
        const int threads = std::max(compression.threads, 1);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
        // Rows go into deflate about 128 KiB at a time; the first chunk also holds a strip's priming rows.
        const std::size_t chunkBytes = std::max(rowBytes * std::max<std::size_t>(1, (128 * 1024) / rowBytes),
                                                rowBytes * (kWindow / rowBytes + 1));
        std::vector<Workspace> workspaces;
        workspaces.reserve(static_cast<std::size_t>(threads));
        workspaces.emplace_back(static_cast<std::size_t>(width) * 3, chunkBytes);
        int strips = 1;
        if (threads > 1) {
            const std::size_t estimate =
                EstimatedDeflatedBytes(workspaces[0], width, height, pixels, strideWords, compression);
            if (estimate >= kSmallestSplit)
                strips = static_cast<int>(std::clamp<std::size_t>(
                    std::min<std::size_t>({std::size_t(threads) * 4, std::size_t(height / 64), SeamsPaidFor(estimate) + 1}),
                    1, 256));
        }
        for (int t = 1; t < std::min(threads, strips); ++t)
            workspaces.emplace_back(static_cast<std::size_t>(width) * 3, chunkBytes);
        std::vector<Strip> parts(static_cast<std::size_t>(strips));
        for (int i = 0; i < strips; ++i) {
            parts[i].firstRow = static_cast<int>(static_cast<std::int64_t>(height) * i / strips);
            parts[i].endRow = static_cast<int>(static_cast<std::int64_t>(height) * (i + 1) / strips);
            parts[i].deflated.resize(DeflateRoom(rowBytes * static_cast<std::size_t>(parts[i].endRow - parts[i].firstRow)));
            if (i > 0)
                parts[i].dictionary.reserve(kWindow);
        }
        RunJobs(workspaces, parts.size(), [&](Workspace& w, std::size_t i) {
            DeflateStrip(w, parts[i], width, pixels, strideWords, compression, i + 1 == parts.size());
        });
        uLong adler = adler32(0, nullptr, 0);
        for (const Strip& part : parts) {
            if (!part.ok) {
                result.reason = "deflate failed";
                return result;
            }
            adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.length));
        }

        // The runs of strips to join, each deflated again into a buffer of its own.
        const std::vector<std::size_t> starts = JoinPlan(parts);
        struct Run {
            std::size_t first, end;
            std::vector<std::uint8_t> deflated;
            std::size_t length = 0;
            bool ok = true;
        };
        std::vector<Run> runs;
        for (std::size_t r = 0; r < starts.size(); ++r) {
            const std::size_t end = r + 1 < starts.size() ? starts[r + 1] : parts.size();
            if (end - starts[r] < 2)
                continue;
            std::size_t raw = 0;
            for (std::size_t k = starts[r]; k < end; ++k)
                raw += parts[k].length;
            runs.push_back({starts[r], end, std::vector<std::uint8_t>(DeflateRoom(raw)), 0, true});
        }
        RunJobs(workspaces, runs.size(), [&](Workspace& w, std::size_t r) {
            Run& run = runs[r];
            run.ok = JoinStrips(w, parts, run.first, run.end, run.deflated, run.length, compression,
                                run.end == parts.size());
        });
        for (Run& run : runs) {
            if (!run.ok) {
                result.reason = "deflate failed";
                return result;
            }
            // The joined run stands in its first strip's place; the others it holds are left empty.
            parts[run.first].deflated = std::move(run.deflated);
            parts[run.first].deflatedLength = run.length;
            for (std::size_t k = run.first + 1; k < run.end; ++k) {
                std::vector<std::uint8_t>().swap(parts[k].deflated);
                parts[k].deflatedLength = 0;
            }
        }
        workspaces.clear();
        workspaces.shrink_to_fit();

        PictureBytes& out = result.bytes;
        std::vector<const Strip*> chunks;
        std::size_t total = 64;
        for (const Strip& part : parts)
            if (part.deflatedLength) {
                chunks.push_back(&part);
                total += part.deflatedLength + 12;
            }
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
        // The zlib header (a 32 KiB window, no preset dictionary, default level) opens the first IDAT, the
        // Adler-32 of all the filtered rows closes the last.
        static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9C};
        std::uint8_t trailer[4];
        be(trailer, static_cast<std::uint32_t>(adler));
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const std::size_t lead = i == 0 ? 2 : 0, tail = i + 1 == chunks.size() ? 4 : 0;
            PutU32(out, static_cast<std::uint32_t>(lead + chunks[i]->deflatedLength + tail));
            const std::size_t start = out.size();
            out.insert(out.end(), {'I', 'D', 'A', 'T'});
            out.insert(out.end(), kZlibHeader, kZlibHeader + lead);
            out.insert(out.end(), chunks[i]->deflated.data(), chunks[i]->deflated.data() + chunks[i]->deflatedLength);
            out.insert(out.end(), trailer, trailer + tail);
            PutU32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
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

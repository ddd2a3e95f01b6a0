/*
 * Builds small image files in memory for tests: JPEG, PNG, BMP and bare DIB, ICO/CUR, GIF and PCX,
 * plus helpers that cut, patch or search the resulting bytes. Each encoder takes a layout or
 * samples and returns a byte vector. JPEG, PNG and GIF go through their libraries, while the
 * remaining formats are laid out byte by byte with the little- and big-endian put helpers. Where a
 * layout has a pixel callback, it is asked for image coordinates with y counted from the top, and
 * the encoder handles the stored row order. Mismatched sizes throw, but a libjpeg or libpng error
 * gives an empty vector, so callers must check for that.
 */
#include "picture_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace fixtures {

// The casts wrap each channel modulo 256, so any coordinate gives a valid colour and neighbouring
// pixels differ clearly. For example, (7, 0) gives red 259 - 256 = 3, green 75 and blue 98.
Rgb Pattern(int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 37 + y * 11), static_cast<std::uint8_t>(x * 5 + y * 29 + 40),
               static_cast<std::uint8_t>((x ^ y) * 13 + 7)};
}

// Expects tightly packed rows of four bytes per pixel, with no row padding. The index is not
// checked, so x and y must lie inside the image: with width 10, pixel (3, 2) starts at byte (2 *
// 10 + 3) * 4 = 92.
std::array<std::uint8_t, 4> PixelAt(std::span<const std::uint8_t> rgba, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Overwrites bytes that are already there and never grows the vector; at() throws
// std::out_of_range if the field does not fit. Callers therefore size the buffer before they fill
// in fields.
void PutU16le(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Writes the low half first, so 0x11223344 is stored as 44 33 22 11.
void PutU32le(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    PutU16le(bytes, offset, static_cast<std::uint16_t>(value));
    PutU16le(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// The shift falls from 24 to 0 as the offset rises, which puts the most significant byte first, as
// PNG integers need.
void PutU32be(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A size beyond the end is clamped, so the result is then a full copy rather than an error.
Bytes Truncated(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
}

// ---------------------------------------------------------------- JPEG

namespace {

// cinfo must stay the first member: JpegWriteError receives a pointer to it and casts that back to
// the whole struct to reach the jump buffer.
struct JpegWriter {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    unsigned char* out;
    unsigned long outSize;
};

// libjpeg requires error_exit not to return. The jump lands in CompressJpeg, which must still be
// on the stack, so cinfo may only be used for calls that can fail while that function is running.
[[noreturn]] void JpegWriteError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegWriter*>(cinfo)->jump, 1);
}

void Silent(j_common_ptr) {}

// Kept apart from EncodeJpeg so that the longjmp crosses no C++ object with a destructor:
// everything here is a plain value or a pointer, and the vectors live in the caller. It returns
// false after a libjpeg error and leaves cleanup to the caller in both cases.
bool CompressJpeg(JpegWriter* w, int width, int height, int components, const std::uint8_t* samples,
                  const JpegOptions* options, const jpeg_scan_info* script, int scripted) {
    // Has to come before the first libjpeg call, because any of them may report an error through
    // the jump.
    if (setjmp(w->jump)) return false;
    jpeg_create_compress(&w->cinfo);
    // out is null on entry, which tells libjpeg to allocate the output buffer itself and grow it
    // as needed.
    jpeg_mem_dest(&w->cinfo, &w->out, &w->outSize);
    w->cinfo.image_width = static_cast<JDIMENSION>(width);
    w->cinfo.image_height = static_cast<JDIMENSION>(height);
    w->cinfo.input_components = components;
    // The input colour space must be set before jpeg_set_defaults, which derives the stored colour
    // space and the component table from it.
    w->cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&w->cinfo);
    // For four components the defaults would keep CMYK, so YCCK has to be requested explicitly.
    // This call also resets the sampling factors and so has to precede the fullChroma loop.
    if (components == 4) jpeg_set_colorspace(&w->cinfo, options->ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&w->cinfo, options->quality, TRUE);
    // The defaults store the chroma of a YCbCr image at half resolution in both directions.
    // Factors of 1 for every component keep all of them at full size.
    if (options->fullChroma) {
        for (int c = 0; c < w->cinfo.num_components; ++c) {
            w->cinfo.comp_info[c].h_samp_factor = 1;
            w->cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    // Builds its scan list from the component count and colour space, so it must follow the colour
    // setup. A custom script set below replaces that list.
    if (options->progressive) jpeg_simple_progression(&w->cinfo);
    if (scripted > 0) {
        // libjpeg keeps only the pointer, so the script array must outlive the compression; it
        // belongs to EncodeJpeg.
        w->cinfo.scan_info = script;
        w->cinfo.num_scans = scripted;
    }
    jpeg_start_compress(&w->cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    while (w->cinfo.next_scanline < w->cinfo.image_height) {
        // libjpeg's row type is not const, although compression only reads the samples.
        // next_scanline is advanced by the library, which is what ends this loop.
        JSAMPROW row = const_cast<JSAMPROW>(samples + stride * w->cinfo.next_scanline);
        jpeg_write_scanlines(&w->cinfo, &row, 1);
    }
    jpeg_finish_compress(&w->cinfo);
    return true;
}

}  // namespace

// Samples are interleaved, top row first, without padding. A wrong count throws before libjpeg is
// involved, since CompressJpeg reads by stride and has no length to check against.
Bytes EncodeJpeg(int width, int height, int components, std::span<const std::uint8_t> samples, JpegOptions options) {
    if (samples.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(components)) {
        throw std::invalid_argument("EncodeJpeg: sample count does not match the size");
    }
    JpegWriter writer;
    // Zeroing gives a null output pointer, as jpeg_mem_dest needs, and lets jpeg_destroy_compress
    // cope with a compressor whose creation stopped early.
    std::memset(&writer, 0, sizeof writer);
    writer.cinfo.err = jpeg_std_error(&writer.err);
    writer.err.error_exit = JpegWriteError;
    writer.err.output_message = Silent;
    std::vector<jpeg_scan_info> script;
    // Makes one scan for each coefficient and each bit level, 64 * 11 = 704 in all, to produce a
    // file with very many scans.
    if (options.everyScan) {
        if (components != 1) throw std::invalid_argument("EncodeJpeg: everyScan needs one component");
        for (int band = 0; band < 64; ++band) {
            for (int al = 10; al >= 0; --al) {  // libjpeg allows point transforms up to 10 for 8-bit data
                jpeg_scan_info scan{};
                scan.comps_in_scan = 1;
                scan.Ss = scan.Se = band;
                // Ah names the bit level the previous scan of this coefficient reached, and 0
                // marks its first scan. The sequence for a band is thus (Ah, Al) = (0, 10), (10,
                // 9), (9, 8) down to (1, 0), which leaves no bit unsent.
                scan.Ah = al == 10 ? 0 : al + 1;
                scan.Al = al;
                script.push_back(scan);
            }
        }
    }
    const bool ok = CompressJpeg(&writer, width, height, components, samples.data(), &options, script.data(),
                                 static_cast<int>(script.size()));
    jpeg_destroy_compress(&writer.cinfo);
    Bytes result;
    // The pointer and size are final only after jpeg_finish_compress, so they are read only on
    // success. The bytes are copied because the buffer came from malloc and cannot be handed to a
    // vector.
    if (ok) result.assign(writer.out, writer.out + writer.outSize);
    std::free(writer.out);
    return result;
}

Bytes PatternJpeg(int width, int height, JpegOptions options) {
    Bytes samples;
    samples.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = Pattern(x, y);
            samples.insert(samples.end(), {c.r, c.g, c.b});
        }
    }
    return EncodeJpeg(width, height, 3, samples, options);
}

// ---------------------------------------------------------------- Exif

Bytes ExifOrientationBlock(int orientation, bool bigEndian) {
    // The six-byte Exif prefix is not part of the TIFF data that follows; offsets inside that data
    // count from the byte order mark after it.
    Bytes block = {'E', 'x', 'i', 'f', 0, 0};
    const auto u16 = [&](unsigned v) {
        const std::uint8_t hi = static_cast<std::uint8_t>(v >> 8), lo = static_cast<std::uint8_t>(v);
        block.push_back(bigEndian ? hi : lo);
        block.push_back(bigEndian ? lo : hi);
    };
    // Splits the value into halves in the chosen order and lets u16 order the bytes in each, so 8
    // becomes 00 00 00 08 or 08 00 00 00.
    const auto u32 = [&](std::uint32_t v) {
        if (bigEndian) u16(v >> 16), u16(v & 0xFFFF);
        else u16(v & 0xFFFF), u16(v >> 16);
    };
    block.insert(block.end(), 2, bigEndian ? 'M' : 'I');
    u16(42);
    u32(8);  // IFD0 right after the header
    u16(1);
    // The single directory entry: orientation tag, type SHORT, count 1, value. A short value sits
    // in the first two bytes of the four-byte value field in either byte order, so the zero
    // padding comes after it. The orientation is not range-checked, which allows invalid values to
    // be written.
    u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
    u32(0);  // no IFD1
    return block;
}

// Inserts the segment directly after the two-byte start marker, ahead of every other segment. The
// input must hold at least those two bytes.
Bytes WithApp1(const Bytes& jpeg, const Bytes& payload) {
    // The segment length counts its own two bytes but not the marker, so the longest payload is
    // 65533 bytes.
    const std::size_t length = payload.size() + 2;
    if (length > 0xFFFF) throw std::invalid_argument("WithApp1: payload too long for one segment");
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// ---------------------------------------------------------------- PNG

namespace {

// libpng calls this for every piece of output; the io pointer is the Bytes object that WritePng
// registered.
void PngWriteBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

// A libpng error handler must not return. This one jumps to the setjmp in WritePng, which makes
// that function return false.
void PngWriteError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngSilent(png_structp, png_const_charp) {}

struct PngWriter {
    png_structp png;
    png_infop info;
    Bytes* out;
};

// As with CompressJpeg, this function holds no object with a destructor, so the error jump skips
// none. The row, palette and output vectors belong to EncodePng, which also destroys the libpng
// structs whatever the result.
bool WritePng(PngWriter* w, const PngImage* image, png_bytepp rows, png_colorp palette, png_color_16p trns) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_set_write_fn(w->png, w->out, PngWriteBytes, PngFlush);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height),
                 image->bitDepth, image->colorType, image->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!image->palette.empty()) png_set_PLTE(w->png, w->info, palette, static_cast<int>(image->palette.size()));
    // Palette alpha and a transparent colour share the tRNS chunk, so only one can be written;
    // palette alpha wins when both are given.
    if (!image->paletteAlpha.empty()) {
        png_set_tRNS(w->png, w->info, image->paletteAlpha.data(), static_cast<int>(image->paletteAlpha.size()), nullptr);
    } else if (trns != nullptr) {
        png_set_tRNS(w->png, w->info, nullptr, 0, trns);
    }
    png_text text{};
    char key[] = "Comment";
    char value[] = "made by the picture tests";
    // The text is set before png_write_info, so the chunk lands ahead of the image data.
    if (image->textChunk) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = key;
        text.text = value;
        png_set_text(w->png, w->info, &text, 1);
    }
    png_write_info(w->png, w->info);
    // Takes the complete image and runs all Adam7 passes itself when interlacing is on, so rows
    // are always supplied in full and in normal order.
    png_write_image(w->png, rows);
    png_write_end(w->png, w->info);
    return true;
}

std::uint32_t Crc(const char type[4], const Bytes& data) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

// Bits are rounded up to whole bytes per row: three 4-bit palette pixels take (12 + 7) / 8 = 2
// bytes. Grey and palette images fall to the default of one channel.
std::size_t PngRowBytes(const PngImage& image) {
    int channels = 1;
    switch (image.colorType) {
        case 2: channels = 3; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: break;
    }
    return (static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels * image.bitDepth) + 7) / 8;
}

// Expects rows already packed at the image's bit depth, PngRowBytes bytes each, and throws if the
// total differs. Any libpng failure returns an empty vector.
Bytes EncodePng(const PngImage& image) {
    const std::size_t rowBytes = PngRowBytes(image);
    if (image.rows.size() != rowBytes * static_cast<std::size_t>(image.height)) {
        throw std::invalid_argument("EncodePng: row bytes do not match the size");
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    // libpng wants non-const row pointers, so they point into a private copy. rowCopy must not be
    // resized once the pointers are taken.
    Bytes rowCopy = image.rows;
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = rowCopy.data() + y * rowBytes;
    std::vector<png_color> palette;
    for (const Rgb& c : image.palette) palette.push_back(png_color{c.r, c.g, c.b});
    png_color_16 trns{};
    png_color_16p trnsPtr = nullptr;
    // One value means a grey level and three mean red, green and blue. Any other count leaves the
    // pointer null, and no transparent colour is written.
    if (image.trnsColour.size() == 1) {
        trns.gray = image.trnsColour[0];
        trnsPtr = &trns;
    } else if (image.trnsColour.size() == 3) {
        trns.red = image.trnsColour[0];
        trns.green = image.trnsColour[1];
        trns.blue = image.trnsColour[2];
        trnsPtr = &trns;
    }

    Bytes out;
    PngWriter writer{png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, PngSilent), nullptr, &out};
    if (writer.png == nullptr) return {};
    writer.info = png_create_info_struct(writer.png);
    // The info check comes first, so WritePng never runs with a null info struct. The destroy call
    // below runs either way and accepts a null info pointer.
    const bool ok = writer.info != nullptr && WritePng(&writer, &image, rows.data(), palette.data(), trnsPtr);
    png_destroy_write_struct(&writer.png, &writer.info);
    return ok ? out : Bytes{};
}

Bytes PatternPng(int width, int height) {
    PngImage image;
    image.width = width;
    image.height = height;
    image.colorType = 6;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = Pattern(x, y);
            // Alpha rises from 0 in the left column to 255 in the right one; with width 5 it is 0,
            // 63, 127, 191, 255. The max() avoids dividing by zero for a one-pixel width, where
            // alpha is 0.
            image.rows.insert(image.rows.end(), {c.r, c.g, c.b, static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1))});
        }
    }
    return EncodePng(image);
}

Bytes PngChunk(const char type[4], const Bytes& data) {
    // Twelve bytes surround the data: a four-byte length, a four-byte type and a four-byte CRC.
    // The length field counts the data alone.
    Bytes chunk(12 + data.size());
    PutU32be(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    PutU32be(chunk, chunk.size() - 4, Crc(type, data));
    return chunk;
}

// Bypasses libpng and checks nothing, so the header may claim sizes or formats that libpng would
// refuse to write, or that do not match the data. idat must already be a zlib stream if the file
// is meant to decode.
Bytes HandMadePng(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth, const Bytes& idat) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The last three bytes stay 0: standard compression, standard filtering and no interlacing.
    Bytes ihdr(13);
    PutU32be(ihdr, 0, width);
    PutU32be(ihdr, 4, height);
    ihdr[8] = static_cast<std::uint8_t>(bitDepth);
    ihdr[9] = static_cast<std::uint8_t>(colorType);
    for (const Bytes& chunk : {PngChunk("IHDR", ihdr), PngChunk("IDAT", idat), PngChunk("IEND", {})}) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    return png;
}

Bytes WithChunkAfterIhdr(const Bytes& png, const Bytes& chunk) {
    Bytes out = png;
    // Signature, chunk overhead and IHDR data make 33 bytes. This holds because IHDR must be the
    // first chunk and has a fixed size.
    const std::size_t afterIhdr = 8 + 12 + 13;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(afterIhdr), chunk.begin(), chunk.end());
    return out;
}

// Produces a zlib stream that expands to size zero bytes while using little memory: the same 1 MiB
// block is fed repeatedly and output is collected in pieces.
Bytes DeflatedZeros(std::size_t size) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
    const Bytes zeros(1 << 20, 0);
    Bytes out;
    std::uint8_t buffer[1 << 16];
    std::size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t n = std::min(left, zeros.size());
        left -= n;
        // The last block must be passed with Z_FINISH so the stream gets its end and checksum. For
        // 2.5 MiB the rounds feed 1, 1 and 0.5 MiB, and only the third finishes. Size 0 finishes
        // in the first round and yields a valid empty stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        do {
            // A completely filled buffer may mean that more output is pending, so deflate is
            // called again until it leaves space.
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Returns the offset of the chunk's length field, so the type is at +4 and the data at +8. The
// walk starts after the eight-byte signature, finds the first match and gives npos once fewer than
// 12 bytes remain.
std::size_t FindPngChunk(const Bytes& png, const char type[4]) {
    std::size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const std::uint32_t length = (std::uint32_t{png[pos]} << 24) | (std::uint32_t{png[pos + 1]} << 16) |
                                     (std::uint32_t{png[pos + 2]} << 8) | png[pos + 3];
        if (std::memcmp(png.data() + pos + 4, type, 4) == 0) return pos;
        pos += 12 + length;
    }
    return std::string::npos;
}

// ---------------------------------------------------------------- BMP / DIB

Bytes EncodeDib(const DibImage& layout, bool iconLayout) {
    // A negative height means the rows are stored top-down, as in the BMP format; its absolute
    // value is the row count.
    const int rows = layout.height < 0 ? -layout.height : layout.height;
    const bool topDown = layout.height < 0;
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(layout.bits) * static_cast<std::size_t>(layout.width) + 31) / 32) * 4;
    const std::size_t maskStride = ((static_cast<std::size_t>(layout.width) + 31) / 32) * 4;
    Bytes dib(40);
    PutU32le(dib, 0, 40);
    PutU32le(dib, 4, static_cast<std::uint32_t>(layout.width));
    // Icons declare double height because the colour rows and the mask rows are counted together.
    // The doubling stays even when omitMask leaves the mask out.
    PutU32le(dib, 8, static_cast<std::uint32_t>(iconLayout ? 2 * layout.height : layout.height));
    PutU16le(dib, 12, 1);
    PutU16le(dib, 14, static_cast<std::uint16_t>(layout.bits));
    PutU32le(dib, 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(rows)));
    // A stored count of 0 means the full palette for the bit depth, so coloursUsedZero changes the
    // header only; the palette entries are still written.
    PutU32le(dib, 32, layout.coloursUsedZero ? 0 : static_cast<std::uint32_t>(layout.palette.size()));
    for (const Rgb& c : layout.palette) dib.insert(dib.end(), {c.b, c.g, c.r, 0});

    for (int r = 0; r < rows; ++r) {
        const int y = topDown ? r : rows - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < layout.width; ++x) {
            const std::uint32_t v = layout.pixel(x, y);
            if (layout.bits >= 24) {
                std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(layout.bits / 8);
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(v >> 8);
                p[2] = static_cast<std::uint8_t>(v >> 16);
                if (layout.bits == 32) p[3] = static_cast<std::uint8_t>(v >> 24);
            } else {
                const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(layout.bits);
                // Packs pixels from the high bits down. At 4 bits, x = 2 gives bit 8, so byte 1
                // with shift 4, and x = 3 gives the same byte with shift 0. The value must fit the
                // bit depth, or it spills into a neighbouring pixel.
                row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << (8 - layout.bits - static_cast<int>(bit % 8))));
            }
        }
        dib.insert(dib.end(), row.begin(), row.end());
    }
    if (iconLayout && !layout.omitMask) {
        for (int r = 0; r < rows; ++r) {
            // Mask rows are written bottom-up regardless of the colour rows' direction. A set bit
            // marks a transparent pixel, with the leftmost pixel in the highest bit.
            const int y = rows - 1 - r;
            Bytes row(maskStride, 0);
            for (int x = 0; x < layout.width; ++x) {
                if (layout.transparent && layout.transparent(x, y)) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            dib.insert(dib.end(), row.begin(), row.end());
        }
    }
    return dib;
}

Bytes EncodeBmp(const DibImage& layout) {
    const Bytes dib = EncodeDib(layout, false);
    Bytes file(14 + dib.size());
    file[0] = 'B';
    file[1] = 'M';
    PutU32le(file, 2, static_cast<std::uint32_t>(file.size()));
    // The pixel offset covers the file header, the 40-byte info header and four bytes per palette
    // entry, matching what EncodeDib puts ahead of the rows.
    PutU32le(file, 10, static_cast<std::uint32_t>(14 + 40 + 4 * layout.palette.size()));
    std::copy(dib.begin(), dib.end(), file.begin() + 14);
    return file;
}

// Writes the longer info headers and mask layouts that the DIB variant cannot. Offsets of info
// fields are relative to the info header, which starts at byte 14. Fields that depend on the final
// layout are filled in after the parts before them have been appended.
Bytes EncodeBmp(const BmpLayout& layout) {
    const int rows = layout.height < 0 ? -layout.height : layout.height;
    const bool topDown = layout.height < 0;
    const std::size_t stride = ((static_cast<std::size_t>(layout.bits) * static_cast<std::size_t>(layout.width) + 31) / 32) * 4;
    Bytes file(14 + layout.infoBytes);
    file[0] = 'B';
    file[1] = 'M';
    const std::size_t info = 14;
    PutU32le(file, info, layout.infoBytes);
    PutU32le(file, info + 4, static_cast<std::uint32_t>(layout.width));
    PutU32le(file, info + 8, static_cast<std::uint32_t>(layout.height));
    PutU16le(file, info + 12, 1);
    PutU16le(file, info + 14, static_cast<std::uint16_t>(layout.bits));
    PutU32le(file, info + 16, layout.compression);
    PutU32le(file, info + 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(rows)));
    PutU32le(file, info + 24, 2835);
    PutU32le(file, info + 28, 2835);
    PutU32le(file, info + 32, static_cast<std::uint32_t>(layout.palette.size()));
    // From 52 bytes on the header itself has room for three colour masks, and from 56 for alpha
    // too. With a shorter header, bit-field compression puts the masks between the header and the
    // palette, so the file has to grow for them.
    if (layout.infoBytes >= 52) {
        const std::size_t count = layout.infoBytes >= 56 ? 4 : 3;
        for (std::size_t i = 0; i < count; ++i) PutU32le(file, info + 40 + 4 * i, layout.masks[i]);
    } else if (layout.compression == 3 || layout.compression == 6) {
        const std::size_t count = layout.compression == 6 ? 4 : 3;
        for (std::size_t i = 0; i < count; ++i) {
            file.resize(file.size() + 4);
            PutU32le(file, file.size() - 4, layout.masks[i]);
        }
    }
    if (layout.infoBytes >= 108) {
        PutU32le(file, info + 56, layout.colourSpace);
        // Gamma 2.2 in 16.16 fixed point, which a calibrated colour space would use.
        for (std::size_t at = 96; at < 108; at += 4) PutU32le(file, info + at, 0x00023333);
    }
    if (layout.infoBytes >= 124) PutU32le(file, info + 108, 4);  // LCS_GM_IMAGES
    for (const Rgb& c : layout.palette) file.insert(file.end(), {c.b, c.g, c.r, 0});
    // Taken only now, because trailing masks and the palette move the start of the pixels.
    PutU32le(file, 10, static_cast<std::uint32_t>(file.size()));

    for (int r = 0; r < rows; ++r) {
        const int y = topDown ? r : rows - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < layout.width; ++x) {
            const std::uint32_t v = layout.pixel(x, y);
            if (layout.bits >= 16) {
                std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(layout.bits / 8);
                // Stores the low byte first for 16, 24 and 32 bits alike; a 16-bit 0x7C1F becomes
                // 1F 7C.
                for (int k = 0; k < layout.bits / 8; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
            } else {
                const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(layout.bits);
                row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << (8 - layout.bits - static_cast<int>(bit % 8))));
            }
        }
        file.insert(file.end(), row.begin(), row.end());
    }
    if (layout.infoBytes >= 124 && !layout.profile.empty()) {
        // The profile offset counts from the start of the info header, not of the file, hence the
        // subtraction. It must be read before the profile is appended.
        PutU32le(file, info + 112, static_cast<std::uint32_t>(file.size() - info));
        PutU32le(file, info + 116, static_cast<std::uint32_t>(layout.profile.size()));
        file.insert(file.end(), layout.profile.begin(), layout.profile.end());
    }
    // Set last so that the total includes the pixels and any profile.
    PutU32le(file, 2, static_cast<std::uint32_t>(file.size()));
    return file;
}

// Shifts each value to the lowest set bit of its mask and cuts off what does not fit: value 5
// under mask 0x07E0 becomes 5 << 5 = 0xA0. An empty mask is skipped, since its shift count would
// be 32, which is undefined for a 32-bit value.
std::uint32_t PackMasked(const std::array<std::uint32_t, 4>& masks, const std::array<std::uint32_t, 4>& values) {
    std::uint32_t pixel = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (masks[i] != 0) pixel |= (values[i] << std::countr_zero(masks[i])) & masks[i];
    }
    return pixel;
}

// Gives the expected 8-bit level for a value already shifted down from its mask. Mask 0x07E0 has 6
// bits, so the maximum is 63 and 32 becomes 32 * 255 / 63 = 129.5, rounded to 130. Using a double
// keeps a full 32-bit mask from overflowing.
std::uint8_t ScaledTo8Bits(std::uint32_t mask, std::uint32_t value) {
    if (mask == 0) return 0;
    const double max = std::ldexp(1.0, std::popcount(mask)) - 1;
    return static_cast<std::uint8_t>(std::lround(value * 255.0 / max));
}

// ---------------------------------------------------------------- ICO / CUR

Bytes EncodeIcon(int type, const std::vector<IconEntry>& entries) {
    // Space for the whole directory is reserved first, so the image data can be appended while its
    // entries are being filled in.
    Bytes file(6 + 16 * entries.size());
    PutU16le(file, 2, static_cast<std::uint16_t>(type));
    PutU16le(file, 4, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconEntry& e = entries[i];
        const std::size_t d = 6 + 16 * i;
        // Narrowing to one byte turns 256 into 0, which is how the format writes that size.
        // Directory values come from the entry and are not compared with its image data.
        file[d] = static_cast<std::uint8_t>(e.directoryWidth);
        file[d + 1] = static_cast<std::uint8_t>(e.directoryHeight);
        PutU16le(file, d + 4, type == 1 ? 1 : 3);  // planes, or the hotspot x of a cursor
        PutU16le(file, d + 6, static_cast<std::uint16_t>(type == 1 ? e.directoryBits : 5));
        PutU32le(file, d + 8, static_cast<std::uint32_t>(e.data.size()));
        // The current file size is where this image will start, so the offset must be stored
        // before the append. With two entries the first image is at 6 + 32 = 38.
        PutU32le(file, d + 12, static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), e.data.begin(), e.data.end());
    }
    return file;
}

// ---------------------------------------------------------------- GIF

namespace {

// Returning the full length reports success; giflib treats a different count as a write error.
int GifWriteBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// giflib wants colour maps of 2^n entries.
ColorMapObject* MakeColourMap(const std::vector<Rgb>& colours) {
    // Starts at two because the smallest colour table has two entries. Five colours round up to 8,
    // and the three extra entries stay black. The returned map belongs to the caller.
    int count = 2;
    while (count < static_cast<int>(colours.size())) count *= 2;
    std::vector<GifColorType> entries(static_cast<std::size_t>(count), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};
    return GifMakeMapObject(count, entries.data());
}

// Lists image rows in the order the file stores them. An interlaced height of 10 gives 0, 8, then
// 4, then 2, 6, then 1, 3, 5, 7, 9; passes that start beyond a small height add nothing.
std::vector<int> StreamRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = start[pass]; y < height; y += step[pass]) order.push_back(y);
    }
    return order;
}

}  // namespace

Bytes EncodeGif(int screenWidth, int screenHeight, const std::vector<Rgb>& globalColours,
                const std::vector<GifFrame>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWriteBytes, &error);
    if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
    // Must precede the screen descriptor, which writes the file signature; graphics control blocks
    // need the 89a version.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = globalColours.empty() ? nullptr : MakeColourMap(globalColours);
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global) == GIF_OK;
    // giflib has taken its own copy, so this one can be released. Freeing a null map is harmless.
    GifFreeMapObject(global);
    for (const GifFrame& f : frames) {
        if (!ok) break;
        // The control block applies to the next image in the stream, so it has to be written
        // before that image's descriptor.
        if (f.control) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delayCs;
            gcb.TransparentColor = f.transparent;
            GifByteType extension[4];
            EGifGCBToExtension(&gcb, extension);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        }
        ColorMapObject* local = f.colours.empty() ? nullptr : MakeColourMap(f.colours);
        if (local == nullptr && gif->Image.ColorMap != nullptr) {
            // giflib drops its copy of the previous local map here without freeing it.
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK;
        GifFreeMapObject(local);
        for (int y : StreamRowOrder(f.height, f.interlaced)) {
            if (!ok) break;
            // Rows in f.indices run top to bottom, and y picks the one the stream needs next. The
            // copy is needed because EGifPutLine takes a writable buffer.
            Bytes row(f.indices.begin() + static_cast<std::ptrdiff_t>(y) * f.width,
                      f.indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * f.width);
            ok = EGifPutLine(gif, row.data(), f.width) == GIF_OK;
        }
    }
    // The close call stands first in the condition so that it runs even after an earlier failure
    // and releases the handle.
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok) throw std::runtime_error("giflib could not write the fixture");
    return out;
}

// ---------------------------------------------------------------- PCX

namespace {

// Repeats become a count byte, 0xC0 plus the length, followed by the value; six bits limit a run
// to 63. A lone byte of 0xC0 or more also needs a count, or it would be read as one: 0xC5 becomes
// C1 C5. Seventy bytes of 07 become FF 07 C7 07.
void RleEncode(const Bytes& data, Bytes& out) {
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t run = 1;
        while (i + run < data.size() && run < 63 && data[i + run] == data[i]) ++run;
        if (run > 1 || (data[i] & 0xC0) == 0xC0) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        }
        out.push_back(data[i]);
        i += run;
    }
}

}  // namespace

Bytes EncodePcx(const PcxImage& layout) {
    const int minLine = (layout.width * layout.bitsPerPlane + 7) / 8;
    // By default the line is rounded up to an even length: 17 one-bit pixels need 3 bytes and get
    // 4. An explicit value must be at least minLine, because the pixel writes below index by it
    // without a check.
    const int bytesPerLine = layout.bytesPerLine ? layout.bytesPerLine : minLine + (minLine % 2);
    Bytes file(128, 0);
    file[0] = 0x0A;
    file[1] = static_cast<std::uint8_t>(layout.version);
    file[2] = 1;
    file[3] = static_cast<std::uint8_t>(layout.bitsPerPlane);
    PutU16le(file, 4, 10);  // a window away from the origin checks that only its size matters
    PutU16le(file, 6, 20);
    // Window limits are inclusive, so the last column is start + width - 1; a width of 8 gives 10
    // to 17.
    PutU16le(file, 8, static_cast<std::uint16_t>(10 + layout.width - 1));
    PutU16le(file, 10, static_cast<std::uint16_t>(20 + layout.height - 1));
    const bool ega = layout.bitsPerPlane == 1 && layout.planes == 4;
    // The header has room for 16 colours only, which suits the four one-bit planes; the 256-colour
    // palette goes at the end of the file instead.
    if (ega) {
        for (std::size_t i = 0; i < 16 && i < layout.palette.size(); ++i) {
            file[16 + 3 * i] = layout.palette[i].r;
            file[17 + 3 * i] = layout.palette[i].g;
            file[18 + 3 * i] = layout.palette[i].b;
        }
    }
    file[65] = static_cast<std::uint8_t>(layout.planes);
    PutU16le(file, 66, static_cast<std::uint16_t>(bytesPerLine));
    PutU16le(file, 68, 1);

    Bytes all;
    for (int y = 0; y < layout.height; ++y) {
        // Each scan line holds its planes one after another, bytesPerLine bytes apart, and unused
        // bytes at the end of a plane stay zero.
        Bytes line(static_cast<std::size_t>(bytesPerLine * layout.planes), 0);
        for (int x = 0; x < layout.width; ++x) {
            const std::uint32_t v = layout.pixel(x, y);
            const auto ux = static_cast<std::size_t>(x);
            if (layout.bitsPerPlane == 8 && layout.planes == 1) {
                line[ux] = static_cast<std::uint8_t>(v);
            } else if (layout.bitsPerPlane == 8 && layout.planes == 3) {
                // The callback's value is read as 0xRRGGBB, and the planes are stored in the order
                // red, green, blue.
                line[ux] = static_cast<std::uint8_t>(v >> 16);
                line[static_cast<std::size_t>(bytesPerLine) + ux] = static_cast<std::uint8_t>(v >> 8);
                line[2 * static_cast<std::size_t>(bytesPerLine) + ux] = static_cast<std::uint8_t>(v);
            } else {
                for (int p = 0; p < layout.planes; ++p) {
                    // Bit p of the colour index goes to plane p, with the leftmost pixel in the
                    // highest bit of its byte. Index 5 thus sets planes 0 and 2.
                    if ((v >> p) & 1) {
                        line[static_cast<std::size_t>(p * bytesPerLine) + ux / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    }
                }
            }
        }
        // Encoding line by line ends every run at the line's edge. Collecting all lines first lets
        // a run continue into the next one, so a decoder must carry it over.
        if (layout.runsAcrossLines) {
            all.insert(all.end(), line.begin(), line.end());
        } else {
            RleEncode(line, file);
        }
    }
    if (layout.runsAcrossLines) RleEncode(all, file);
    if (layout.bitsPerPlane == 8 && layout.planes == 1) {
        // The 256-colour palette follows the pixels uncompressed: a marker byte and 768 colour
        // bytes, so the marker is 769 bytes before the end. Missing entries are filled so that
        // this distance stays fixed.
        file.push_back(0x0C);
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb c = i < layout.palette.size() ? layout.palette[i] : Rgb{};
            file.insert(file.end(), {c.r, c.g, c.b});
        }
    }
    return file;
}

}  // namespace fixtures

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "decoders.h"
#include "orientation.h"

namespace picture::detail {

namespace {

// libjpeg reports fatal errors by longjmp back into the phase function that set the jump.
// Everything alive across that jump is plain C data in this struct.
struct JpegSession {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int countedScan;          // the last scan whose blocks are in scanBlocks
    std::uint64_t scanBlocks;  // blocks of every scan so far, each costing one pass of the entropy decoder
    bool exifSeen;             // the first Exif block decides, as in browsers
    Orientation orientation;
    std::uint8_t app1[65535 - 2];  // the largest APP1 payload a two-byte length allows
};

// Real encoders write a handful of scans; thousands are a denial-of-service pattern.
constexpr int kMaxScans = 500;
// Fewer scans over a big image cost as much: 499 over 8000x8000 take 8 s from 180 KB. Encoders'
// progressions visit each block 5 to 10 times; this allows 24 visits per block of a budget-sized image.
constexpr std::uint64_t kMaxScanBlocks = 24 * static_cast<std::uint64_t>(kMaxPixels) / 64;

// Bounds libjpeg's whole-image coefficient buffers (progressive files), 8 bytes per budget pixel.
constexpr long kMaxJpegMemory = static_cast<long>(kMaxPixels) * 8;

constexpr int kFirstSegmentMarker = 0xC0;  // SOF0; RSTn, EOI and the others lie above

JpegSession* SessionOf(j_common_ptr cinfo) {
    return reinterpret_cast<JpegSession*>(cinfo);  // cinfo is the first member
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    JpegSession* session = SessionOf(cinfo);
    (*cinfo->err->format_message)(cinfo, session->message);
    std::longjmp(session->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

void JpegProgress(j_common_ptr common) {
    if (!common->is_decompressor) return;
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    JpegSession* session = SessionOf(common);
    if (cinfo->input_scan_number > kMaxScans) {
        std::snprintf(session->message, sizeof session->message, "more than %d scans", kMaxScans);
        std::longjmp(session->jump, 1);
    }
    // Called before each iMCU row is read, so a new scan is counted before any of it is decoded.
    if (cinfo->input_scan_number != session->countedScan) {
        session->countedScan = cinfo->input_scan_number;
        for (int i = 0; i < cinfo->comps_in_scan; ++i) {
            const jpeg_component_info* c = cinfo->cur_comp_info[i];
            session->scanBlocks += std::uint64_t{c->width_in_blocks} * c->height_in_blocks;
        }
        if (session->scanBlocks > kMaxScanBlocks) {
            std::snprintf(session->message, sizeof session->message,
                          "scan %d takes the decoder past %llu block visits", cinfo->input_scan_number,
                          static_cast<unsigned long long>(kMaxScanBlocks));
            std::longjmp(session->jump, 1);
        }
    }
}

// Reads marker bytes through libjpeg's source; false only for a suspending source, which this decoder never uses.
bool ReadMarkerBytes(j_decompress_ptr cinfo, std::uint8_t* out, std::size_t count) {
    jpeg_source_mgr* src = cinfo->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return false;
        const std::size_t take = std::min(count, src->bytes_in_buffer);
        std::memcpy(out, src->next_input_byte, take);
        src->next_input_byte += take;
        src->bytes_in_buffer -= take;
        out += take;
        count -= take;
    }
    return true;
}

// libjpeg's jpeg_save_markers keeps every APP1 whole, so a file of many would cost its own size again;
// here only the first Exif block is copied (into the session) and every other APP1 is skipped.
boolean ReadApp1(j_decompress_ptr cinfo) {
    JpegSession* s = SessionOf(reinterpret_cast<j_common_ptr>(cinfo));
    std::uint8_t length[2];
    if (!ReadMarkerBytes(cinfo, length, 2)) return FALSE;
    const std::size_t payload = std::max(2, (length[0] << 8) | length[1]) - 2;
    constexpr std::size_t kSignature = 6;
    std::size_t read = 0;
    if (!s->exifSeen && payload >= kSignature) {
        if (!ReadMarkerBytes(cinfo, s->app1, kSignature)) return FALSE;
        read = kSignature;
        if (IsExifBlock({s->app1, kSignature})) {
            s->exifSeen = true;
            if (!ReadMarkerBytes(cinfo, s->app1 + read, payload - read)) return FALSE;
            read = payload;
            s->orientation = ExifOrientation({s->app1, payload});
        }
    }
    if (payload > read) (*cinfo->src->skip_input_data)(cinfo, static_cast<long>(payload - read));
    return TRUE;
}

void PickScale(j_decompress_ptr cinfo, int minWidth, int minHeight, bool eitherSide) {
    cinfo->scale_denom = 8;
    cinfo->scale_num = 8;
    if (minWidth <= 0 && minHeight <= 0) return;
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo->scale_num = num;
        jpeg_calc_output_dimensions(cinfo);
        const bool wide = static_cast<long>(cinfo->output_width) >= minWidth;
        const bool tall = static_cast<long>(cinfo->output_height) >= minHeight;
        if (eitherSide ? wide || tall : wide && tall) return;
    }
}

// Phase 0: the decompressor itself; its only failure is running out of memory.
bool JpegCreate(JpegSession* s) {
    if (setjmp(s->jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.progress = &s->progress;
    s->cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    return true;
}

// Phase 1: header, colour conversion and scale; leaves output_width/height set.
bool JpegReadHeader(JpegSession* s, const std::uint8_t* data, std::size_t size, int minWidth, int minHeight,
                    bool eitherSide) {
    if (setjmp(s->jump)) return false;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_set_marker_processor(&s->cinfo, JPEG_APP0 + 1, ReadApp1);
    jpeg_read_header(&s->cinfo, TRUE);
    // A kilobyte of arithmetic-coded zeros can describe gigapixels, all decoded even at 1/8 scale;
    // browsers do not show such files either.
    if (s->cinfo.arith_code) {
        std::snprintf(s->message, sizeof s->message, "arithmetic coding is not supported");
        return false;
    }
    switch (s->cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            s->cinfo.out_color_space = JCS_EXT_RGBA;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            s->cinfo.out_color_space = JCS_CMYK;
            break;
        default:
            std::snprintf(s->message, sizeof s->message, "%d colour components are not supported",
                          s->cinfo.num_components);
            return false;
    }
    // The box's size is upright; the stored rows are its columns when the sides swap.
    const bool swapped = SwapsSides(s->orientation);
    PickScale(&s->cinfo, swapped ? minHeight : minWidth, swapped ? minWidth : minHeight, eitherSide);
    jpeg_calc_output_dimensions(&s->cinfo);
    return true;
}

// Output rows made from one iMCU row at the chosen scale.
int RowsPerImcuRow(const jpeg_decompress_struct& cinfo) {
#if JPEG_LIB_VERSION >= 70
    return cinfo.max_v_samp_factor * cinfo.min_DCT_v_scaled_size;
#else
    return cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
#endif
}

// Once the entropy data of a single-scan image runs into a marker (libjpeg inserts EOI at the end of
// the file), libjpeg decodes zeros; only a restart marker can bring data back.
bool RestOfScanIsEmpty(const jpeg_decompress_struct& cinfo) {
    const int marker = cinfo.unread_marker;
    if (marker == 0) return false;
    if (cinfo.restart_interval == 0) return true;
    const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
    return marker >= kFirstSegmentMarker && !restart;  // lower codes are skipped when the next restart is due
}

// Rows decoded before they are placed upright. When the sides swap, each run placed is one band long:
// 64 rows (256 bytes) turn a 24 MP picture in a quarter of its decode time, 16 rows took twice that.
constexpr int kBandRows = 64;

// Places the band once its last row is decoded; `next` is the first row after it.
void PlaceFullBand(const OrientedPlacement* placement, JSAMPARRAY band, JDIMENSION* bandStart, JDIMENSION next,
                   std::uint8_t* pixels) {
    if (band == nullptr || next - *bandStart < kBandRows) return;
    placement->placeRows(band, static_cast<int>(*bandStart), kBandRows, pixels);
    *bandStart = next;
}

// Phase 2: pixels into a buffer of output_width * output_height * 4 bytes, upright by `placement`
// (null: stored rows are already upright and are decoded straight into place).
bool JpegReadPixels(JpegSession* s, std::uint8_t* pixels, const OrientedPlacement* placement) {
    if (setjmp(s->jump)) return false;
    jpeg_decompress_struct& cinfo = s->cinfo;
    jpeg_start_decompress(&cinfo);
    const JDIMENSION height = cinfo.output_height;
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 4;
    JSAMPARRAY band = placement == nullptr ? nullptr
        : (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                     static_cast<JDIMENSION>(stride), kBandRows);
    JDIMENSION bandStart = 0;
    const bool singleScan = !jpeg_has_multiple_scans(&cinfo);
    // Rows from here on hold no data: a tiny file declaring 65500x65500 must not cost a full decode.
    JDIMENSION emptyFrom = height;
    while (cinfo.output_scanline < height && cinfo.output_scanline < emptyFrom) {
        JSAMPROW row = band != nullptr ? band[cinfo.output_scanline - bandStart] : pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (singleScan && emptyFrom == height && RestOfScanIsEmpty(cinfo)) {
            // The rows already decoded (and the context rows below them) may still hold real data.
            const JDIMENSION keep = 2 * static_cast<JDIMENSION>(RowsPerImcuRow(cinfo));
            emptyFrom = cinfo.output_scanline + std::min(keep, height - cinfo.output_scanline);
        }
        PlaceFullBand(placement, band, &bandStart, cinfo.output_scanline, pixels);
    }
    // What libjpeg makes of all-zero coefficients: mid grey (in CMYK, before the inversion below).
    const std::uint8_t filler[4] = {128, 128, 128, static_cast<std::uint8_t>(cinfo.out_color_space == JCS_CMYK ? 128 : 255)};
    for (JDIMENSION y = cinfo.output_scanline; y < height; ++y) {
        std::uint8_t* row = band != nullptr ? band[y - bandStart] : pixels + stride * y;
        for (std::uint8_t* p = row; p != row + stride; p += 4) std::memcpy(p, filler, 4);
        PlaceFullBand(placement, band, &bandStart, y + 1, pixels);
    }
    if (band != nullptr && height > bandStart) {
        placement->placeRows(band, static_cast<int>(bandStart), static_cast<int>(height - bandStart), pixels);
    }
    // jpeg_finish_decompress is skipped on purpose: trailing junk must not cost a complete image.
    return true;
}

// Adobe writes CMYK inverted, and so do the encoders browsers agree with.
void InvertedCmykToRgba(std::uint8_t* p, std::size_t pixelCount) {
    for (std::size_t i = 0; i < pixelCount; ++i, p += 4) {
        const unsigned k = p[3];
        p[0] = static_cast<std::uint8_t>(p[0] * k / 255);
        p[1] = static_cast<std::uint8_t>(p[1] * k / 255);
        p[2] = static_cast<std::uint8_t>(p[2] * k / 255);
        p[3] = 255;
    }
}

struct SessionGuard {
    JpegSession* session;
    ~SessionGuard() { jpeg_destroy_decompress(&session->cinfo); }
};

}  // namespace

DecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes, DecodeHint hint) {
    JpegSession session;
    std::memset(&session, 0, sizeof session);
    session.orientation = Orientation::Normal;
    session.cinfo.err = jpeg_std_error(&session.err);
    session.err.error_exit = JpegErrorExit;
    session.err.output_message = JpegOutputMessage;
    session.progress.progress_monitor = JpegProgress;
    const bool created = JpegCreate(&session);
    SessionGuard guard{&session};  // destroying a half-created decompressor is safe
    if (!created) return Failure(std::string("jpeg: ") + session.message);

    if (!JpegReadHeader(&session, bytes.data(), bytes.size(), hint.minWidth, hint.minHeight, hint.eitherSide)) {
        return Failure(std::string("jpeg: ") + session.message);
    }
    const int storedWidth = static_cast<int>(session.cinfo.output_width);
    const int storedHeight = static_cast<int>(session.cinfo.output_height);
    if (std::string problem = SizeProblem(storedWidth, storedHeight); !problem.empty()) {
        return Failure("jpeg: decoded " + problem);
    }
    const Orientation orientation = session.orientation;
    const OrientedPlacement placement(orientation, storedWidth, storedHeight);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(storedWidth) * static_cast<std::size_t>(storedHeight) * 4);
    if (!JpegReadPixels(&session, rgba.data(), orientation == Orientation::Normal ? nullptr : &placement)) {
        return Failure(std::string("jpeg: ") + session.message);
    }
    if (session.cinfo.out_color_space == JCS_CMYK) {
        InvertedCmykToRgba(rgba.data(), rgba.size() / 4);
    }

    DecodeResult result = StillPicture(Format::Jpeg, placement.uprightWidth(), placement.uprightHeight(), false, std::move(rgba));
    const int naturalWidth = static_cast<int>(session.cinfo.image_width);
    const int naturalHeight = static_cast<int>(session.cinfo.image_height);
    result.picture->naturalWidth = SwapsSides(orientation) ? naturalHeight : naturalWidth;
    result.picture->naturalHeight = SwapsSides(orientation) ? naturalWidth : naturalHeight;
    return result;
}

}  // namespace picture::detail

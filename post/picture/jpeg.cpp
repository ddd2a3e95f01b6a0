#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "decoders.h"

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
};

// Real encoders write a handful of scans; thousands are a denial-of-service pattern.
constexpr int kMaxScans = 500;

// Bounds libjpeg's whole-image coefficient buffers (progressive files), 8 bytes per budget pixel.
constexpr long kMaxJpegMemory = static_cast<long>(kMaxPixels) * 8;

JpegSession* SessionOf(j_common_ptr cinfo) {
    return reinterpret_cast<JpegSession*>(cinfo);  // cinfo is the first member
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    JpegSession* session = SessionOf(cinfo);
    (*cinfo->err->format_message)(cinfo, session->message);
    std::longjmp(session->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        JpegSession* session = SessionOf(cinfo);
        std::snprintf(session->message, sizeof session->message, "more than %d scans", kMaxScans);
        std::longjmp(session->jump, 1);
    }
}

void PickScale(j_decompress_ptr cinfo, int minWidth, int minHeight) {
    cinfo->scale_denom = 8;
    cinfo->scale_num = 8;
    if (minWidth <= 0 && minHeight <= 0) return;
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo->scale_num = num;
        jpeg_calc_output_dimensions(cinfo);
        if (static_cast<long>(cinfo->output_width) >= minWidth &&
            static_cast<long>(cinfo->output_height) >= minHeight) {
            return;
        }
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
bool JpegReadHeader(JpegSession* s, const std::uint8_t* data, std::size_t size, int minWidth, int minHeight) {
    if (setjmp(s->jump)) return false;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s->cinfo, TRUE);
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
    PickScale(&s->cinfo, minWidth, minHeight);
    jpeg_calc_output_dimensions(&s->cinfo);
    return true;
}

// Phase 2: pixels into a buffer of output_width * output_height * 4 bytes.
bool JpegReadPixels(JpegSession* s, std::uint8_t* pixels) {
    if (setjmp(s->jump)) return false;
    jpeg_start_decompress(&s->cinfo);
    const std::size_t stride = static_cast<std::size_t>(s->cinfo.output_width) * 4;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        JSAMPROW row = pixels + stride * s->cinfo.output_scanline;
        jpeg_read_scanlines(&s->cinfo, &row, 1);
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
    session.cinfo.err = jpeg_std_error(&session.err);
    session.err.error_exit = JpegErrorExit;
    session.err.output_message = JpegOutputMessage;
    session.progress.progress_monitor = JpegProgress;
    const bool created = JpegCreate(&session);
    SessionGuard guard{&session};  // destroying a half-created decompressor is safe
    if (!created) return Failure(std::string("jpeg: ") + session.message);

    if (!JpegReadHeader(&session, bytes.data(), bytes.size(), hint.minWidth, hint.minHeight)) {
        return Failure(std::string("jpeg: ") + session.message);
    }
    const int width = static_cast<int>(session.cinfo.output_width);
    const int height = static_cast<int>(session.cinfo.output_height);
    if (std::string problem = SizeProblem(width, height); !problem.empty()) {
        return Failure("jpeg: decoded " + problem);
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (!JpegReadPixels(&session, rgba.data())) return Failure(std::string("jpeg: ") + session.message);
    if (session.cinfo.out_color_space == JCS_CMYK) {
        InvertedCmykToRgba(rgba.data(), rgba.size() / 4);
    }

    DecodeResult result = StillPicture(Format::Jpeg, width, height, false, std::move(rgba));
    result.picture->naturalWidth = static_cast<int>(session.cinfo.image_width);
    result.picture->naturalHeight = static_cast<int>(session.cinfo.image_height);
    return result;
}

}  // namespace picture::detail

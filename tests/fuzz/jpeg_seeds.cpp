// Writes small JPEG seeds for the fuzzers into the directory given as the only argument.
// libjpeg itself encodes them, so every variant the decoder meets in the wild starts out valid.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// One file to encode. The defaults give a plain baseline picture, so a table row names just what
// makes it different; designated initializers must follow the order of the fields here.
struct Seed {
    const char* name;
    int width, height;
    int components;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive = false;
    bool ycck = false;
    bool fullChroma = false;
    bool arithmetic = false;
    bool optimize = false;
    // Counted in rows of MCUs. When it is above zero libjpeg works out the interval from it and
    // overrides restartBlocks.
    int restartRows = 0;
    // Counted in MCUs: the grey 40x8 seed has five blocks, so an interval of 3 puts one restart
    // marker after the third.
    int restartBlocks = 0;
    int quality = 75;
    bool markers = false;       // JFIF, Exif, Adobe-style APP and a comment
    bool successive = false;    // a hand-written scan script with successive approximation
};

// A smooth pattern with an edge, so several coefficients are non-zero.
std::vector<JSAMPLE> Samples(const Seed& s) {
    // Rows are packed without padding, components interleaved; Write steps through them with the
    // same stride of width times components.
    std::vector<JSAMPLE> out;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < s.components; ++c) {
                const int edge = (x > s.width / 2) ? 90 : 0;
                // The mask wraps large sums, which adds more edges: at width 24, x = 23, y = 15, c
                // = 2 give 161 + 195 + 100 + 90 = 546, stored as 34.
                out.push_back(static_cast<JSAMPLE>((x * 7 + y * 13 + c * 50 + edge) & 0xFF));
            }
        }
    }
    return out;
}

// DC first, then spectral bands with two bit planes for every component separately.
void SuccessiveScript(j_compress_ptr cinfo, std::vector<jpeg_scan_info>& scans) {
    // Valid only after jpeg_set_defaults has filled in the component count. Three components make
    // 1 + 3 * 4 + 1 = 14 scans.
    const int n = cinfo->num_components;
    jpeg_scan_info dc{};
    dc.comps_in_scan = n;
    for (int c = 0; c < n; ++c) dc.component_index[c] = c;
    // Al = 1 holds back the lowest DC bit: 37 goes out as 18, and the last scan supplies the
    // remaining 1.
    dc.Ss = 0, dc.Se = 0, dc.Ah = 0, dc.Al = 1;
    scans.push_back(dc);
    for (int c = 0; c < n; ++c) {
        // Progressive JPEG allows AC coefficients of just one component per scan. Both bands start
        // without their two low bits, then each refinement adds one: 13 is sent as 3, then bit 0,
        // then bit 1. Each Ah must equal the Al of the scan before it for those coefficients.
        scans.push_back(jpeg_scan_info{1, {c}, 1, 5, 0, 2});
        scans.push_back(jpeg_scan_info{1, {c}, 6, 63, 0, 2});
        scans.push_back(jpeg_scan_info{1, {c}, 1, 63, 2, 1});
        scans.push_back(jpeg_scan_info{1, {c}, 1, 63, 1, 0});
    }
    dc.Ah = 1, dc.Al = 0;
    scans.push_back(dc);
    // Taken after the last push_back, since growth would move the array. libjpeg keeps the
    // pointer, so the caller's vector must stay alive and unchanged until compression has
    // finished.
    cinfo->scan_info = scans.data();
    cinfo->num_scans = static_cast<int>(scans.size());
}

bool Write(const std::string& dir, const Seed& s) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Set before jpeg_create_compress, which already reports through it. The standard handler
    // prints and exits the process, so an encoding error does not come back as false.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates and enlarges it itself; buffer and size hold their
    // final values only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
    // Picks the file's colour space and sampling from in_color_space, so the input fields come
    // first and every override follows.
    jpeg_set_defaults(&cinfo);
    // Rewrites the component table, so it has to precede the sampling change below.
    if (s.ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    // The defaults halve chroma in both directions. With factors of 1 an MCU covers 8x8 pixels, so
    // the 13x7 seed takes two, both partly filled.
    if (s.fullChroma) {
        for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    std::vector<jpeg_scan_info> scans;
    if (s.progressive) jpeg_simple_progression(&cinfo);
    if (s.successive) SuccessiveScript(&cinfo, scans);
    cinfo.arith_code = s.arithmetic ? TRUE : FALSE;
    cinfo.optimize_coding = s.optimize ? TRUE : FALSE;
    cinfo.restart_in_rows = s.restartRows;
    cinfo.restart_interval = static_cast<unsigned>(s.restartBlocks);
    jpeg_start_compress(&cinfo, TRUE);
    if (s.markers) {
        static const char kExif[] = "Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0";
        // Extra markers are accepted only between jpeg_start_compress and the first scanline.
        // sizeof counts the zeros inside the literal, where strlen would stop; the 1 taken off is
        // its terminator.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(kExif), sizeof kExif - 1);
        static const char kComment[] = "varo seed";
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(kComment), sizeof kComment - 1);
    }
    std::vector<JSAMPLE> samples = Samples(s);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = samples.data() + static_cast<std::size_t>(cinfo.next_scanline) * s.width * s.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    const std::string path = dir + "/" + s.name + ".jpg";
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(buffer, 1, size, f) == size;
    if (f != nullptr) std::fclose(f);
    // libjpeg allocated the buffer with malloc, hence free, on the failure path too.
    std::free(buffer);
    if (!ok) std::fprintf(stderr, "jpeg_seeds: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    // Each name becomes a file name, so it must be unique or a later seed overwrites an earlier
    // one.
    const Seed seeds[] = {
        {.name = "baseline-420", .width = 24, .height = 16, .components = 3},
        {.name = "baseline-444-odd", .width = 13, .height = 7, .components = 3, .fullChroma = true},
        {.name = "baseline-1x1", .width = 1, .height = 1, .components = 3},
        {.name = "baseline-markers", .width = 16, .height = 16, .components = 3, .markers = true},
        {.name = "baseline-optimized", .width = 20, .height = 12, .components = 3, .optimize = true},
        {.name = "restart-rows", .width = 32, .height = 32, .components = 3, .restartRows = 1},
        {.name = "restart-blocks", .width = 40, .height = 8, .components = 1, .restartBlocks = 3},
        {.name = "progressive", .width = 24, .height = 24, .components = 3, .progressive = true},
        {.name = "progressive-grey", .width = 17, .height = 9, .components = 1, .progressive = true},
        {.name = "progressive-successive", .width = 16, .height = 16, .components = 3, .successive = true},
        {.name = "progressive-restart", .width = 24, .height = 16, .components = 3, .progressive = true, .restartBlocks = 2},
        {.name = "grey", .width = 9, .height = 9, .components = 1},
        {.name = "cmyk", .width = 8, .height = 8, .components = 4},
        {.name = "ycck", .width = 16, .height = 8, .components = 4, .ycck = true},
        {.name = "cmyk-progressive", .width = 8, .height = 16, .components = 4, .progressive = true},
        {.name = "arithmetic", .width = 16, .height = 16, .components = 3, .arithmetic = true},
        {.name = "arithmetic-progressive", .width = 16, .height = 8, .components = 3, .progressive = true, .arithmetic = true},
        {.name = "quality-100", .width = 8, .height = 8, .components = 3, .quality = 100},
    };
    bool ok = true;
    // Write stands on the left of && so that the remaining seeds are still written after one
    // fails.
    for (const Seed& s : seeds) ok = Write(argv[1], s) && ok;
    return ok ? 0 : 1;
}

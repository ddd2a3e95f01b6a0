/*
 * Decodes a GIF held in memory into full-screen RGBA frames with giflib, which pulls its bytes
 * through GifRead. DecodeGif walks the records in stream order: a graphics control extension sets
 * delay, transparent colour and disposal for the next image, and each image is drawn over what the
 * previous frame's disposal leaves. The last finished frame, its rectangle and a saved screen
 * carry that state onwards. A stream error ends the walk but keeps the frames finished before it,
 * while going over a size or count limit fails the whole picture.
 */
#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "decoders.h"

namespace picture::detail {

namespace {

// Each frame costs a few hundred bytes of bookkeeping here and in giflib even when it is tiny.
constexpr std::size_t kMaxGifFrames = 10000;
// Browsers show frames asking for less than 20 ms (including 0) for 100 ms instead.
constexpr int kMinDelayMs = 20;
constexpr int kDefaultDelayMs = 100;

// giflib holds only a pointer to this, so it has to outlive the open file. pos never passes size,
// as GifRead advances it by what it copied.
struct GifReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Near the end it returns fewer bytes than asked for, which giflib takes as a read error; a
// negative length copies nothing.
int GifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<GifReader*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(length, 0)), reader->size - reader->pos);
    std::memcpy(out, reader->data + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

struct GifGuard {
    GifFileType* gif;
    ~GifGuard() {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::string GifMessage(int error) {
    const char* message = GifErrorString(error);
    // GifErrorString gives null for a code it does not know, and a string cannot be built from
    // null.
    return message ? message : "error " + std::to_string(error);
}

// Remembers where a frame was drawn so that the next one can clear that area for background
// disposal; the drawing loop clips for itself.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // clipped to the screen, right/bottom exclusive
};

// Row of the frame that the n-th line in the stream belongs to.
std::vector<int> LineOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    // Four passes over the rows: a height of 10 gives 0 8, then 4, then 2 6, then 1 3 5 7 9.
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
    }
    return order;
}

int DelayMs(const GraphicsControlBlock& control) {
    // DelayTime is in hundredths of a second: 1 becomes 10 ms and is replaced by 100, while 2
    // becomes 20 and stays.
    const int delay = control.DelayTime * 10;
    return delay < kMinDelayMs ? kDefaultDelayMs : delay;
}

// What applies to an image with no control before it. NO_TRANSPARENT_COLOR equals no pixel index,
// so every pixel with a colour is drawn.
GraphicsControlBlock NoControl() {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    return control;
}

}  // namespace

// Frames are composited onto a transparent screen; "background" disposal clears to transparent, as browsers do.
DecodeResult DecodeGif(std::span<const std::uint8_t> bytes) {
    GifReader reader{bytes.data(), bytes.size(), 0};
    int openError = 0;
    GifFileType* gif = DGifOpen(&reader, GifRead, &openError);
    if (gif == nullptr) return Failure("gif: " + GifMessage(openError));
    // Declared after the reader and so destroyed before it, on every return below.
    GifGuard guard{gif};

    const int screenWidth = gif->SWidth;
    const int screenHeight = gif->SHeight;
    // Also keeps screenPixels above zero, which the budget check in the loop divides by.
    if (std::string problem = SizeProblem(screenWidth, screenHeight); !problem.empty()) {
        return Failure("gif: screen " + problem);
    }
    const std::size_t screenPixels = static_cast<std::size_t>(screenWidth) * static_cast<std::size_t>(screenHeight);

    std::vector<Frame> frames;
    GraphicsControlBlock control = NoControl();
    int previousDisposal = DISPOSAL_UNSPECIFIED;
    Rect previousRect;
    std::vector<std::uint8_t> restore;  // the screen before the previous frame, when it asked for it back
    std::string stop;                   // why reading ended before the trailer
    std::int64_t framePixels = 0;       // the frames' own sizes, summed

    while (stop.empty()) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            stop = GifMessage(gif->Error);
            break;
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                stop = GifMessage(gif->Error);
                break;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR) {
                // A malformed control counts as none instead of ending the file.
                control = NoControl();
            }
            // All sub-blocks have to be read before the next record can be; the break leaves only
            // this inner loop, and the text in stop ends the outer one.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    stop = GifMessage(gif->Error);
                    break;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            stop = GifMessage(gif->Error);
            break;
        }
        // giflib also keeps every descriptor (and colour map) in an array it grows by one per frame, which is
        // quadratic over 10,000 frames where realloc copies; nothing reads it, so it is emptied each time.
        GifFreeSavedImages(gif);
        gif->ImageCount = 0;
        const GifImageDesc desc = gif->Image;
        // The frame's own colour map goes before the one shared by the file; giflib owns both.
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (colours == nullptr) {
            stop = "frame " + std::to_string(frames.size()) + " has no colour map";
            break;
        }
        if (frames.size() >= kMaxGifFrames) {
            return Failure("gif: more than " + std::to_string(kMaxGifFrames) + " frames");
        }
        const bool empty = desc.Width <= 0 || desc.Height <= 0;
        if (!empty) {
            if (std::string problem = SizeProblem(desc.Width, desc.Height); !problem.empty()) {
                return Failure("gif: frame " + std::to_string(frames.size()) + " " + problem);
            }
        }
        const bool keepsRestore = control.DisposalMode == DISPOSE_PREVIOUS;
        // Counts screens held at once: with 3 frames done and a control that wants the screen
        // back, 3 + 1 + 1 = 5. The budget is divided rather than this count multiplied, so nothing
        // can overflow.
        const std::size_t buffers = frames.size() + 1 + (keepsRestore ? 1 : 0);
        if (buffers > static_cast<std::size_t>(kMaxPixels) / screenPixels) {
            return Failure("gif: " + std::to_string(frames.size() + 1) + " frames of " + std::to_string(screenWidth) +
                           "x" + std::to_string(screenHeight) + " exceed the budget of " +
                           std::to_string(kMaxPixels) + " pixels");
        }
        // Every pixel of a frame is decoded, also off the screen: 20 frames of 8000x8000 over a 1x1 screen
        // are 860 KB of LZW and seconds of work. Frames within the screen are bounded by the check above.
        if (!empty) framePixels += std::int64_t{desc.Width} * desc.Height;
        if (framePixels > kMaxPixels) {
            return Failure("gif: frames 0 to " + std::to_string(frames.size()) + " hold more than the budget of " +
                           std::to_string(kMaxPixels) + " pixels");
        }

        std::vector<std::uint8_t> canvas;
        if (frames.empty()) {
            canvas.assign(screenPixels * 4, 0);
        } else if (previousDisposal == DISPOSE_PREVIOUS) {
            // Filled while the previous frame was handled, because the same control set both; it
            // serves one frame only and can be moved out.
            canvas = std::move(restore);
        } else {
            canvas = frames.back().rgba;
            if (previousDisposal == DISPOSE_BACKGROUND) {
                for (int y = previousRect.top; y < previousRect.bottom; ++y) {
                    std::uint8_t* row = canvas.data() + (static_cast<std::size_t>(y) * screenWidth + previousRect.left) * 4;
                    std::fill(row, row + static_cast<std::size_t>(previousRect.right - previousRect.left) * 4, 0);
                }
            }
        }
        // Has to come after the previous frame's disposal and before drawing: this is the screen
        // the next frame returns to.
        if (keepsRestore) restore = canvas;

        Rect rect;
        // On a screen 100 wide, Left 90 and Width 20 give 90 to 100; Left 120 gives 100 to 100, so
        // clearing it later touches nothing.
        rect.left = std::min(desc.Left, screenWidth);
        rect.top = std::min(desc.Top, screenHeight);
        rect.right = std::min(desc.Left + std::max(desc.Width, 0), screenWidth);
        rect.bottom = std::min(desc.Top + std::max(desc.Height, 0), screenHeight);

        bool complete = true;
        // An empty image still becomes a frame: it shows the canvas as it stands for its own
        // delay.
        if (empty) {
            // No lines to read, but the (empty) image data still has to be skipped.
            int codeSize = 0;
            GifByteType* block = nullptr;
            complete = DGifGetCode(gif, &codeSize, &block) != GIF_ERROR;
            while (complete && block != nullptr) complete = DGifGetCodeNext(gif, &block) != GIF_ERROR;
            if (!complete) stop = GifMessage(gif->Error);
        } else {
            // As wide as the image, not the screen, because giflib decodes the hidden part too.
            std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
            const std::vector<int> order = LineOrder(desc.Height, desc.Interlace);
            for (int n = 0; n < desc.Height; ++n) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                    complete = false;
                    stop = GifMessage(gif->Error);
                    break;
                }
                const int y = desc.Top + order[static_cast<std::size_t>(n)];
                // The loop goes on because later lines must still be read from the stream, and in
                // an interlaced image they may lie higher up, on the screen.
                if (y >= screenHeight) continue;
                std::uint8_t* out = canvas.data() + static_cast<std::size_t>(y) * screenWidth * 4;
                for (int x = 0; x < desc.Width; ++x) {
                    const int sx = desc.Left + x;
                    if (sx >= screenWidth) break;
                    const int index = line[static_cast<std::size_t>(x)];
                    // Both cases leave the pixel as the earlier frames made it: the transparent
                    // index, and an index the colour map has no entry for.
                    if (index == control.TransparentColor || index >= colours->ColorCount) continue;
                    const GifColorType& c = colours->Colors[index];
                    std::uint8_t* p = out + static_cast<std::size_t>(sx) * 4;
                    p[0] = c.Red;
                    p[1] = c.Green;
                    p[2] = c.Blue;
                    p[3] = 255;
                }
            }
        }
        // A frame cut short is dropped with its canvas; the frames before it stay.
        if (!complete) break;

        frames.push_back(Frame{std::move(canvas), DelayMs(control)});
        previousDisposal = control.DisposalMode;
        previousRect = rect;
        // A control holds for one image only; the reset comes last because the delay and the
        // disposal are taken from it just above.
        control = NoControl();
    }

    // The text in stop is reported only when no frame was finished; otherwise the picture counts
    // as decoded.
    if (frames.empty()) return Failure("gif: " + (stop.empty() ? std::string("no frames") : stop));
    Picture picture;
    picture.format = Format::Gif;
    picture.width = picture.naturalWidth = screenWidth;
    picture.height = picture.naturalHeight = screenHeight;
    // Set without looking at the pixels, since places no frame has drawn on stay transparent.
    picture.hasAlpha = true;
    picture.frames = std::move(frames);
    DecodeResult result;
    result.picture = std::move(picture);
    return result;
}

}  // namespace picture::detail

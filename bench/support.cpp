/*
 * Draws synthetic photographs row by row, compresses them with libjpeg and keeps them on disk for
 * later runs, beside small helpers for flags and resident memory. A request goes from the size
 * table to a file path and reaches the drawing code only when that file is missing or empty.
 * Pixels depend on position and image size alone, so redrawing gives the same picture.
 */
#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace bench {
namespace {

struct Size {
    int megapixels, width, height;
};

// 4:3 like most camera sensors; each within half a percent of its nominal megapixels.
constexpr Size kSizes[] = {{1, 1152, 864}, {12, 4000, 3000}, {24, 5664, 4248}, {50, 8160, 6120}};

std::uint32_t Hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

std::uint8_t Clamp(int v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Sky-to-ground gradients, a sun disc, window-like blocks with sharp edges and fine sensor grain.
void DrawRow(int y, int width, int height, const std::vector<int>& column, std::uint8_t* rgb)
{
    const double v = static_cast<double>(y) / height;
    const int sky = static_cast<int>(200 - 150 * v);
    const int wave = static_cast<int>(30 * std::sin(v * 9.0));
    const int cx = width * 2 / 3, cy = height / 4, r = height / 8;
    for (int x = 0; x < width; ++x, rgb += 3) {
        const std::uint32_t n = Hash(static_cast<std::uint32_t>(y) * 0x9E3779B1U + static_cast<std::uint32_t>(x));
        const int grain = static_cast<int>(n & 15) - 8;
        int red = sky / 2 + column[x] + grain, green = sky - wave + grain, blue = 255 - sky / 3 + wave + grain;
        const int dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy < r * r) {
            red = 250 + grain / 2, green = 230 + grain, blue = 120 + grain;
        } else if (v > 0.55 && ((x / (width / 23)) + (y / (height / 17))) % 3 == 0) {
            // Blocks measure width / 23 by height / 17 pixels, 50 by 50 at 1152x864, and are
            // filled where column and row numbers add up to a multiple of three. The image must be
            // at least 23 pixels wide and 17 high, or these divisors become zero.
            const int shade = static_cast<int>((n >> 8) & 7);
            red = 40 + shade, green = 35 + column[x] / 4 + shade, blue = 30 + shade;
        }
        rgb[0] = Clamp(red);
        rgb[1] = Clamp(green);
        rgb[2] = Clamp(blue);
    }
}

// APP1 with a big-endian TIFF whose IFD0 holds only Orientation, as the first segment after SOI.
void WriteOrientation(jpeg_compress_struct* cinfo, int orientation)
{
    const JOCTET exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                           0, static_cast<JOCTET>(orientation), 0, 0, 0, 0, 0, 0};
    // libjpeg writes the segment length itself, so the array holds only the payload. The call
    // belongs after jpeg_start_compress and before the first scanline.
    jpeg_write_marker(cinfo, JPEG_APP0 + 1, exif, sizeof exif);
}

void WriteJpeg(const QString& path, int width, int height, int orientation)
{
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + path.toStdString());
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Installed before jpeg_create_compress, which may already report errors; the standard handler
    // prints the message and exits the process instead of returning.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Picks defaults from in_color_space, so that must be set first, and resets the quality and
    // JFIF settings, so those must follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Exif files carry no JFIF header.
    cinfo.write_JFIF_header = orientation == 1 ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation != 1)
        WriteOrientation(&cinfo, orientation);
    // This part of the colour depends on x alone, so its sines are worked out once per column
    // instead of once per pixel.
    std::vector<int> column(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        column[static_cast<std::size_t>(x)] = static_cast<int>(60 * std::sin(x * 6.0 / width) * std::cos(x * 2.0 / width));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        DrawRow(y, width, height, column, row.data());
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

QString FixtureDir()
{
    const QString dir = qEnvironmentVariable("VARO_BENCH_FIXTURES", QStringLiteral(VARO_BENCH_FIXTURE_DIR));
    QDir().mkpath(dir);
    return dir;
}

JpegFixture TaggedJpeg(int megapixels, int orientation)
{
    for (const Size& s : kSizes) {
        if (s.megapixels != megapixels)
            continue;
        const QString tag = orientation == 1 ? QString() : QStringLiteral("-o%1").arg(orientation);
        // Files are reused by name: 1152x864 becomes photo-1152x864-v1.jpg, or
        // photo-1152x864-o6-v1.jpg for orientation 6. Changed drawing code does not reach files
        // already present unless the name changes too.
        const QString path = QStringLiteral("%1/photo-%2x%3%4-v1.jpg").arg(FixtureDir()).arg(s.width).arg(s.height).arg(tag);
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
            // Written beside and renamed, so a concurrent run never reads half a file.
            const QString partial = path + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
            WriteJpeg(partial, s.width, s.height, orientation);
            // QFile::rename does not replace an existing file, so an empty leftover has to go
            // first.
            QFile::remove(path);
            QFile::rename(partial, path);
        }
        return {path, s.width, s.height, s.megapixels, orientation};
    }
    throw std::invalid_argument("no fixture of " + std::to_string(megapixels) + " megapixels (1, 12, 24, 50)");
}

}  // namespace

JpegFixture PhotoJpeg(int megapixels)
{
    return TaggedJpeg(megapixels, 1);
}

JpegFixture PortraitPhoneJpeg(int megapixels)
{
    return TaggedJpeg(megapixels, 6);
}

// Moves the arguments it keeps down over those it takes: prog --sizes=1,12 -v becomes prog -v with
// argc 2. The last occurrence wins, and an argument without = right after the name stays. Run it
// before the benchmark library rejects unrecognized arguments.
QString TakeFlag(int& argc, char** argv, const char* name, const QString& fallback)
{
    const std::size_t length = std::strlen(name);
    QString value = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            value = QString::fromLocal8Bit(argv[i] + length + 1);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return value;
}

benchmark::internal::Benchmark* Wall(benchmark::internal::Benchmark* b)
{
    return b->UseRealTime()->Unit(benchmark::kMillisecond);
}

std::vector<int> ParseSizes(const QString& list)
{
    std::vector<int> sizes;
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts))
        sizes.push_back(part.trimmed().toInt());
    return sizes;
}

long ResidentKb()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    // atol skips the blanks after the six-character prefix and stops at the unit; without such a
    // line the result stays -1.
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(status);
    return kb;
}

QStringList DistinctCopies(const QString& folder, const JpegFixture& photo, int count)
{
    QFile in(photo.path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("photo-%1.jpg").arg(i));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        const char comment[] = {'\xFF', '\xFE', 0, 3, char('0' + i % 10)};
        // The two-byte start-of-image marker must stay first, so the comment segment goes right
        // behind it; the segment's length of 3 counts its own two bytes and the one digit.
        out.write(bytes.constData(), 2);
        out.write(comment, sizeof comment);
        out.write(bytes.constData() + 2, bytes.size() - 2);
        files << path;
    }
    return files;
}

}  // namespace bench

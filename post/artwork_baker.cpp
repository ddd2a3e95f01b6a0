// Run by the build: writes the C++ source of the built-in artwork as the window first shows it (baked_artwork.h),
// made by the window's own decoder and scaler, so the window starts without decoding anything.
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assets.h"
#include "control_table.h"
#include "picture_box.h"

namespace {

// Bytes as 64-bit words in this machine's byte order, which is the one the program runs with: compact source that
// compiles quickly, and no string longer than compilers must accept.
void PutBytes(std::ostream& out, const std::string& name, const std::uint8_t* data, std::size_t size)
{
    out << "alignas(16) const std::uint64_t " << name << "[] = {";
    // The i == 0 case writes one zero word for empty data, since C++ has no zero-length arrays.
    for (std::size_t i = 0; i < size || i == 0; i += 8) {
        std::uint64_t word = 0;
        // A last group shorter than eight bytes leaves the rest of the word zero: 20 bytes become
        // three words, the third holding four bytes.
        std::memcpy(&word, data + i, std::min<std::size_t>(8, size - i));
        // Starts a new line every 64 bytes, or eight words. The stream stays in hex until told
        // otherwise, hence the return to dec.
        out << (i % 64 == 0 ? "\n    " : " ") << "0x" << std::hex << word << std::dec << "u,";
    }
    out << "\n};\n";
}

// Writes the pixels to out as an array and returns the initializer that points at it, its fields
// in BakedImage's order. The size includes any row padding, which is why bytesPerLine is recorded
// as well.
std::string Image(std::ostream& out, const std::string& name, const QImage& image)
{
    PutBytes(out, name, image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
    std::ostringstream fields;
    fields << "{" << image.width() << ", " << image.height() << ", " << image.bytesPerLine() << ", "
           << static_cast<int>(image.format()) << ", reinterpret_cast<const std::uint8_t*>(" << name << ")}";
    return fields.str();
}

std::string Name(const char* prefix, int n)
{
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

// Returns the exit status, so main can report and leave in one statement.
int Fail(const std::string& message, const char* row = nullptr)
{
    std::fprintf(stderr, "artwork_baker: %s%s%s\n", row ? row : "", row ? ": " : "", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Fail("usage: artwork_baker OUTPUT.cpp");
    std::ostringstream data, table, icons;
    int n = 0;
    for (const post::ControlRow& row : post::ControlTable()) {
        if (row.kind != post::Kind::PictureBox || row.picture == post::Asset::None)
            continue;
        const std::string name = QString(row.name).toStdString();
        const post::PreparedPicture prepared =
            post::PreparePicture(post::AssetBytes(row.picture), row.pictureLook, row.place.size());
        if (!prepared.decoded)
            return Fail(prepared.decoded.reason, name.c_str());
        const picture::Picture& p = *prepared.decoded.picture;
        if (p.frames.size() != 1 || prepared.frames.size() > 1)
            return Fail("only still pictures are baked", name.c_str());
        const std::string id = Name("k", n++);
        PutBytes(data, id + "Rgba", p.frames[0].rgba.data(), p.frames[0].rgba.size());
        const std::string frame = prepared.frames.empty() ? "{}" : Image(data, id + "Frame", prepared.frames[0]);
        table << "    {u\"" << name << "\", Asset(" << static_cast<int>(row.picture) << "), " << row.place.width() << ", "
              << row.place.height() << ", " << static_cast<int>(p.format) << ", " << p.width << ", " << p.height << ", "
              << p.naturalWidth << ", " << p.naturalHeight << ", " << (p.hasAlpha ? "true" : "false") << ", "
              << p.frames[0].delayMs << ", reinterpret_cast<const std::uint8_t*>(" << id << "Rgba), "
              << (prepared.frames.empty() ? "false" : "true") << ", " << frame << "},\n";
    }
    const std::vector<QImage> icon = post::ProgramIconImages();
    if (icon.size() != 2)
        return Fail("the program icon's images did not decode");
    for (std::size_t i = 0; i < icon.size(); ++i)
        icons << "    " << Image(data, Name("kIcon", static_cast<int>(i)), icon[i]) << ",\n";

    const std::string path = argv[1], partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << "// Made by artwork_baker when the program is built; not to be edited.\n"
               "#include \"baked_artwork.h\"\n\nnamespace post {\nnamespace {\n\n"
            << data.str() << "\nconst BakedPicture kPictures[] = {\n"
            << table.str() << "};\n\nconst BakedImage kIcons[] = {\n"
            << icons.str()
            << "};\n\n}  // namespace\n\n"
               "std::span<const BakedPicture> BakedPictures()\n{\n    return kPictures;\n}\n\n"
               "std::span<const BakedImage> BakedIcons()\n{\n    return kIcons;\n}\n\n}  // namespace post\n";
        if (!out.flush())
            return Fail("cannot write " + partial);
    }
    // std::filesystem's rename replaces the old file on Windows too, where std::rename refuses.
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error)
        return Fail("cannot rename " + partial + ": " + error.message());
    return 0;
}

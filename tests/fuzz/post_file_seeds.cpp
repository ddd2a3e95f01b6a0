// Writes real post files for the post file fuzzers' seeds: OUT_DIR/post/*.varopost through the tool's own writer,
// and OUT_DIR/post-json/*.json, their post.json alone.
#include <zip.h>

#include <QString>
#include <cstdio>
#include <fstream>
#include <string>

#include "control_names.h"
#include "post_file.h"

namespace {

std::shared_ptr<const picture::PictureBytes> bytesOf(std::string text)
{
    return std::make_shared<picture::PictureBytes>(text.begin(), text.end());
}

void save(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::fprintf(stderr, "post_file_seeds: cannot write %s\n", path.c_str());
}

void write(const std::string& folder, const std::string& name, const post::PostDocument& document)
{
    const post::PostFileWriteResult file = post::PostFileBytes(document);
    if (file.bytes.empty()) {
        std::fprintf(stderr, "post_file_seeds: %s: %s\n", name.c_str(), file.reason.toUtf8().constData());
        return;
    }
    save(folder + "/post/" + name + ".varopost", file.bytes.data(), file.bytes.size());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(file.bytes.data(), file.bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_stat_t stat;
    if (archive && zip_stat(archive, "post.json", 0, &stat) == 0) {
        std::string json(stat.size, '\0');
        zip_file_t* entry = zip_fopen(archive, "post.json", 0);
        zip_fread(entry, json.data(), json.size());
        zip_fclose(entry);
        save(folder + "/post-json/" + name + ".json", json.data(), json.size());
    }
    if (archive)
        zip_discard(archive);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: post_file_seeds OUT_DIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    post::PostPicture avatar;
    avatar.bytes = bytesOf("\x89PNG\r\n\x1a\n avatar");
    post::PostPicture cover;
    cover.bytes = bytesOf(std::string("\xFF\xD8\xFF\xE0 cover"));
    cover.mode = post::DisplayMode::Crop;
    cover.crop = {0.25, 0.75};
    post::PostPicture builtIn;
    builtIn.artwork = post::Asset::MainPicture;
    builtIn.mode = post::DisplayMode::Whole;

    write(folder, "empty", {});
    post::PostDocument texts;
    texts.texts[post::kPostText] = QStringLiteral("周末的光线刚刚好 ☀️\r\n第二行");
    texts.texts[post::kNickname] = QStringLiteral("Varo摄影");
    texts.texts[post::kClockText] = QStringLiteral("9:05");
    texts.texts[post::kPostTime] = QStringLiteral("1分钟前");
    texts.texts[post::kFirstComment] = QStringLiteral("\"引号\" \\ 和 \t");
    write(folder, "texts", texts);
    post::PostDocument full = texts;
    full.pictures[post::kCover] = cover;
    full.pictures[post::kCoverAvatar] = avatar;
    full.pictures[post::kPostAvatar] = avatar;
    full.mainPictures = {builtIn, cover, avatar};
    write(folder, "full", full);
    post::PostDocument nine;
    for (int i = 0; i < 9; ++i) {
        post::PostPicture picture;
        picture.bytes = bytesOf("GIF89a picture " + std::to_string(i));
        picture.mode = static_cast<post::DisplayMode>(i % 4);
        nine.mainPictures.push_back(picture);
    }
    write(folder, "nine", nine);
    return 0;
}

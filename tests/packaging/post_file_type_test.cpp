/*
 * Checks that the bytes PostFileBytes writes agree with the magic declared for the desktop's file
 * type. postFileMagic reads the offsets and values out of the MIME XML, documents supplies posts
 * with different content, and the test compares each file's bytes at each offset. A change to
 * either the format's start or the XML alone makes it fail.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <string>
#include <vector>

#include "control_names.h"
#include "post_file.h"

namespace {

struct Match {
    std::size_t offset;
    std::string value;
};

// The type's string matches, with the escapes shared-mime-info allows in them (octal \NNN, \xHH, \\).
std::string unescaped(const QString& text)
{
    const std::string in = text.toStdString();
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
        } else if (in[i + 1] == 'x') {
            // Takes exactly two hex digits. With the loop's own step, i moves four characters, so
            // \x89 becomes one byte; octal \211 gives the same byte.
            out += static_cast<char>(std::stoi(in.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (in[i + 1] >= '0' && in[i + 1] <= '7') {
            out += static_cast<char>(std::stoi(in.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += in[++i];
        }
    }
    return out;
}

// Every match of the post file type's magic, outermost first: nested matches must all hold.
std::vector<Match> postFileMagic()
{
    QFile file(QStringLiteral(VARO_MIME_XML));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << VARO_MIME_XML;
    QXmlStreamReader xml(&file);
    std::vector<Match> matches;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("match"))
            continue;
        EXPECT_EQ(xml.attributes().value(QLatin1String("type")), QLatin1String("string"));
        matches.push_back({xml.attributes().value(QLatin1String("offset")).toULongLong(),
                           unescaped(xml.attributes().value(QLatin1String("value")).toString())});
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return matches;
}

post::PostPicture chosen(std::string start)
{
    // The bytes are only a picture signature and some text, enough for the writer but not a
    // picture that could be decoded.
    post::PostPicture picture;
    picture.bytes = std::make_shared<const picture::PictureBytes>(start.begin(), start.end());
    return picture;
}

struct Written {
    const char* name;
    post::PostDocument document;
};

std::vector<Written> documents()
{
    post::PostDocument texts;
    texts.texts[post::kPostText] = QStringLiteral("周末的光线刚刚好");
    post::PostDocument pictures = texts;
    pictures.pictures[post::kCover] = chosen("\xFF\xD8\xFF\xE0 a cover");
    pictures.mainPictures.push_back(chosen("\x89PNG\r\n\x1a\n a main picture"));
    // Three different contents, so the magic must hold whatever the post contains.
    return {{"an empty post", {}}, {"texts only", texts}, {"chosen pictures", pictures}};
}

// A post file saved without its extension (as chats and browsers save one) keeps its type only by these bytes.
TEST(PostFileType, every_post_file_the_tool_writes_starts_as_the_desktops_type_looks_for_it)
{
    const std::vector<Match> magic = postFileMagic();
    // Without this count, an XML file that yields no matches would leave the loop below nothing to
    // compare.
    ASSERT_EQ(magic.size(), 2u);
    for (const Written& written : documents()) {
        SCOPED_TRACE(written.name);
        const post::PostFileWriteResult result = post::PostFileBytes(written.document);
        ASSERT_TRUE(result.reason.isEmpty()) << result.reason.toStdString();
        const std::string bytes(result.bytes.begin(), result.bytes.end());
        for (const Match& match : magic)
            EXPECT_EQ(bytes.substr(match.offset, match.value.size()), match.value) << "at " << match.offset;
    }
}

}  // namespace

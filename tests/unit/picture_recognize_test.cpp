/*
 * Checks how a picture's format is told from its leading bytes and what DecodePicture reports when
 * decoding fails. A shared case record pairs named bytes with an expected format. One
 * parameterised suite puts such cases to RecognizeFormat alone; a second confirms the recognition
 * first, then expects decoding to fail with that format's name in front. The plain tests cover
 * input too short to judge, bytes with no known signature and one PNG that does decode. Failures
 * are told apart by the text of the reason, so rewording those messages breaks tests here.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using picture::Format;
using testing::HasSubstr;
using testing::StartsWith;

// Extends a signature with 0x55 filler so that length does not decide the case: {0xFF, 0xD8}
// becomes 2 signature bytes and 14 of filler. The max keeps a head longer than size whole, because
// resize to a smaller number would cut it.
Bytes Padded(Bytes head, std::size_t size = 16) {
    head.resize(std::max(size, head.size()), 0x55);
    return head;
}

// Shared by both parameterised suites. The name becomes the gtest name suffix, so it must be
// unique within its suite and hold only letters, digits or underscores.
struct RecognizeCase {
    const char* name;
    Bytes bytes;
    Format expected;
};

class RecognizeFormatTest : public testing::TestWithParam<RecognizeCase> {};

TEST_P(RecognizeFormatTest, DecidesFromTheLeadingBytes) {
    EXPECT_EQ(picture::RecognizeFormat(GetParam().bytes), GetParam().expected);
}

// Accepted signatures stand beside near misses that differ in one field. The icon image count is
// little-endian, so bytes 0, 1 mean 256 images and pass, while 0, 0 means none and is refused. The
// two cases built with plain Bytes test length: seven bytes are refused despite the JPEG start,
// eight are enough for PNG.
INSTANTIATE_TEST_SUITE_P(
    Signatures, RecognizeFormatTest,
    testing::Values(
        RecognizeCase{"Jpeg", Padded({0xFF, 0xD8}), Format::Jpeg},
        RecognizeCase{"Png", Padded({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), Format::Png},
        RecognizeCase{"Bmp", Padded({'B', 'M'}), Format::Bmp},
        RecognizeCase{"Icon", Padded({0, 0, 1, 0, 1, 0}), Format::Icon},
        RecognizeCase{"Cursor", Padded({0, 0, 2, 0, 3, 0}), Format::Cursor},
        RecognizeCase{"IconCountInHighByte", Padded({0, 0, 1, 0, 0, 1}), Format::Icon},
        RecognizeCase{"IconWithZeroImages", Padded({0, 0, 1, 0, 0, 0}), Format::None},
        RecognizeCase{"IconTypeThree", Padded({0, 0, 3, 0, 1, 0}), Format::None},
        RecognizeCase{"IconNonZeroReserved", Padded({1, 0, 1, 0, 1, 0}), Format::None},
        RecognizeCase{"Gif87a", Padded({'G', 'I', 'F', '8', '7', 'a'}), Format::Gif},
        RecognizeCase{"Gif89a", Padded({'G', 'I', 'F', '8', '9', 'a'}), Format::Gif},
        RecognizeCase{"Gif88aIsNotGif", Padded({'G', 'I', 'F', '8', '8', 'a'}), Format::None},
        RecognizeCase{"Pcx", Padded({0x0A, 5, 1}), Format::Pcx},
        RecognizeCase{"PcxUncompressedIsNotPcx", Padded({0x0A, 5, 0}), Format::None},
        RecognizeCase{"JpegSevenBytes", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J'}, Format::None},
        RecognizeCase{"PngEightBytes", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Format::Png},
        RecognizeCase{"Text", Padded({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), Format::None},
        RecognizeCase{"Empty", Bytes{}, Format::None}),
    [](const testing::TestParamInfo<RecognizeCase>& info) { return std::string(info.param.name); });

// These strings also appear as the prefix of decode failures, which JunkAfterSignatureTest builds
// from FormatName.
TEST(FormatNameTest, NamesEveryFormat) {
    EXPECT_EQ(picture::FormatName(Format::Jpeg), "jpeg");
    EXPECT_EQ(picture::FormatName(Format::Png), "png");
    EXPECT_EQ(picture::FormatName(Format::Bmp), "bmp");
    EXPECT_EQ(picture::FormatName(Format::Icon), "icon");
    EXPECT_EQ(picture::FormatName(Format::Cursor), "cursor");
    EXPECT_EQ(picture::FormatName(Format::Gif), "gif");
    EXPECT_EQ(picture::FormatName(Format::Pcx), "pcx");
    EXPECT_EQ(picture::FormatName(Format::None), "none");
}

TEST(DecodePictureTest, SevenBytesNeverDecode) {
    const Bytes seven{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J'};
    const picture::DecodeResult result = picture::DecodePicture(seven);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("7 bytes"));
}

TEST(DecodePictureTest, EmptyInputFailsWithReason) {
    const picture::DecodeResult result = picture::DecodePicture({});
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("0 bytes"));
}

TEST(DecodePictureTest, EightBytesOfGarbageAreNotAPicture) {
    // Eight bytes are long enough to be judged, as PngEightBytes shows, so this failure has to
    // come from the content and not from the length.
    const Bytes garbage{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const picture::DecodeResult result = picture::DecodePicture(garbage);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, StartsWith("not a picture"));
}

TEST(DecodePictureTest, TextSavedAsJpgIsNotAPicture) {
    // What a ".jpg" that is really a saved web page or note contains.
    const std::string text = "<!DOCTYPE html><html><body>404 Not Found</body></html>\n";
    const picture::DecodeResult result = picture::DecodePicture(Bytes(text.begin(), text.end()));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, StartsWith("not a picture"));
}

// A recognised signature followed by junk reaches the format's decoder and fails there, saying which.
class JunkAfterSignatureTest : public testing::TestWithParam<RecognizeCase> {};

TEST_P(JunkAfterSignatureTest, FailsInTheFormatDecoderWithItsName) {
    const RecognizeCase& c = GetParam();
    // Must hold before the reason is looked at: if the bytes were recognised as something else,
    // the prefix check below would be testing another decoder.
    ASSERT_EQ(picture::RecognizeFormat(c.bytes), c.expected);
    const picture::DecodeResult result = picture::DecodePicture(c.bytes);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, StartsWith(std::string(picture::FormatName(c.expected)) + ":"));
}

// At 40 bytes the filler also covers the fields behind the signature. An icon has a 6-byte header
// and a 16-byte directory entry, so its entry is read as 0x55 throughout and gives a data offset
// of 0x55555555, far past the end.
INSTANTIATE_TEST_SUITE_P(
    Formats, JunkAfterSignatureTest,
    testing::Values(RecognizeCase{"Jpeg", Padded({0xFF, 0xD8}, 40), Format::Jpeg},
                    RecognizeCase{"Png", Padded({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 40), Format::Png},
                    RecognizeCase{"Bmp", Padded({'B', 'M'}, 40), Format::Bmp},
                    RecognizeCase{"Icon", Padded({0, 0, 1, 0, 1, 0}, 40), Format::Icon},
                    RecognizeCase{"Cursor", Padded({0, 0, 2, 0, 1, 0}, 40), Format::Cursor},
                    RecognizeCase{"Gif", Padded({'G', 'I', 'F', '8', '9', 'a'}, 40), Format::Gif},
                    RecognizeCase{"Pcx", Padded({0x0A, 5, 1}, 40), Format::Pcx}),
    [](const testing::TestParamInfo<RecognizeCase>& info) { return std::string(info.param.name); });

TEST(DecodePictureTest, FormatComesFromBytesNotFromWhatTheCallerExpects) {
    // A PNG is decoded as PNG whatever name it was stored under; only bytes are passed in.
    const picture::DecodeResult result = picture::DecodePicture(fixtures::PatternPng(3, 2));
    // Has to stop the test on failure, since the next line dereferences the picture.
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->format, Format::Png);
}

}  // namespace

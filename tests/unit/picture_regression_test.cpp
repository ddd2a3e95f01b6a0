// Inputs the fuzzers found (and close relatives of them), kept in tests/fuzz/regressions/: each decodes
// to a consistent answer, at natural size and with a hint, and the fixes' decisions stay as they are.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/consistency.h"
#include "picture/picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const fs::path kRegressions = VARO_FUZZ_REGRESSIONS_DIR;

std::vector<std::string> RegressionFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(kRegressions, error)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes Read(const std::string& name) {
    std::ifstream in(kRegressions / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

TEST(RegressionFilesTest, DirectoryHoldsTheFixtures) {
    EXPECT_THAT(RegressionFiles(), testing::Not(testing::IsEmpty())) << kRegressions;
}

class RegressionTest : public testing::TestWithParam<std::string> {};

TEST_P(RegressionTest, DecodesConsistentlyWithAndWithoutAHint) {
    const Bytes bytes = Read(GetParam());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(picture::DecodeAndCheck(bytes), "");
    // The app decodes pictures shown small with a hint; 1x1 takes a JPEG over the budget to 1/8 scale.
    const picture::DecodeHint hint{1, 1};
    EXPECT_EQ(picture::CheckDecodeResult(bytes, hint, picture::DecodePicture(bytes, hint)), "");
}

INSTANTIATE_TEST_SUITE_P(Fuzz, RegressionTest, testing::ValuesIn(RegressionFiles()), TestName);
// An empty directory fails DirectoryHoldsTheFixtures instead.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RegressionTest);

struct Outcome {
    const char* file;
    picture::DecodeHint hint;
    const char* reason;  // part of the expected reason; empty when a picture is expected
    int width = 0;
    int height = 0;
    std::size_t frames = 1;
};

class RegressionOutcomeTest : public testing::TestWithParam<Outcome> {};

TEST_P(RegressionOutcomeTest, FixKeepsItsDecision) {
    const Outcome& o = GetParam();
    const picture::DecodeResult result = picture::DecodePicture(Read(o.file), o.hint);
    if (*o.reason != '\0') {
        EXPECT_FALSE(result);
        EXPECT_THAT(result.reason, testing::HasSubstr(o.reason));
        return;
    }
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, o.width);
    EXPECT_EQ(result.picture->height, o.height);
    EXPECT_EQ(result.picture->frames.size(), o.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Fixes, RegressionOutcomeTest,
    testing::Values(
        Outcome{"jpeg-arithmetic-declares-19781x29769.jpg", {9, 9}, "arithmetic coding is not supported"},
        Outcome{"jpeg-499-scans-over-2000x2000.jpg", {}, "block visits"},
        // Decoding stops where the data does; the reduced picture is still whole.
        Outcome{"jpeg-baseline-declares-30000x30000.jpg", {3000, 3000}, "", 3750, 3750},
        Outcome{"gif-frame-beyond-a-1x1-screen.gif", {}, "hold more than the budget"},
        Outcome{"gif-4000-frames-of-1x1.gif", {}, "", 1, 1, 4000},
        Outcome{"icon-one-broken-png-listed-1000-times.ico", {}, "", 16, 16},
        Outcome{"icon-four-broken-pngs-before-a-good-dib.ico", {}, "icon: entry 0: png: image data too short"},
        Outcome{"png-pcal-chunk-claims-1-gib.png", {}, "png: data ends early"}),
    [](const testing::TestParamInfo<Outcome>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace

// The Exif orientation reader alone, on APP1 payloads, and the upright placement of a small picture by what
// it reads; the JPEG targets reach both inside whole files.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "picture/orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const picture::Orientation orientation = picture::ExifOrientation(std::span(data, size));
    const int value = static_cast<int>(orientation);
    if (value < 1 || value > 8) fuzz::Fail("orientation " + std::to_string(value));

    // Sizes and band height from the input, so odd shapes and bands meet every orientation.
    const int width = 1 + static_cast<int>(size % 13), height = 1 + static_cast<int>(size / 13 % 11);
    const int band = 1 + static_cast<int>(size % 16);
    const picture::OrientedPlacement placement(orientation, width, height);
    if (placement.uprightWidth() * placement.uprightHeight() != width * height) fuzz::Fail("the placement changes the area");
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < stored.size() / 4; ++i) {
        stored[4 * i] = static_cast<std::uint8_t>(i);
        stored[4 * i + 1] = static_cast<std::uint8_t>(i >> 8);
        stored[4 * i + 2] = 1;
    }
    std::vector<std::uint8_t> upright(stored.size(), 0);
    std::vector<const std::uint8_t*> rows;
    for (int y = 0; y < height; ++y) rows.push_back(stored.data() + 4 * static_cast<std::size_t>(width) * y);
    for (int y = 0; y < height; y += band) placement.placeRows(rows.data() + y, y, std::min(band, height - y), upright.data());
    // Every stored pixel lands exactly once.
    std::vector<bool> seen(stored.size() / 4, false);
    for (std::size_t i = 0; i < upright.size(); i += 4) {
        const std::size_t index = upright[i] | (upright[i + 1] << 8);
        if (upright[i + 2] != 1 || index >= seen.size() || seen[index]) fuzz::Fail("a pixel lost or doubled");
        seen[index] = true;
    }
    return 0;
}

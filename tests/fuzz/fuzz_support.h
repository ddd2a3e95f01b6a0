#pragma once

// Shared by the fuzz targets: a loud stop on a broken promise, PNG checksum repair.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

namespace fuzz {

// libFuzzer keeps the input that made the process abort, so a broken promise becomes an artifact.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "inconsistency: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Check(const std::string& problem) {
    if (!problem.empty()) Fail(problem);
}

inline std::uint32_t ReadU32be(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Rewrites the CRC of every whole chunk of the PNG stream starting at `start` (its signature).
// Mutations almost never keep checksums valid, and a wrong one ends decoding at the first chunk.
inline void FixPngChecksums(std::vector<std::uint8_t>& bytes, std::size_t start, std::size_t end) {
    std::size_t pos = start + 8;
    while (pos <= end && end - pos >= 12) {
        const std::uint32_t length = ReadU32be(bytes.data() + pos);
        if (length > end - pos - 12) break;
        const std::uint8_t* typeAndData = bytes.data() + pos + 4;
        const auto crc = static_cast<std::uint32_t>(crc32(0, typeAndData, static_cast<uInt>(length) + 4));
        std::uint8_t* out = bytes.data() + pos + 8 + length;
        out[0] = static_cast<std::uint8_t>(crc >> 24);
        out[1] = static_cast<std::uint8_t>(crc >> 16);
        out[2] = static_cast<std::uint8_t>(crc >> 8);
        out[3] = static_cast<std::uint8_t>(crc);
        pos += 12 + length;
    }
}

}  // namespace fuzz

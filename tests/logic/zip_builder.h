#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes ZIP archives field by field, so a test can make the archives a ZIP library would refuse to write: lying
// sizes, duplicate or escaping names, cut directories.
namespace zip_builder {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    std::string name;
    Bytes data;                  // as it lies in the archive (compressed when method is 8)
    std::uint16_t method = 0;    // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t size = 0;      // uncompressed, as declared
    std::uint16_t flags = 0;
    bool zip64 = false;          // sizes in a ZIP64 extra field
};

Entry Stored(std::string name, const Bytes& data);
Entry Deflated(std::string name, const Bytes& data);
Entry Stored(std::string name, const std::string& data);
Entry Deflated(std::string name, const std::string& data);

// A raw deflate stream that inflates to `size` zero bytes (a multiple of 64 MiB), in kilobytes of data.
Bytes DeflatedZeros(std::uint64_t size);
std::uint32_t ZeroCrc(std::uint64_t size);

Bytes Build(const std::vector<Entry>& entries);

}  // namespace zip_builder

// One format at a time (VARO_FUZZ_FORMAT names it), so the corpus and dictionary stay on that decoder.
// PNG checksums are repaired first, also inside icon entries, so mutations reach the pixels.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "picture/consistency.h"
#include "picture/picture.h"

namespace {

// The build pastes an enumerator name in through the macro, so a missing or misspelt name fails to
// compile instead of fuzzing the wrong decoder.
constexpr picture::Format kFormat = picture::Format::VARO_FUZZ_FORMAT;
constexpr std::uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};

std::uint32_t ReadU32le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

void FixIconEntries(std::vector<std::uint8_t>& bytes) {
    // Needs at least six bytes; the caller comes here only once RecognizeFormat has named the
    // input an icon or a cursor.
    const std::size_t count = bytes[4] | (bytes[5] << 8);
    // The count can promise up to 65535 entries, so the loop also stops after the last whole one:
    // 40 bytes hold entries ending at 22 and 38, but not a third.
    for (std::size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const std::uint8_t* entry = bytes.data() + 6 + 16 * i;
        const std::size_t size = ReadU32le(entry + 8);
        const std::size_t offset = ReadU32le(entry + 12);
        // Testing the offset first keeps the subtraction from wrapping, and the eight bytes cover
        // the signature that FixPngChecksums steps over.
        if (offset > bytes.size() || size > bytes.size() - offset || size < 8) continue;
        if (std::memcmp(bytes.data() + offset, kPngSignature, 4) == 0) fuzz::FixPngChecksums(bytes, offset, offset + size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const picture::Format format = picture::RecognizeFormat(std::span(data, size));
    const bool wanted = format == kFormat || (kFormat == picture::Format::Icon && format == picture::Format::Cursor);
    // On -1 libFuzzer keeps the input out of its corpus.
    if (!wanted) return -1;
    std::vector<std::uint8_t> bytes(data, data + size);
    if (format == picture::Format::Png) fuzz::FixPngChecksums(bytes, 0, bytes.size());
    if (format == picture::Format::Icon || format == picture::Format::Cursor) FixIconEntries(bytes);
    fuzz::Check(picture::DecodeAndCheck(bytes));
    return 0;
}

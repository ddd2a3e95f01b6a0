// DecodePicture with a hint taken from the input, so reduced-scale JPEG decodes also meet natural sizes
// over the budget and hints larger than the picture (DecodeAndCheck only ever asks for a third).

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "picture/consistency.h"
#include "picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return -1;
    // The last four bytes are the hint (two little-endian words), the rest is the file.
    const std::uint8_t* h = data + size - 4;
    const picture::DecodeHint hint{h[0] | (h[1] << 8), h[2] | (h[3] << 8)};
    const std::span<const std::uint8_t> bytes(data, size - 4);
    fuzz::Check(picture::CheckDecodeResult(bytes, hint, picture::DecodePicture(bytes, hint)));
    return 0;
}

// Any bytes through DecodePicture: natural size, a reducing hint, blending and the BMP round trip.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "picture/consistency.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Check(picture::DecodeAndCheck(std::span(data, size)));
    return 0;
}

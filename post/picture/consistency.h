#pragma once

#include <span>
#include <string>

#include "picture.h"

namespace picture {

// What is wrong with a decode result for these bytes, empty when nothing is: the promises callers
// rely on (a reason exactly when there is no picture, sizes within the budget, whole frame
// buffers, opaque pixels when hasAlpha is false, the hint honoured). Fuzzers abort on non-empty.
std::string CheckDecodeResult(std::span<const std::uint8_t> bytes, DecodeHint hint, const DecodeResult& result);

// Decodes at natural size and with a reducing hint, checks both, and for a picture also blends it,
// writes it as BMP and reads it back unchanged; the first inconsistency found, or empty.
std::string DecodeAndCheck(std::span<const std::uint8_t> bytes);

}  // namespace picture

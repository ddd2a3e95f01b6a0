#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace keeper {

// The bytes the tool's clipboard offer sends for the target (Qt's, but IconBytes for image/ico and image/cur), so
// that a picture kept after the tool ends reads exactly as it did before; nullopt for a target it does not
// convert (the protocol's own TARGETS, TIMESTAMP, MULTIPLE and SAVE_TARGETS are answered by the keeper itself).
std::optional<QByteArray> ConvertImageForTarget(const QImage& image, const QByteArray& target);

// The image as Qt's icon writer lays it out (one 32-bit image of at most 256 x 256, shrunk as Qt shrinks it, and
// its mask), with every byte defined: Qt's leaves the padding of the mask's rows as it found the memory, so its
// bytes differ from one writing to the next.
QByteArray IconBytes(const QImage& image);

}  // namespace keeper

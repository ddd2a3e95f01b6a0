#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace keeper {

// The bytes a Qt 6 clipboard owner offering this image sends for the target, so that a picture kept after the
// tool ends reads exactly as it did before; nullopt for a target it does not convert (the protocol's own
// TARGETS, TIMESTAMP, MULTIPLE and SAVE_TARGETS are answered by the keeper itself).
std::optional<QByteArray> ConvertImageForTarget(const QImage& image, const QByteArray& target);

}  // namespace keeper

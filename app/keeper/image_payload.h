#pragma once

#include <QImage>
#include <QString>

namespace keeper {

// The descriptors through which the tool hands its clipboard picture to the keeper it starts.
inline constexpr int kPayloadFd = 3;  // the picture, as WriteImagePayload wrote it
inline constexpr int kStatusFd = 4;   // the keeper's answer: kTakenWord, or why it gave up
inline constexpr char kTakenWord[] = "taken\n";
// How an answer ends when another program copied while the tool ended: its copy is the clipboard, as it should be.
inline constexpr char kNothingToKeep[] = "nothing to keep";

// Writes the image with everything an encoder reads from it (pixels, format, colours, density, offset, texts).
// False with the reason when the descriptor cannot take it all.
bool WriteImagePayload(int fd, const QImage& image, QString* error);

// The image WriteImagePayload wrote, or a null image with the reason.
QImage ReadImagePayload(int fd, QString* error);

}  // namespace keeper

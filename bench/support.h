#pragma once

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <vector>

namespace bench {

struct JpegFixture {
    QString path;
    int width = 0;
    int height = 0;
    int megapixels = 0;
    int orientation = 1;  // the Exif Orientation tag written into the file
};

// A photograph-like 4:3 JPEG (gradients, grain, hard edges) of about that many megapixels; written once, then reused.
JpegFixture PhotoJpeg(int megapixels);
// The same landscape pixels tagged Exif orientation 6, as phones store a portrait photo.
JpegFixture PortraitPhoneJpeg(int megapixels);

// `count` copies of the photograph in `folder`, each with a JPEG comment of its own just after the start of the
// image, so that no two are one copy to the tool while each decodes alike; like real photos, they differ within
// their first bytes. Empty when one cannot be written.
QStringList DistinctCopies(const QString& folder, const JpegFixture& photo, int count);

// Removes "--name=value" from argv and returns the value, or the fallback when it is absent.
QString TakeFlag(int& argc, char** argv, const char* name, const QString& fallback);

// Figures are wall-clock milliseconds: what a user waits for, X server included.
benchmark::internal::Benchmark* Wall(benchmark::internal::Benchmark* b);

// The process's resident memory in KiB, or -1 where the system does not say.
long ResidentKb();

// "1,12,24" as numbers.
std::vector<int> ParseSizes(const QString& list);

}  // namespace bench

#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <future>
#include <vector>

#include "picture/usable_cpus.h"
#include "post_logging.h"
#include "start_threads.h"
#include "thread_priority.h"

namespace post {
namespace {

std::future<void> reading;
bool readingOnItsOwnThread = false;

// The family names of each face, as fontconfig gives them: one entry for each language the face names itself in.
using FaceNames = std::vector<QStringList>;
// Set once, by the first to finish listing them; kept for the life of the process.
std::atomic<const FaceNames*> faceNames{nullptr};

// A plain list, no substitution: it costs about what one face's lookup costs, once for all names.
FaceNames listFaceNames()
{
    FaceNames all;
    FcPattern* any = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* faces = any && objects ? FcFontList(nullptr, any, objects) : nullptr;
    if (!faces) {
        qCWarning(lcFont,
                  "listing the installed faces failed: the text faces are looked for by their English names only");
    } else {
        for (int i = 0; i < faces->nfont; ++i) {
            QStringList names;
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(faces->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                names << QString::fromUtf8(reinterpret_cast<const char*>(name));
            if (!names.isEmpty())
                all.push_back(std::move(names));
        }
        FcFontSetDestroy(faces);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (any)
        FcPatternDestroy(any);
    return all;
}

// Safe on any number of threads at once, and never waits for another: fontconfig keeps the first configuration
// made and drops the others, and so is it here with the list.
void read()
{
    if (!FcInit())
        qCWarning(lcFont, "reading the font configuration failed: Qt will try again with the first face");
    if (faceNames.load(std::memory_order_acquire))
        return;
    auto* mine = new FaceNames(listFaceNames());
    const FaceNames* none = nullptr;
    if (!faceNames.compare_exchange_strong(none, mine, std::memory_order_acq_rel))
        delete mine;
}

}  // namespace

FontConfiguration::FontConfiguration()
{
    // Parsing the configuration files and mapping their caches is most of what fontconfig's start costs. On one CPU
    // a thread of its own only takes turns with the window's (the bench measures it a little slower), so the first
    // to need it reads it. The thread yields to the others, since nobody waits for it: on two CPUs it would
    // otherwise hold one of them while Qt's connection to the display passes work between two threads.
    readingOnItsOwnThread = StartThreadsAllowed() && picture::UsableCpus() > 1;
    if (readingOnItsOwnThread) {
        reading = std::async(std::launch::async, [] {
            YieldToOtherThreads();
            read();
        });
    }
}

FontConfiguration::~FontConfiguration()
{
    if (reading.valid())
        reading.wait();
    reading = {};
    readingOnItsOwnThread = false;
}

bool FontConfiguration::ReadsOnItsOwnThread()
{
    return readingOnItsOwnThread;
}

void FontConfiguration::AwaitRead()
{
    read();
}

QStringList FontConfiguration::FamilyNames(const QString& family)
{
    read();
    QStringList all;
    for (const QStringList& names : *faceNames.load(std::memory_order_acquire)) {
        if (!names.contains(family, Qt::CaseInsensitive))
            continue;
        for (const QString& name : names) {
            if (!all.contains(name))
                all << name;
        }
    }
    return all;
}

bool FontConfiguration::FacesLoadOnAnyThread()
{
    return true;
}

bool FontConfiguration::ColourEmojiFaceUsable()
{
    return true;
}

void AddShippedFaces() {}

}  // namespace post

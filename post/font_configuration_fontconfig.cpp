#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <QtDebug>
#include <future>
#include <mutex>
#include <vector>

#include "picture/usable_cpus.h"
#include "start_threads.h"

namespace post {
namespace {

std::shared_future<void> reading;
bool readingOnItsOwnThread = false;

std::once_flag listing;
// The family names of each face, as fontconfig gives them: one entry for each language the face names itself in.
std::vector<QStringList> faceNames;

// A plain list, no substitution: it costs about what one face's lookup costs, once for all names.
void listFaceNames()
{
    FcPattern* any = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* faces = any && objects ? FcFontList(nullptr, any, objects) : nullptr;
    if (!faces) {
        qWarning("listing the installed faces failed: the text faces are looked for by their English names only");
    } else {
        for (int i = 0; i < faces->nfont; ++i) {
            QStringList names;
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(faces->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                names << QString::fromUtf8(reinterpret_cast<const char*>(name));
            if (!names.isEmpty())
                faceNames.push_back(std::move(names));
        }
        FcFontSetDestroy(faces);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (any)
        FcPatternDestroy(any);
}

}  // namespace

FontConfiguration::FontConfiguration()
{
    // Parsing the configuration files and mapping their caches is most of what fontconfig's start costs. On one CPU
    // a thread of its own only takes turns with the window's (the bench measures it a little slower), so the first
    // to wait for it reads it.
    const auto read = [] {
        if (!FcInit())
            qWarning("reading the font configuration failed: Qt will try again with the first face");
        std::call_once(listing, listFaceNames);
    };
    readingOnItsOwnThread = StartThreadsAllowed() && picture::UsableCpus() > 1;
    reading = std::async(readingOnItsOwnThread ? std::launch::async : std::launch::deferred, read).share();
}

FontConfiguration::~FontConfiguration()
{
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
    const std::shared_future<void> pending = reading;
    if (pending.valid())
        pending.wait();
}

QStringList FontConfiguration::FamilyNames(const QString& family)
{
    AwaitRead();
    std::call_once(listing, listFaceNames);
    QStringList all;
    for (const QStringList& names : faceNames) {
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

#include "font_configuration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

#include "post_logging.h"

namespace post {

// Qt's font database on Windows reads the system's list when first asked; nothing to start ahead.
FontConfiguration::FontConfiguration() = default;
FontConfiguration::~FontConfiguration() = default;
void FontConfiguration::AwaitRead() {}

bool FontConfiguration::ReadsOnItsOwnThread()
{
    return false;
}

// Qt's list here holds the names the system and the shipped faces give; no other list to look them up in.
QStringList FontConfiguration::FamilyNames(const QString&)
{
    return {};
}

bool FontConfiguration::FacesLoadOnAnyThread()
{
    return false;
}

bool FontConfiguration::ColourEmojiFaceUsable()
{
    return false;
}

void AddShippedFaces()
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    const QStringList files = folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.ttc"),
                                                QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        qCWarning(lcFont).noquote() << "no faces in" << QDir::toNativeSeparators(folder.path())
                                    << ": the post is drawn with the system's";
    for (const QString& file : files) {
        if (QFontDatabase::addApplicationFont(folder.filePath(file)) < 0)
            qCWarning(lcFont).noquote() << "the face" << QDir::toNativeSeparators(folder.filePath(file))
                                        << "did not load";
    }
}

}  // namespace post

#include "text_font.h"

#include <algorithm>

#include <QFontDatabase>
#include <QStringList>

#include "font_configuration.h"
#include "post_logging.h"

namespace post {
namespace {

// The colour emoji face the set-up installs; Qt 6.4's own fallback would take the first face with any glyph,
// often DejaVu's outline emoji.
const QString kEmojiFace = QStringLiteral("Noto Color Emoji");

// The name Qt lists the face by, which depends on the locale's language; empty when the face is not installed.
QString listedName(const QStringList& all, const QString& family)
{
    QStringList names = FontConfiguration::FamilyNames(family);
    names.prepend(family);
    const auto listed = std::find_if(names.begin(), names.end(),
                                     [&](const QString& name) { return FamilyInstalled(all, name); });
    return listed == names.end() ? QString() : *listed;
}

struct TextFamilies {
    QStringList names;
    bool installed = false;
};

// Only installed faces, each by the name Qt lists it by, so a lookup never asks fontconfig for the fallbacks of a
// face that is not there nor resolves an alias; the emoji face goes right after the first text face: an emoji
// finds colour before any other face is asked, while letters and digits stay with the line's own face.
TextFamilies textFamilies()
{
    const QStringList all = QFontDatabase::families();
    // Micro Hei's compact line height is close to the post's own face; Noto's taller lines would clip the clock.
    const QStringList wanted{QStringLiteral("晴圆"), QStringLiteral("WenQuanYi Micro Hei"),
                             QStringLiteral("Noto Sans CJK SC")};
    QStringList families;
    for (const QString& family : wanted) {
        const QString listed = listedName(all, family);
        if (!listed.isEmpty())
            families << listed;
    }
    if (families.isEmpty()) {
        // The emoji face would become the main face and set letters and line height; keep the platform's choice.
        qCWarning(lcFont) << "none of the text faces is installed:" << wanted;
        return {wanted, false};
    }
    if (!FontConfiguration::ColourEmojiFaceUsable())
        return {families, true};
    const QString emoji = listedName(all, kEmojiFace);
    if (!emoji.isEmpty())
        families.insert(1, emoji);
    else
        qCWarning(lcFont) << "the colour emoji face is not installed:" << kEmojiFace;
    return {families, true};
}

const TextFamilies& families()
{
    static const TextFamilies all = textFamilies();
    return all;
}

}  // namespace

bool FamilyInstalled(const QStringList& installed, const QString& family)
{
    return std::any_of(installed.begin(), installed.end(), [&](const QString& name) {
        return name.compare(family, Qt::CaseInsensitive) == 0 ||
               (name.startsWith(family + QStringLiteral(" ["), Qt::CaseInsensitive) && name.endsWith(u']'));
    });
}

bool TextFaceInstalled()
{
    return families().installed;
}

QFont TextFont(const TextLook& look)
{
    QFont font;
    font.setFamilies(families().names);
    // Qt's pixel size is the em height, which is the character height without internal leading.
    font.setPixelSize(look.pixelHeight);
    font.setWeight(look.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferQuality);
    return font;
}

}  // namespace post

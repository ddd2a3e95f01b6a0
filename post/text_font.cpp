#include "text_font.h"

namespace post {

QFont TextFont(const TextLook& look)
{
    QFont font;
    // Micro Hei's compact line height is close to the post's own face; Noto's taller lines would clip the clock.
    font.setFamilies({QStringLiteral("晴圆"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    // Qt's pixel size is the em height, which is the character height without internal leading.
    font.setPixelSize(look.pixelHeight);
    font.setWeight(look.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferQuality);
    return font;
}

}  // namespace post

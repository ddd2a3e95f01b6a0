#include "display_platform.h"

#include <QByteArray>

namespace app {

void PrepareDisplayPlatform()
{
    // GDI and DirectWrite draw the faces differently from FreeType on Linux; FreeType keeps the post's picture alike.
    // Qt ignores an empty QT_QPA_PLATFORM, and a -platform argument still wins because Qt reads it afterwards.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
}

}  // namespace app

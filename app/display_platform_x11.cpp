#include "display_platform.h"

#include <QByteArray>

namespace app {

void PrepareDisplayPlatform()
{
    PreferX11UnderWayland();
    PutStartupIdLast();
}

void PreferX11UnderWayland()
{
    // Qt ignores an empty QT_QPA_PLATFORM, and a -platform argument still wins because Qt reads it afterwards.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", "xcb");
}

void PutStartupIdLast()
{
    // Qt drops it when it is set at all, empty or not; a variable set anew goes to the end.
    const QByteArray id = qgetenv("DESKTOP_STARTUP_ID");
    if (id.isNull())
        return;
    qunsetenv("DESKTOP_STARTUP_ID");
    qputenv("DESKTOP_STARTUP_ID", id);
}

}  // namespace app

#include "display_platform.h"

#include <QByteArray>

namespace app {

void PreferX11UnderWayland()
{
    // Qt ignores an empty QT_QPA_PLATFORM, and a -platform argument still wins because Qt reads it afterwards.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace app

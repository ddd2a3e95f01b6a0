#pragma once

namespace app {

// Settles the platform plugin's environment; call first in main, before QApplication and before any thread starts.
// On X11 desktops the two below; on Windows, Qt's FreeType rasteriser (the faces drawn as on Linux) unless the user
// chose a platform.
void PrepareDisplayPlatform();

// Under a Wayland session with XWayland, picks the xcb platform unless the user chose one; call before QApplication.
// Centring the window and keeping it above others need X11: Wayland lets neither be done by the client.
void PreferX11UnderWayland();

// Qt's xcb connection removes DESKTOP_STARTUP_ID while the font configuration is read on another thread, and a
// removal shifts the variables after it past a reader. Moved to the end first, it has none after it. Call before
// any thread starts.
void PutStartupIdLast();

}  // namespace app

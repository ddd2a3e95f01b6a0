#pragma once

namespace app {

// Under a Wayland session with XWayland, picks the xcb platform unless the user chose one; call before QApplication.
// Centring the window and keeping it above others need X11: Wayland lets neither be done by the client.
void PreferX11UnderWayland();

// Qt's xcb connection removes DESKTOP_STARTUP_ID while the font configuration is read on another thread, and a
// removal shifts the variables after it past a reader. Moved to the end first, it has none after it. Call before
// any thread starts.
void PutStartupIdLast();

}  // namespace app

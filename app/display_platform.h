#pragma once

namespace app {

// Under a Wayland session with XWayland, picks the xcb platform unless the user chose one; call before QApplication.
// Centring the window and keeping it above others need X11: Wayland lets neither be done by the client.
void PreferX11UnderWayland();

}  // namespace app

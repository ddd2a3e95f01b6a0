#!/usr/bin/env bash
# Builds the Windows version (scripts/build-windows.sh) and runs its tests under Wine: the unit and window tests
# through CTest's emulator, then the program itself in private X servers; starts an X server when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-windows}
BUILD_DIR=$build "$root/scripts/build-windows.sh"
# The Linux tool too, for the test of a post file saved under Wine and opened on Linux, then back.
linux_build=${LINUX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$linux_build" -G Ninja >/dev/null
cmake --build "$linux_build" --parallel --target varo-post
export VARO_LINUX_PROGRAM="$linux_build/app/varo-post"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$build/no-session-bus"
ctest=(ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)")
if [ -n "${DISPLAY:-}" ]; then
  "${ctest[@]}"
else
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${ctest[@]}"
fi

#!/usr/bin/env bash
# The Windows version: installs what is missing, cross-builds the dependencies from Debian's sources unless the
# cache holds them (scripts/windows-deps.sh), builds varo-post.exe into build-windows/ (or $BUILD_DIR) with its
# DLLs and faces beside it, and packs that folder into build-windows/varo-post-<version>-win64.zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --windows
prefixes=$("$root/scripts/windows-deps.sh")
prefix=$(head -n 1 <<<"$prefixes")
build=${BUILD_DIR:-$root/build-windows}
# A CMake list: the toolchain searches every stage's prefix.
VARO_WINDOWS_PREFIX=$(paste -sd ';' <<<"$prefixes")
export VARO_WINDOWS_PREFIX
# Qt's toolchain names the cross toolchain by the path of the clone that built the cache, which may be gone; this
# clone's copy is the same file (the cache's key covers its contents).
"$prefix/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARO_BENCH=OFF \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "$@" >/dev/null
cmake --build "$build" --parallel
(cd "$build" && cpack -G ZIP >/dev/null)
ls "$build"/varo-post-*-win64.zip

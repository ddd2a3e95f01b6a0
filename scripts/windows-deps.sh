#!/usr/bin/env bash
# Cross-builds the Windows dependencies from Debian's own source packages (qtbase, libjpeg-turbo, libpng, giflib;
# googletest from libgtest-dev's sources; zlib is libz-mingw-w64-dev) into a cache folder outside the clone, and
# prints the prefix. A prefix already built for the same sources, compiler and flags is reused as it is.
#   VARO_WINDOWS_DEPS  the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/varo-post/windows-deps)
#   JOBS               parallel compile jobs (default: every core this process may use)
# Needs the packages of scripts/install-deps.sh --windows and a deb-src entry (build-windows.sh adds both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VARO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/varo-post/windows-deps}
jobs=${JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mingw=/usr/x86_64-w64-mingw32
sources=(qt6-base libjpeg-turbo libpng1.6 giflib)

qt_features=(
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_vulkan=OFF -DFEATURE_concurrent=OFF
  # Qt's bundled copies: nothing from the build machine's own libraries ends up in a Windows program.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  # Debian's source drops wintab.h; direct2d off needs directwrite3 off too; FEATURE_opengl=OFF breaks the plugin.
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DINPUT_opengl=no
)

# The versions apt would fetch now, read without fetching: a new Debian revision makes a new prefix.
versions=()
for package in "${sources[@]}"; do
  dsc=$(apt-get source --print-uris -qq "$package" | awk '$2 ~ /\.dsc$/ {print $2; exit}')
  [ -n "$dsc" ] || { echo "windows-deps: apt has no source of $package (is there a deb-src entry?)" >&2; exit 1; }
  versions+=("$dsc")
done
gtest_version=$(dpkg-query -W -f='${Version}' libgtest-dev)
key=$( {
  printf '%s\n' "${versions[@]}" "googletest $gtest_version" "${qt_features[@]}"
  x86_64-w64-mingw32-g++-posix --version | head -1
  dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev qt6-base-dev-tools
  cat "$0" "$toolchain"
} | sha256sum | cut -c1-16)
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work-$key
log=$cache/build-$key.log
mkdir -p "$cache"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
echo "windows-deps: building into $prefix (log: $log)" >&2
exec 3>&2 4>&1 >"$log" 2>&1
trap 'echo "windows-deps: failed; the last lines of $log:" >&3; tail -n 30 "$log" >&3' ERR
export VARO_WINDOWS_PREFIX=$prefix
# Keeps the compilers from finding the build machine's own packages through pkg-config.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
# Static zlib: one DLL fewer beside the program.
zlib=(-DZLIB_INCLUDE_DIR=$mingw/include -DZLIB_LIBRARY=$mingw/lib/libz.a)

cd "$work"
for package in "${sources[@]}"; do
  apt-get source -qq "$package" >/dev/null
done
find_source() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1" | head -1; }

src=$(find_source 'libjpeg-turbo-*')
cmake -S "$src" -B build-jpeg "${cross[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON
cmake --build build-jpeg -j "$jobs" --target install

src=$(find_source 'libpng1.6-*')
cmake -S "$src" -B build-png "${cross[@]}" "${zlib[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF
cmake --build build-png -j "$jobs" --target install

# giflib builds with a Makefile for Unix only; its library is seven C files.
src=$(find_source 'giflib-*')
mkdir -p build-gif
for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray; do
  x86_64-w64-mingw32-gcc-posix -O2 -c "$src/$file.c" -o "build-gif/$file.o"
done
x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libgif.a" build-gif/*.o
cp "$src/gif_lib.h" "$prefix/include/"

cmake -S /usr/src/googletest -B build-gtest "${cross[@]}" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
cmake --build build-gtest -j "$jobs" --target install

src=$(find_source 'qt6-base-*')
cmake -S "$src" -B build-qt "${cross[@]}" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${qt_features[@]}"
cmake --build build-qt -j "$jobs"
cmake --install build-qt

cd "$cache"
rm -rf "$work"
trap - ERR
touch "$prefix/.complete"
echo "windows-deps: done" >&3
echo "$prefix" >&4

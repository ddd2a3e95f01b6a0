# Stage of scripts/windows-deps.sh: qtbase, libjpeg-turbo, libpng and giflib from Debian's sources, googletest from
# libgtest-dev's. Sourced with $work (the unpacked sources), $prefix, $jobs, cross, zlib and find_source set.
sources=(qt6-base libjpeg-turbo libpng1.6 giflib)
host_packages=(libgtest-dev qt6-base-dev-tools)

qt_features=(
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_vulkan=OFF -DFEATURE_concurrent=OFF
  # Qt's bundled copies: nothing from the build machine's own libraries ends up in a Windows program.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  # Debian's source drops wintab.h; direct2d off needs directwrite3 off too; FEATURE_opengl=OFF breaks the plugin.
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DINPUT_opengl=no
)

build_stage() {
  local src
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
  cmake -S "$src" -B build-qt "${cross[@]}" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF \
    -DQT_BUILD_TESTS=OFF "${qt_features[@]}"
  cmake --build build-qt -j "$jobs"
  cmake --install build-qt
}

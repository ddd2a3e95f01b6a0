#!/usr/bin/env bash
# Cross-builds the Windows dependencies from Debian's own source packages into a cache folder outside the clone and
# prints their prefixes, one a line, the one holding Qt first. Each stage in scripts/windows-deps/ (qt.sh: qtbase,
# libjpeg-turbo, libpng, giflib, googletest; libzip.sh) has a prefix of its own, reused as long as its sources,
# compiler, flags and stage file are the same: adding a stage leaves the others' prefixes, Qt's included, as they are.
# zlib is libz-mingw-w64-dev.
#   VARO_WINDOWS_DEPS  the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/varo-post/windows-deps)
#   JOBS               parallel compile jobs (default: every core this process may use)
# Needs the packages of scripts/install-deps.sh --windows and a deb-src entry (build-windows.sh adds both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VARO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/varo-post/windows-deps}
jobs=${JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mingw=/usr/x86_64-w64-mingw32
stages=(qt libzip)

# Builds one stage unless its prefix is complete; prints the prefix.
build_one() {
  local stage_file=$root/scripts/windows-deps/$1.sh sources=() host_packages=() versions=() package dsc key
  # shellcheck source=/dev/null
  source "$stage_file"
  # The versions apt would fetch now, read without fetching: a new Debian revision makes a new prefix.
  for package in "${sources[@]}"; do
    dsc=$(apt-get source --print-uris -qq "$package" | awk '$2 ~ /\.dsc$/ {print $2; exit}')
    [ -n "$dsc" ] || { echo "windows-deps: apt has no source of $package (is there a deb-src entry?)" >&2; exit 1; }
    versions+=("$dsc")
  done
  key=$( {
    printf '%s\n' "$1" "${versions[@]}"
    [ ${#host_packages[@]} -eq 0 ] || dpkg-query -W -f='${Package} ${Version}\n' "${host_packages[@]}"
    x86_64-w64-mingw32-g++-posix --version | head -1
    dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev
    cat "$stage_file" "$toolchain"
  } | sha256sum | cut -c1-16)
  prefix=$cache/$1-$key
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    return
  fi
  local work=$cache/work-$1-$key log=$cache/build-$1-$key.log
  mkdir -p "$cache"
  rm -rf "$work" "$prefix"
  mkdir -p "$work" "$prefix"
  echo "windows-deps: building $1 into $prefix (log: $log)" >&2
  (
    exec 3>&2 >"$log" 2>&1
    trap 'echo "windows-deps: $1 failed; the last lines of $log:" >&3; tail -n 30 "$log" >&3' ERR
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
    build_stage
  )
  rm -rf "$work"
  touch "$prefix/.complete"
  echo "windows-deps: $1 done" >&2
  echo "$prefix"
}

for stage in "${stages[@]}"; do
  build_one "$stage"
done

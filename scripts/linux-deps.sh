#!/usr/bin/env bash
# Builds libzip for this machine from Debian's source, static and with zlib only, as the Windows stage does
# (scripts/windows-deps/libzip.sh is that stage), into a cache folder outside the clone, and prints its prefix.
# Debian's libzip4 loads libcrypto, libbz2, liblzma and libzstd into every start of the tool, for formats and
# encryption a post file never uses. CMake runs this when it configures; the prefix is reused as long as the source,
# compiler, zlib and these two files are the same.
#   VARO_LINUX_DEPS  the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/varo-post/linux-deps)
#   JOBS             parallel compile jobs (default 4)
# Needs a deb-src entry (scripts/install-deps.sh adds one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VARO_LINUX_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/varo-post/linux-deps}
jobs=${JOBS:-4}
stage=libzip
stage_file=$root/scripts/windows-deps/$stage.sh
sources=()
# shellcheck source=windows-deps/libzip.sh
source "$stage_file"

versions=()
for package in "${sources[@]}"; do
  dsc=$(apt-get source --print-uris -qq "$package" | awk '$2 ~ /\.dsc$/ {print $2; exit}')
  [ -n "$dsc" ] || { echo "linux-deps: apt has no source of $package (is there a deb-src entry?)" >&2; exit 1; }
  versions+=("$dsc")
done
key=$( {
  printf '%s\n' "$stage" "${versions[@]}"
  cc --version | head -1
  cmake --version | head -1
  dpkg-query -W -f='${Version}\n' zlib1g-dev
  cat "$stage_file" "$0"
} | sha256sum | cut -c1-16)
prefix=$cache/$stage-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# Two configures at once (the build and the sanitizer build) must not build into one folder.
mkdir -p "$cache"
exec 9>"$cache/.lock-$stage-$key"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
work=$cache/work-$stage-$key log=$cache/build-$stage-$key.log
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
echo "linux-deps: building $stage into $prefix (log: $log)" >&2
(
  exec 3>&2 >"$log" 2>&1
  trap 'echo "linux-deps: $stage failed; the last lines of $log:" >&3; tail -n 30 "$log" >&3' ERR
  # The compiler the key names, whatever CC says; position-independent, as the program, the tests and the fuzzers
  # (gcc's or clang's) link it.
  cross=(-G Ninja -DCMAKE_C_COMPILER=cc -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  # This machine's zlib (zlib1g-dev), linked by the program itself.
  zlib=()
  cd "$work"
  for package in "${sources[@]}"; do
    apt-get source -qq "$package" >/dev/null
  done
  find_source() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1" | head -1; }
  build_stage
)
rm -rf "$work"
touch "$prefix/.complete"
echo "linux-deps: $stage done" >&2
echo "$prefix"

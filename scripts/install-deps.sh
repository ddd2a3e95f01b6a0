#!/usr/bin/env bash
# Installs the Debian packages the build, the tool and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libgl-dev libxkbcommon-dev
  libxcb1-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei fonts-noto-color-emoji fonts-noto-cjk fontconfig locales faketime
  xvfb xauth xdotool xclip x11-utils wmctrl openbox xfwm4 imagemagick python3 python3-gi gir1.2-gtk-3.0
  dbus-daemon xfce4-clipman xfce4-settings parcellite copyq
  weston wl-clipboard qt6-wayland
  clang libclang-rt-14-dev
  desktop-file-utils appstream xdg-utils libfile-mimeinfo-perl
  dpkg-dev file binutils-mingw-w64-x86-64
)
# The Windows build (scripts/build-windows.sh): the MinGW-w64 compilers, Wine for its tests, NASM for libjpeg-turbo's
# SIMD code, Windows' zlib, zip and NSIS for the zip and the installer.
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine nasm libz-mingw-w64-dev zip nsis
)
windows=false
if [ "${1:-}" = "--windows" ]; then
  windows=true
  packages+=("${windows_packages[@]}")
  shift
fi
[ "${1:-}" = "--list" ] && { printf '%s\n' "${packages[@]}"; exit 0; }
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# libzip (scripts/linux-deps.sh) and the Windows dependencies are built from Debian's own source packages: apt needs a
# deb-src entry for the archive the machine already uses.
if ! apt-get source --print-uris -qq libzip >/dev/null 2>&1; then
  list=/etc/apt/sources.list.d/varo-post-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo[@]}" tee /etc/apt/sources.list.d/varo-post-deb-src.list >/dev/null
  fi
  echo "added apt source entries for Debian's source packages"
  "${sudo[@]}" apt-get update -q
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The locales the tests run the tool under, as Chinese and English desktops have them generated. locale -a spells
# them zh_CN.utf8; locale-gen builds those listed in /etc/locale.gen, so they survive its next run.
locales=(zh_CN.UTF-8 zh_TW.UTF-8 en_US.UTF-8)
available=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | sed 's/utf-8$/utf8/')
absent=()
for l in "${locales[@]}"; do
  key=$(echo "$l" | tr '[:upper:]' '[:lower:]' | sed 's/utf-8$/utf8/')
  grep -qx "$key" <<<"$available" || absent+=("$l")
done
if [ ${#absent[@]} -gt 0 ]; then
  echo "generating locales: ${absent[*]}"
  for l in "${absent[@]}"; do
    entry="$l UTF-8"
    if grep -qE "^# *$entry\$" /etc/locale.gen; then
      "${sudo[@]}" sed -i -E "s/^# *($entry)\$/\1/" /etc/locale.gen
    elif ! grep -qx "$entry" /etc/locale.gen; then
      echo "$entry" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
  done
  "${sudo[@]}" locale-gen
fi

#!/usr/bin/env bash
# Renders the default window in a private X server and saves it as docs/screenshot.png (or $1), then saves the post
# at 3x with a real Ctrl+S and keeps a crop of it (the author's line and the post text) as docs/post-3x.png (or $2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshot.png}
out3x=${2:-$root/docs/post-3x.png}
home=$(mktemp -d)
mkdir -p "$home/Desktop"
"$root/scripts/build.sh"
bin=${BUILD_DIR:-$root/build}/app/varo-post
xvfb_log=$(mktemp)
Xvfb -displayfd 5 -screen 0 600x800x24 -nolisten tcp 5>"$xvfb_log.fd" >"$xvfb_log" 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$xvfb_log" "$xvfb_log.fd" "$home"' EXIT
for _ in $(seq 100); do [ -s "$xvfb_log.fd" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$xvfb_log.fd")"
HOME=$home "$bin" & app=$!
id=""
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name 'Varo摄影_朋友圈生成器' 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "window did not appear" >&2; exit 1; }
# Mapped is not yet painted: wait until the artwork shows (a painted post has thousands of colours).
for _ in $(seq 50); do
  import -window "$id" "$out"
  [ "$(identify -format '%k' "$out")" -gt 2000 ] && break
  sleep 0.1
done
echo "wrote $out"
# Ctrl+S opens the save dialog on the desktop folder with a proposed name; Enter takes it.
xdotool key --window "$id" ctrl+s
for _ in $(seq 50); do [ "$(xdotool search --onlyvisible --class varo-post | wc -l)" -gt 1 ] && break; sleep 0.1; done
xdotool key Return
saved=""
for _ in $(seq 100); do
  saved=$(find "$home/Desktop" -name '*.png' | head -1)
  [ -n "$saved" ] && break
  sleep 0.1
done
[ -n "$saved" ] || { echo "Ctrl+S saved nothing" >&2; exit 1; }
convert "$saved" -crop 1176x300+0+672 +repage "$out3x"
echo "wrote $out3x (from $(identify -format '%wx%h' "$saved"))"

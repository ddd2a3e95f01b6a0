#!/usr/bin/env bash
# Renders the default window in a private X server and saves it as docs/screenshot.png (or $1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshot.png}
"$root/scripts/build.sh"
bin=${BUILD_DIR:-$root/build}/app/varo-post
xvfb_log=$(mktemp)
Xvfb -displayfd 5 -screen 0 600x800x24 -nolisten tcp 5>"$xvfb_log.fd" >"$xvfb_log" 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true; rm -f "$xvfb_log" "$xvfb_log.fd"' EXIT
for _ in $(seq 100); do [ -s "$xvfb_log.fd" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$xvfb_log.fd")"
"$bin" & app=$!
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

#!/usr/bin/env bash
# Shows varo-post.exe of the Windows build under Wine in a private X server and saves its window as
# docs/screenshot-windows.png (or $1); with the Linux window's picture as $2, also counts the pixels that differ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshot-windows.png}
linux=${2:-}
build=${BUILD_DIR:-$root/build-windows}
[ -x "$build/wine-run.sh" ] || { echo "no Windows build in $build (scripts/build-windows.sh makes it)" >&2; exit 1; }
work=$(mktemp -d)
xvfb_log=$work/xvfb.log
Xvfb -displayfd 5 -screen 0 600x800x24 -nolisten tcp 5>"$work/fd" >"$xvfb_log" 2>&1 &
xvfb=$!
export VARO_WINEPREFIX=$build/wine-prefix-shot
trap 'kill $app $xvfb 2>/dev/null || true; WINEPREFIX=$VARO_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
      rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/fd" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/fd")"
"$build/wine-run.sh" "$build/app/varo-post.exe" >"$work/app.log" 2>&1 & app=$!
id=""
for _ in $(seq 600); do
  id=$(xdotool search --onlyvisible --name 'Varo摄影_朋友圈生成器' 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }
for _ in $(seq 100); do
  import -window "$id" "$out"
  [ "$(identify -format '%k' "$out")" -gt 2000 ] && break
  sleep 0.1
done
echo "wrote $out"
if [ -n "$linux" ]; then
  # The clock shows the minute each was taken; its row is left out.
  convert "$linux" -crop 392x684+0+24 +repage "$work/linux.png"
  convert "$out" -crop 392x684+0+24 +repage "$work/windows.png"
  differ=$(compare -metric AE "$work/linux.png" "$work/windows.png" "$work/diff.png" 2>&1 || true)
  echo "pixels that differ from $linux below the clock row: $differ"
fi

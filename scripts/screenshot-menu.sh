#!/usr/bin/env bash
# Shows a portrait photo (drawn here) pasted into the main picture and cropped to fill, with the picture menu open,
# in a private X server, and saves the window's part of the screen as docs/picture-menu.png (or $1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/picture-menu.png}
work=$(mktemp -d)
mkdir -p "$work/Desktop"
"$root/scripts/build.sh"
bin=${BUILD_DIR:-$root/build}/app/varo-post
xvfb_log=$work/xvfb.log
Xvfb -displayfd 5 -screen 0 600x800x24 -nolisten tcp 5>"$xvfb_log.fd" >"$xvfb_log" 2>&1 &
xvfb=$!
app=""
clip=""
trap 'kill $app $clip $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$xvfb_log.fd" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$xvfb_log.fd")"
# A 3:4 portrait: sky, sun, a tree on grass.
photo=$work/portrait.png
convert -size 600x800 gradient:'#6FB7E9'-'#F6E7C8' \
  -fill '#F7C948' -draw 'circle 420,170 420,110' \
  -fill '#7A4B2A' -draw 'rectangle 285,430 315,640' \
  -fill '#2F7D3B' -draw 'circle 300,390 300,270' -fill '#3C9A4A' -draw 'circle 250,430 250,360' \
  -fill '#3C9A4A' -draw 'circle 350,430 350,360' \
  -fill '#5DAE4B' -draw 'rectangle 0,620 600,800' "$photo"
xclip -quiet -selection clipboard -t image/png -i "$photo" & clip=$!
HOME=$work LANG=${LANG:-C.UTF-8} "$bin" & app=$!
id=""
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name 'Varo摄影_朋友圈生成器' 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "window did not appear" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$id")"
shown() { xdotool search --onlyvisible --class varo-post | wc -l; }
sleep 1
base=$(shown)
# Opens the picture menu at a window point and waits until it shows (a second window of the tool).
menu_at() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 3
  for _ in $(seq 50); do [ "$(shown)" -gt "$base" ] && return; sleep 0.1; done
  echo "no picture menu: $(shown) windows shown, $base before" >&2
  exit 1
}
menu_closed() {
  for _ in $(seq 50); do [ "$(shown)" -eq "$base" ] && break; sleep 0.1; done
  # The tool takes a moment to show the picture chosen.
  sleep 0.5
}
menu_at 200 400; xdotool key p; menu_closed
menu_at 200 400; xdotool key c; menu_closed
# Ctrl+drag slides the crop down a little, so the sun shows.
xdotool mousemove $((X + 200)) $((Y + 330)) keydown ctrl mousedown 1
for step in $(seq 1 10); do xdotool mousemove $((X + 200)) $((Y + 330 + step * 5)); sleep 0.04; done
xdotool mouseup 1 keyup ctrl
sleep 0.5
menu_at 110 330
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "wrote $out"

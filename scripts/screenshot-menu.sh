#!/usr/bin/env bash
# Shows a portrait photo (drawn here) pasted into the main picture and cropped to fill, with the picture menu open,
# in a private X server, and saves the window's part of the screen as docs/picture-menu.png (or $1); then the page
# menu with two recent posts, under a Chinese locale, as docs/page-menu.png (or $2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/picture-menu.png}
page_out=${2:-$root/docs/page-menu.png}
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

# The page menu: the post saved twice from it, so that the recent list holds both files, then opened on the page.
xdotool key Escape; menu_closed
for name in wedding 旅行; do
  menu_at 30 600; xdotool key s
  for _ in $(seq 50); do [ "$(shown)" -gt "$base" ] && break; sleep 0.1; done
  sleep 0.5
  xdotool key ctrl+a type "$work/Desktop/$name.varopost"
  xdotool key Return
  for _ in $(seq 50); do [ -f "$work/Desktop/$name.varopost" ] && break; sleep 0.1; done
  menu_closed
done
kill $app; wait $app 2>/dev/null || true
HOME=$work LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$bin" & app=$!
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name 'Varo摄影_朋友圈生成器' 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
sleep 1
menu_at 30 330
xdotool key r
sleep 0.5
# Wider than the window: the list of recent posts opens beside the menu.
import -window root -crop "$((600 - X))x${HEIGHT}+${X}+${Y}" +repage "$page_out"
echo "wrote $page_out"

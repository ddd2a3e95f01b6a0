#!/usr/bin/env bash
# Adds photos (drawn here) to the sample post through the picture menu's Add pictures… and Qt's file dialog, in a
# private X server: eight of them for a post of nine pictures, saved as docs/post-nine.png (or $1), then, after an
# undo, three for a post of four, saved as docs/post-four.png (or $2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out9=${1:-$root/docs/post-nine.png}
out4=${2:-$root/docs/post-four.png}
work=$(mktemp -d)
mkdir -p "$work/Desktop"
"$root/scripts/build.sh"
bin=${BUILD_DIR:-$root/build}/app/varo-post
xvfb_log=$work/xvfb.log
Xvfb -displayfd 5 -screen 0 600x800x24 -nolisten tcp 5>"$xvfb_log.fd" >"$xvfb_log" 2>&1 &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$xvfb_log.fd" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$xvfb_log.fd")"
# Landscapes and portraits of sky, sun, hills and water, each of its own colours, on the desktop the dialog opens.
skies=('#6FB7E9' '#F2A65A' '#9AD0EC' '#C7B8EA' '#FFD6A5' '#7FB7BE' '#F4978E' '#A8DADC')
grounds=('#3C9A4A' '#8C5E34' '#2A6F97' '#5E548E' '#BC6C25' '#386641' '#6D597A' '#457B9D')
for i in $(seq 0 7); do
  size=$([ $((i % 3)) -eq 1 ] && echo 600x800 || echo 800x600)
  convert -size "$size" gradient:"${skies[$i]}"-'#FFFFFF' \
    -fill '#F7C948' -draw "circle $((150 + i * 50)),150 $((150 + i * 50)),100" \
    -fill "${grounds[$i]}" -draw "ellipse 200,620 420,200 0,360" -draw "ellipse 640,660 380,240 0,360" \
    "$work/Desktop/photo-$((i + 1)).jpg"
done
HOME=$work LANG=C.UTF-8 LC_ALL=C.UTF-8 "$bin" & app=$!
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
wait_windows() {
  for _ in $(seq 100); do [ "$(shown)" -eq "$1" ] && return; sleep 0.1; done
  echo "expected $1 windows of the tool, $(shown) shown" >&2
  exit 1
}
# Right-clicks a window point, waits for the picture menu and picks an item by its key.
choose() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 3
  wait_windows $((base + 1))
  xdotool key "$3"
}
# Add pictures… with the files named, each in quotes as Qt's dialog takes several.
add() {
  choose "$1" "$2" a
  sleep 0.5
  wait_windows $((base + 1))
  sleep 0.5
  xdotool type --delay 20 "$3"
  xdotool key Return
  wait_windows "$base"
  # The photos are read and decoded on worker threads, then shown.
  sleep 1
}
shoot() {
  xdotool mousemove $((X + 380)) $((Y + 700))
  sleep 0.3
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
  echo "wrote $1"
}
add 150 400 '"photo-1.jpg" "photo-2.jpg" "photo-3.jpg" "photo-4.jpg" "photo-5.jpg" "photo-6.jpg" "photo-7.jpg" "photo-8.jpg"'
shoot "$out9"
choose 125 351 u
wait_windows "$base"
sleep 1
add 160 410 '"photo-2.jpg" "photo-4.jpg" "photo-6.jpg"'
shoot "$out4"

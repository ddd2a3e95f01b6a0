#!/usr/bin/env bash
# Writes the BMPs ImageMagick makes by default (a 124-byte BITMAPV5HEADER: bit fields and alpha for a picture
# with alpha, 24 bits or a colour table otherwise), each beside the 8-bit PNG it was converted from, which
# picture_bmp_test decodes to compare. Rerun after a change of ImageMagick and commit what changed.
#
# usage: tests/unit/data/make_imagemagick_bmps.sh
set -euo pipefail
cd "$(dirname "$0")"
im=(convert -strip -define png:exclude-chunks=date,time)

# Colours across, alpha from opaque at the top to transparent at the bottom.
"${im[@]}" -size 7x13 gradient:'#ff2000-#0040ff' -rotate 90 \( -size 13x7 gradient:white-black \) \
  -alpha off -compose CopyOpacity -composite -depth 8 PNG32:imagemagick-alpha.png
"${im[@]}" imagemagick-alpha.png imagemagick-alpha.bmp
# The same colours without alpha.
"${im[@]}" imagemagick-alpha.png -alpha off -depth 8 PNG24:imagemagick-opaque.png
"${im[@]}" imagemagick-opaque.png imagemagick-opaque.bmp
# Six colours in a palette PNG, which ImageMagick writes through a colour table.
"${im[@]}" -size 13x7 xc:'#102030' -fill '#e04010' -draw 'rectangle 2,1 6,3' -fill '#20c040' -draw 'point 9,2' \
  -fill '#f0f0f0' -draw 'line 0,6 12,6' -fill '#8000ff' -draw 'point 11,0' -fill '#ffff00' -draw 'point 0,0' \
  -depth 8 PNG8:imagemagick-palette.png
"${im[@]}" imagemagick-palette.png imagemagick-palette.bmp
for f in imagemagick-*.bmp; do
  printf '%s: info header %d bytes, %d bits, compression %d\n' "$f" \
    "$(od -An -tu4 -j14 -N4 "$f")" "$(od -An -tu2 -j28 -N2 "$f")" "$(od -An -tu4 -j30 -N4 "$f")"
done

#!/usr/bin/python3
"""Verifies the committed artwork has the exact sizes and encodings the program embeds."""
import os
import struct
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PNGS = {"icon_strip.png": (1309, 162), "heart.png": (30, 26), "dots.png": (44, 23),
        "app_icon_64.png": (64, 64), "app_icon_32.png": (32, 32)}
JPEGS = {"cover.jpg": ((705, 405), True), "avatar.jpg": ((64, 64), False), "main.jpg": ((330, 264), True),
         "cover_3x.jpg": ((2115, 1215), True), "avatar_3x.jpg": ((192, 192), False),
         "main_3x.jpg": ((990, 792), True)}


def png_header(path):
    with open(path, "rb") as f:
        data = f.read(33)
    w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    return (w, h), depth, ctype, interlace


def jpeg_frame(path):
    """Returns (progressive, components, (w, h)) from the first SOF marker."""
    with open(path, "rb") as f:
        data = f.read()
    i = 2
    while i < len(data):
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return marker == 0xC2, data[i + 9], (w, h)
        i += 2 + length
    raise ValueError("no SOF marker in " + path)


def main():
    bad = []
    for name, size in PNGS.items():
        got = png_header(os.path.join(HERE, name))
        if got != (size, 8, 6, 0):
            bad.append(f"{name}: size/depth/colour type/interlace {got}, want {(size, 8, 6, 0)}")
    for name, (size, prog) in JPEGS.items():
        got = jpeg_frame(os.path.join(HERE, name))
        if got != (prog, 3, size):
            bad.append(f"{name}: progressive/components/size {got}, want {(prog, 3, size)}")
    ico = Image.open(os.path.join(HERE, "app_icon.ico"))
    sizes = sorted(ico.info.get("sizes", []))
    if sizes != [(32, 32), (64, 64)]:
        bad.append(f"app_icon.ico: sizes {sizes}")
    with open(os.path.join(HERE, "app_icon.ico"), "rb") as f:
        raw = f.read()
    count = struct.unpack("<H", raw[4:6])[0]
    for k in range(count):
        _, _, _, _, _, bpp, _, _ = struct.unpack("<BBBBHHII", raw[6 + 16 * k:22 + 16 * k])
        if bpp != 32:
            bad.append(f"app_icon.ico: entry {k} is {bpp} bpp")
    for line in bad:
        print("FAIL", line)
    print("artwork ok" if not bad else f"{len(bad)} problem(s)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The shown window hands the program icon to the window manager at 32 x 32 and 64 x 64, pixel for pixel."""

import os
import struct
import unittest
import zlib

import xsession as xs

BINARY = os.environ["VARO_POST_BINARY"]
ASSETS = os.environ["VARO_ASSETS_DIR"]


def png_argb(path):
    """Pixels of an 8-bit RGBA, non-interlaced PNG as ARGB integers, the form _NET_WM_ICON carries."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), f"{path}: only 8-bit RGBA without interlace is read here"
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(row)
        previous = row
    pixels = []
    for row in rows:
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels.append(a << 24 | r << 16 | g << 8 | b)
    return width, height, pixels


def premultiplied(argb):
    """(a, r, g, b) with colour scaled by alpha: Qt keeps pixmaps premultiplied, so only this form survives intact."""
    a = argb >> 24
    return (a,) + tuple(round((argb >> shift & 0xFF) * a / 255) for shift in (16, 8, 0))


class WindowIconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = xs.Session()
        cls.addClassCleanup(cls.session.close)
        cls.program = cls.session.start_program(BINARY)
        cls.icons = {(w, h): pixels for w, h, pixels in cls.session.net_wm_icons(cls.program.window)}

    def test_icon_sizes_are_exactly_32_and_64(self):
        self.assertEqual(sorted(self.icons), [(32, 32), (64, 64)])

    def test_each_size_is_the_matching_artwork_file_unscaled(self):
        for name in ("app_icon_32.png", "app_icon_64.png"):
            with self.subTest(name):
                width, height, expected = png_argb(os.path.join(ASSETS, name))
                self.assertIn((width, height), self.icons)
                got = [premultiplied(p) for p in self.icons[(width, height)]]
                want = [premultiplied(p) for p in expected]
                differing = sum(1 for a, b in zip(got, want) if max(abs(x - y) for x, y in zip(a, b)) > 1)
                self.assertEqual(differing, 0, f"{differing} of {len(expected)} pixels differ from {name}")

    def test_icon_has_a_transparent_surround_and_an_opaque_mark(self):
        for (width, height), pixels in self.icons.items():
            with self.subTest(size=width):
                alphas = [p >> 24 for p in pixels]
                self.assertEqual(alphas[0], 0, "top-left corner should be transparent")
                self.assertGreater(sum(1 for a in alphas if a == 255), width * height // 10)


if __name__ == "__main__":
    xs.run()

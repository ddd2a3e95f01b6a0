#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: small valid PNG, BMP, ICO/CUR, GIF and PCX files and Exif blocks written by
hand, JPEGs from the jpeg_seeds tool (libjpeg) and copies of them with Exif orientations, and copies with a
trailing hint for fuzz_hint.

usage: make_corpus.py OUT_DIR [--jpeg-seeds PATH_TO_jpeg_seeds]

Every seed is deterministic, so a corpus made twice is byte for byte the same.
"""

import argparse
import os
import struct
import subprocess
import sys
import zlib

# --- PNG ---------------------------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def sample(x, y, c, depth):
    return (x * 37 + y * 91 + c * 53 + (x ^ y) * 11) % (1 << depth)


def pack_row(values, depth):
    """Samples of one row as bytes: sub-byte depths are packed high bits first, 16 bits big-endian."""
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if depth == 8:
        return bytes(values)
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_rows(rows, bpp, first_filter):
    out, previous = bytearray(), bytes(len(rows[0])) if rows else b""
    for n, row in enumerate(rows):
        kind = (first_filter + n) % 5
        out.append(kind)
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            out.append((x - predictor) & 0xFF)
        previous = row
    return bytes(out)


def png_image_data(width, height, color_type, depth, interlaced, first_filter, index_limit):
    channels = CHANNELS[color_type]
    bpp = max(1, channels * depth // 8)

    def rows_of(xs, ys):
        rows = []
        for y in ys:
            values = []
            for x in xs:
                for c in range(channels):
                    values.append(sample(x, y, c, depth) % index_limit)
            rows.append(pack_row(values, depth))
        return rows

    if not interlaced:
        return filter_rows(rows_of(range(width), range(height)), bpp, first_filter)
    data = b""
    for x0, y0, dx, dy in ADAM7:
        xs, ys = range(x0, width, dx), range(y0, height, dy)
        if len(xs) and len(ys):
            data += filter_rows(rows_of(xs, ys), bpp, first_filter)
    return data


def png(width, height, color_type, depth, interlaced=False, extra=(), idat_parts=1, first_filter=0, palette_size=None,
        trns=None, level=9):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 1 if interlaced else 0)
    out = PNG_SIGNATURE + chunk(b"IHDR", ihdr)
    for kind, data in extra:
        out += chunk(kind, data)
    entries = palette_size or (1 << depth)
    if color_type == 3:
        out += chunk(b"PLTE", b"".join(bytes((i * 29 % 256, i * 71 % 256, (255 - i) % 256)) for i in range(entries)))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    compressed = zlib.compress(png_image_data(width, height, color_type, depth, interlaced, first_filter,
                                               entries if color_type == 3 else 1 << depth), level)
    step = max(1, -(-len(compressed) // idat_parts))
    for i in range(0, len(compressed), step):
        out += chunk(b"IDAT", compressed[i:i + step])
    return out + chunk(b"IEND", b"")


def png_seeds():
    seeds = {}
    for depth in (1, 2, 4, 8, 16):
        seeds[f"grey-{depth}"] = png(7, 5, 0, depth, first_filter=depth)
    for depth in (1, 2, 4, 8):
        seeds[f"palette-{depth}"] = png(9, 4, 3, depth, first_filter=depth + 1)
    for depth in (8, 16):
        seeds[f"rgb-{depth}"] = png(5, 6, 2, depth, first_filter=2)
        seeds[f"grey-alpha-{depth}"] = png(4, 4, 4, depth, first_filter=3)
        seeds[f"rgba-{depth}"] = png(6, 3, 6, depth, first_filter=4)
    seeds["rgba-interlaced"] = png(11, 9, 6, 8, interlaced=True, first_filter=1)
    seeds["palette-2-interlaced"] = png(9, 9, 3, 2, interlaced=True)
    seeds["grey-16-interlaced"] = png(3, 10, 0, 16, interlaced=True)
    seeds["rgb-1x1"] = png(1, 1, 2, 8)
    seeds["palette-trns-short"] = png(8, 3, 3, 4, palette_size=10, trns=bytes([0, 128, 255]))
    seeds["grey-trns"] = png(5, 5, 0, 8, trns=struct.pack(">H", 37))
    seeds["rgb-trns"] = png(5, 5, 2, 16, trns=struct.pack(">HHH", 1, 2, 3))
    seeds["split-idat"] = png(16, 16, 6, 8, idat_parts=5, level=0)
    ancillary = [
        (b"gAMA", struct.pack(">I", 45455)),
        (b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)),
        (b"sRGB", b"\x00"),
        (b"pHYs", struct.pack(">IIB", 2835, 2835, 1)),
        (b"sBIT", b"\x05\x06\x05"),
        (b"tIME", struct.pack(">HBBBBB", 2024, 1, 2, 3, 4, 5)),
        (b"tEXt", b"Title\x00varo"),
        (b"zTXt", b"Comment\x00\x00" + zlib.compress(b"seed " * 20)),
        (b"iTXt", b"Author\x00\x00\x00en\x00\x00varo"),
        (b"iCCP", b"icc\x00\x00" + zlib.compress(b"\x00" * 128)),
        (b"vaRo", b"private"),
    ]
    seeds["ancillary"] = png(6, 6, 2, 8, extra=ancillary)
    seeds["background"] = png(4, 4, 0, 8, extra=[(b"bKGD", struct.pack(">H", 9))])
    return seeds


# --- BMP and icon bitmaps -------------------------------------------------------------------------

def dib_parts(width, height, bits, palette_size=None, colours_used=None, icon=False, mask=True, alpha=False):
    """BITMAPINFOHEADER, colour table and bottom-up rows; icons double the height and append the AND mask."""
    table = palette_size if palette_size is not None else ((1 << bits) if bits <= 8 else 0)
    used = colours_used if colours_used is not None else table
    rows_height = abs(height)
    stored_height = 2 * rows_height if icon else height
    header = struct.pack("<IiiHHIIiiII", 40, width, stored_height, 1, bits, 0, 0, 2835, 2835, used, 0)
    palette = b"".join(bytes(((i * 67) % 256, (i * 19) % 256, (255 - i * 5) % 256, 0)) for i in range(table))
    stride = ((bits * width + 31) // 32) * 4
    pixels = bytearray()
    for row in range(rows_height):
        if bits <= 8:
            # A few indices past a short table, which must read as black.
            line = pack_row([(x + 2 * row) % min(1 << bits, table + 2) for x in range(width)], bits)
        else:
            line = b"".join(bytes(((x * 40) % 256, (row * 60) % 256, (x * row * 7) % 256, (x * 50) % 256 if alpha else 0)[:bits // 8])
                            for x in range(width))
        pixels += line + bytes(stride - len(line))
    if icon and mask:
        mask_stride = ((width + 31) // 32) * 4
        for row in range(rows_height):
            line = pack_row([int((x + row) % 3 == 0) for x in range(width)], 1)
            pixels += line + bytes(mask_stride - len(line))
    return header, palette, bytes(pixels)


def dib(*args, **kwargs):
    return b"".join(dib_parts(*args, **kwargs))


def bmp(width, height, bits, gap=0, **kwargs):
    """A BMP file; `gap` spare bytes between the colour table and the pixels, which the offset field skips."""
    header, palette, pixels = dib_parts(width, height, bits, **kwargs)
    offset = 14 + len(header) + len(palette) + gap
    body = header + palette + bytes(gap) + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def mask_shift(mask):
    return (mask & -mask).bit_length() - 1 if mask else 0


def bmp_masked(width, height, bits, info_bytes, compression, masks, palette_size=0, colour_space=b"BGRs",
               profile=b"", profile_kind=None):
    """A BMP with a 40-, 52-, 56-, 108- or 124-byte info header and red, green, blue and alpha masks: in the
    header from 52 bytes (alpha from 56), after a 40-byte one for BI_BITFIELDS (3) and BI_ALPHABITFIELDS (6).
    Pixels of 16 or 32 bits fill every mask's range; others index the colour table."""
    stride = ((bits * width + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", info_bytes, width, height, 1, bits, compression, stride * abs(height),
                         2835, 2835, palette_size, 0)
    extra = b""
    if info_bytes >= 52:
        header += b"".join(struct.pack("<I", m) for m in masks[:4 if info_bytes >= 56 else 3])
    elif compression in (3, 6):
        extra = b"".join(struct.pack("<I", m) for m in masks[:4 if compression == 6 else 3])
    if info_bytes >= 108:
        header += colour_space + bytes(36) + struct.pack("<III", 0x23333, 0x23333, 0x23333)
    if info_bytes >= 124:
        header += struct.pack("<IIII", 4, 0, 0, 0)  # profile offset and size are set below
    header = header[:info_bytes].ljust(info_bytes, b"\0")
    table = b"".join(bytes(((i * 67) % 256, (i * 19) % 256, (255 - i * 5) % 256, 0)) for i in range(palette_size))
    pixels = bytearray()
    for row in range(abs(height)):
        if bits <= 8:
            line = pack_row([(x + 2 * row) % (1 << bits) for x in range(width)], bits)
        else:
            line = bytearray()
            for x in range(width):
                value = 0
                for c, mask in enumerate(masks):
                    if mask:
                        top = mask >> mask_shift(mask)
                        level = [0, top, (x * 97 + row * 31 + c * 13) % (top + 1)][(x + row + c) % 3]
                        value |= (level << mask_shift(mask)) & mask
                line += struct.pack("<I", value)[:bits // 8]
        pixels += line + bytes(stride - len(line))
    offset = 14 + len(header) + len(extra) + len(table)
    body = bytearray(header + extra + table + bytes(pixels))
    if profile:
        # The profile's offset counts from the info header, after the pixels as Windows writes it.
        struct.pack_into("<II", body, 112, len(body), len(profile))
        body += profile
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + bytes(body)


def bmp_seeds():
    seeds = {}
    bgra = (0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    shuffled = (0xFF, 0xFF000000, 0xFF00, 0)
    shuffled_alpha = (0xFF00, 0xFF, 0xFF000000, 0xFF0000)
    for info_bytes in (40, 52, 56, 108, 124):
        seeds[f"bitfields-32-header-{info_bytes}"] = bmp_masked(5, 3, 32, info_bytes, 3, shuffled_alpha)
        seeds[f"bitfields-16-565-header-{info_bytes}"] = bmp_masked(5, 3, 16, info_bytes, 3, (0xF800, 0x7E0, 0x1F, 0))
        seeds[f"rgb-32-header-{info_bytes}"] = bmp_masked(4, 2, 32, info_bytes, 0, bgra)
    for info_bytes in (108, 124):
        seeds[f"bits-8-header-{info_bytes}"] = bmp_masked(6, 3, 8, info_bytes, 0, bgra, palette_size=256)
        seeds[f"bits-4-header-{info_bytes}-short-table"] = bmp_masked(5, 2, 4, info_bytes, 0, bgra, palette_size=6)
    seeds["alpha-bitfields-32"] = bmp_masked(5, 3, 32, 40, 6, shuffled_alpha)
    seeds["alpha-bitfields-16-4444"] = bmp_masked(4, 3, 16, 40, 6, (0xF00, 0xF0, 0xF, 0xF000))
    seeds["bitfields-32-top-down-v5"] = bmp_masked(4, -3, 32, 124, 3, bgra)
    seeds["bitfields-32-shuffled"] = bmp_masked(4, 3, 32, 40, 3, shuffled)
    seeds["bitfields-32-111110"] = bmp_masked(3, 2, 32, 40, 3, (0xFFE00000, 0x1FFC00, 0x3FF, 0))
    seeds["bitfields-32-7187"] = bmp_masked(3, 2, 32, 40, 3, (0xFE000000, 0x1FFFF80, 0x7F, 0))
    seeds["bitfields-32-1010102-v5"] = bmp_masked(3, 2, 32, 124, 3, (0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000))
    seeds["bitfields-16-231"] = bmp_masked(4, 2, 16, 40, 3, (0x30, 0xE, 0x1, 0))
    seeds["bitfields-16-5551-v5"] = bmp_masked(4, 2, 16, 124, 3, (0x7C00, 0x3E0, 0x1F, 0x8000))
    seeds["bitfields-16-with-table"] = bmp_masked(4, 2, 16, 40, 3, (0xF800, 0x7E0, 0x1F, 0), palette_size=4)
    seeds["bits-16-default-555"] = bmp_masked(4, 2, 16, 40, 0, (0x7C00, 0x3E0, 0x1F, 0))
    seeds["v5-embedded-profile"] = bmp_masked(3, 2, 32, 124, 3, bgra, colour_space=b"DEBM", profile=bytes(range(64)))
    seeds["v5-linked-profile"] = bmp_masked(3, 2, 32, 124, 3, bgra, colour_space=b"KNIL",
                                            profile=b"C:\\Windows\\System32\\spool\\drivers\\color\\x.icc\0")
    # Files ImageMagick wrote, as the unit tests compare them.
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "unit", "data")
    for file in sorted(os.listdir(data)):
        if file.endswith(".bmp"):
            with open(os.path.join(data, file), "rb") as f:
                seeds[file] = f.read()
    for bits in (1, 4, 8, 24, 32):
        seeds[f"bits-{bits}"] = bmp(7, 5, bits)
        seeds[f"bits-{bits}-top-down"] = bmp(5, -3, bits)
    seeds["bits-1-wide"] = bmp(33, 2, 1)
    seeds["bits-8-colours-used-zero"] = bmp(4, 4, 8, colours_used=0)
    seeds["bits-8-short-table"] = bmp(6, 2, 8, palette_size=5)
    seeds["bits-4-gap-before-pixels"] = bmp(3, 3, 4, gap=6)
    seeds["bits-24-1x1"] = bmp(1, 1, 24)
    return seeds


def icon_file(kind, images):
    """ICO (kind 1) or CUR (kind 2): directory then each image's bytes."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for data, width, height, bits in images:
        # Cursors keep their hotspot where icons keep planes and depth.
        planes, depth = (1, bits) if kind == 1 else (width // 2, height // 2)
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, planes, depth, len(data), offset + len(body))
        body += data
    return out + body


def icon_seeds():
    seeds = {}
    for bits in (1, 4, 8, 24, 32):
        seeds[f"dib-{bits}"] = icon_file(1, [(dib(6, 6, bits, icon=True), 6, 6, bits)])
    seeds["dib-32-alpha"] = icon_file(1, [(dib(5, 5, 32, icon=True, alpha=True), 5, 5, 32)])
    seeds["dib-32-no-mask"] = icon_file(1, [(dib(4, 4, 32, icon=True, mask=False), 4, 4, 32)])
    seeds["png-entry"] = icon_file(1, [(png(8, 8, 6, 8), 8, 8, 32)])
    seeds["mixed"] = icon_file(1, [(dib(4, 4, 4, icon=True), 4, 4, 4), (png(6, 6, 6, 8), 6, 6, 32),
                                   (dib(6, 6, 24, icon=True), 6, 6, 24)])
    seeds["cursor.cur"] = icon_file(2, [(dib(8, 8, 1, icon=True), 8, 8, 1)])
    return seeds


# --- GIF -----------------------------------------------------------------------------------------

class BitWriter:
    def __init__(self):
        self.out, self.acc, self.bits = bytearray(), 0, 0

    def put(self, code, size):
        self.acc |= code << self.bits
        self.bits += size
        while self.bits >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.bits -= 8

    def finish(self):
        if self.bits:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


def lzw(indices, min_code_size):
    """GIF LZW with the code-width and table-full rules giflib's decoder follows."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    writer = BitWriter()
    state = {}

    def reset():
        state["table"] = {(i,): i for i in range(clear)}
        state["next"], state["size"] = end + 1, min_code_size + 1

    def emit(code):
        writer.put(code, state["size"])
        if state["next"] >= (1 << state["size"]) and state["size"] < 12:
            state["size"] += 1

    reset()
    emit(clear)
    current = ()
    for k in indices:
        extended = current + (k,)
        if extended in state["table"]:
            current = extended
            continue
        emit(state["table"][current])
        current = (k,)
        if state["next"] >= 4095:
            emit(clear)
            reset()
        else:
            state["table"][extended] = state["next"]
            state["next"] += 1
    if current:
        emit(state["table"][current])
    emit(end)
    return writer.finish()


def sub_blocks(data):
    out = b""
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        out += bytes([len(part)]) + part
    return out + b"\x00"


def colour_table(count):
    size_bits = max(1, (count - 1).bit_length())
    entries = 1 << size_bits
    return size_bits - 1, b"".join(bytes(((i * 85) % 256, (i * 40) % 256, (255 - i * 30) % 256)) for i in range(entries))


def gif(width, height, frames, colours=4, version=b"GIF89a", loop=False, comment=False):
    size_field, table = colour_table(colours)
    out = version + struct.pack("<HHBBB", width, height, 0x80 | 0x70 | size_field, 0, 0) + table
    if loop:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    if comment:
        out += b"\x21\xFE" + sub_blocks(b"made by make_corpus.py")
    for f in frames:
        if f.get("control", True):
            transparent = f.get("transparent", -1)
            packed = (f.get("disposal", 0) << 2) | (1 if transparent >= 0 else 0)
            out += b"\x21\xF9\x04" + struct.pack("<BHB", packed, f.get("delay", 5), max(transparent, 0)) + b"\x00"
        fw, fh = f["width"], f["height"]
        local = f.get("local", 0)
        interlaced = f.get("interlaced", False)
        packed = (0x40 if interlaced else 0)
        local_table = b""
        if local:
            local_size, local_table = colour_table(local)
            packed |= 0x80 | local_size
        out += b"\x2C" + struct.pack("<HHHHB", f.get("left", 0), f.get("top", 0), fw, fh, packed) + local_table
        rows = [[(x + y + f.get("shift", 0)) % max(local or colours, 2) for x in range(fw)] for y in range(fh)]
        if interlaced:
            order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, fh, step)]
            rows = [rows[y] for y in order]
        indices = [i for row in rows for i in row]
        code_size = max(2, (max(local or colours, 2) - 1).bit_length())
        out += bytes([code_size]) + sub_blocks(lzw(indices, code_size))
    return out + b"\x3B"


def gif_seeds():
    seeds = {}
    seeds["still"] = gif(6, 4, [{"width": 6, "height": 4}])
    seeds["still-87a"] = gif(5, 5, [{"width": 5, "height": 5, "control": False}], version=b"GIF87a")
    seeds["interlaced"] = gif(4, 11, [{"width": 4, "height": 11, "interlaced": True}])
    seeds["animated"] = gif(8, 6, [
        {"width": 6, "height": 5, "disposal": 1, "transparent": 3},
        {"left": 1, "width": 6, "height": 5, "disposal": 2, "delay": 0, "shift": 1, "interlaced": True},
        {"left": 2, "top": 1, "width": 6, "height": 5, "disposal": 3, "local": 4, "shift": 2},
        {"left": 3, "top": 2, "width": 4, "height": 3, "disposal": 3, "shift": 3},
    ], loop=True, comment=True)
    seeds["off-screen-frame"] = gif(4, 4, [{"left": 2, "top": 2, "width": 5, "height": 5}])
    seeds["many-colours"] = gif(16, 16, [{"width": 16, "height": 16}], colours=256)
    seeds["long-run"] = gif(64, 64, [{"width": 64, "height": 64, "shift": 0}], colours=2)
    return seeds


# --- PCX -----------------------------------------------------------------------------------------

def pcx_rle(data):
    out, i = bytearray(), 0
    while i < len(data):
        run = 1
        while i + run < len(data) and data[i + run] == data[i] and run < 63:
            run += 1
        if run > 1 or data[i] >= 0xC0:
            out += bytes([0xC0 | run, data[i]])
        else:
            out.append(data[i])
        i += run
    return bytes(out)


def pcx(width, height, bits, planes, version=5, runs_across_lines=False):
    bytes_per_line = ((width * bits + 7) // 8 + 1) & ~1
    palette16 = b"".join(bytes(((i * 16) % 256, (i * 48) % 256, (255 - i * 16) % 256)) for i in range(16))
    header = struct.pack("<BBBBHHHHHH", 0x0A, version, 1, bits, 0, 0, width - 1, height - 1, 72, 72) + palette16
    header += struct.pack("<BBHHHH", 0, planes, bytes_per_line, 1, 0, 0)
    header += bytes(128 - len(header))
    lines = []
    for y in range(height):
        line = b""
        for p in range(planes):
            if bits == 8:
                values = bytes(((x * 13 + y * 7 + p * 90) % 256) for x in range(width))
            else:
                values = pack_row([(x + y + p) % 2 for x in range(width)], 1)
            line += values + bytes(bytes_per_line - len(values))
        lines.append(line)
    body = pcx_rle(b"".join(lines)) if runs_across_lines else b"".join(pcx_rle(line) for line in lines)
    trailer = b""
    if bits == 8 and planes == 1:
        trailer = b"\x0C" + b"".join(bytes((i, (i * 3) % 256, 255 - i)) for i in range(256))
    return header + body + trailer


def pcx_seeds():
    return {
        "indexed": pcx(9, 4, 8, 1),
        "rgb": pcx(7, 5, 8, 3),
        "mono": pcx(17, 3, 1, 1),
        "ega": pcx(9, 6, 1, 4, version=2),
        "runs-across-lines": pcx(16, 8, 8, 1, runs_across_lines=True),
        "version-0": pcx(4, 4, 8, 3, version=0),
    }


# --- Exif ----------------------------------------------------------------------------------------

def tiff_ifd(entries, next_offset, e):
    """One IFD: (tag, type, count, 4-byte value field) entries and the offset of the next IFD."""
    out = struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        out += struct.pack(e + "HHI", tag, kind, count) + value
    return out + struct.pack(e + "I", next_offset)


def exif_block(orientation, big_endian=False, phone=False, orientation_type=3, loop=False):
    """An APP1 payload. phone: IFD0 as cameras write it (make, model, resolution, an Exif sub-IFD), then an
    IFD1 for the thumbnail that says orientation 1; loop: IFD0 names itself as the next IFD."""
    e = ">" if big_endian else "<"
    header = (b"MM\0*" if big_endian else b"II*\0") + struct.pack(e + "I", 8)
    tag = (0x0112, orientation_type, 1, struct.pack(e + "HH", orientation, 0))
    if not phone:
        return b"Exif\0\0" + header + tiff_ifd([tag], 8 if loop else 0, e)
    count = 5
    rational_at = 8 + 2 + 12 * count + 4
    sub_at = rational_at + 8
    sub = tiff_ifd([(0x9000, 7, 4, b"0232")], 0, e)
    ifd1_at = sub_at + len(sub)
    ifd0 = tiff_ifd([(0x010F, 2, 4, b"Ph\0\0"), (0x0110, 2, 4, b"X1\0\0"), tag,
                     (0x011A, 5, 1, struct.pack(e + "I", rational_at)), (0x8769, 4, 1, struct.pack(e + "I", sub_at))],
                    8 if loop else ifd1_at, e)
    ifd1 = tiff_ifd([(0x0112, 3, 1, struct.pack(e + "HH", 1, 0)), (0x0201, 4, 1, struct.pack(e + "I", 0)),
                     (0x0202, 4, 1, struct.pack(e + "I", 0))], 0, e)
    return b"Exif\0\0" + header + ifd0 + struct.pack(e + "II", 72, 1) + sub + ifd1


def exif_seeds():
    seeds = {}
    for o in range(1, 9):
        seeds[f"le-{o}"] = exif_block(o)
        seeds[f"phone-be-{o}"] = exif_block(o, big_endian=True, phone=True)
    seeds["phone-le-6"] = exif_block(6, phone=True)
    seeds["loop-be-8"] = exif_block(8, big_endian=True, loop=True)
    seeds["phone-loop-le-5"] = exif_block(5, phone=True, loop=True)
    seeds["type-long-6"] = exif_block(6, orientation_type=4)
    return seeds


def app1(payload):
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def oriented_jpeg_seeds(jpegs):
    """JPEG seeds with Exif blocks right after SOI: every orientation, odd sizes, other colour models, and
    the layouts that decide which block counts."""
    out = {}

    def add(name, base, *payloads):
        if base in jpegs:
            out[name] = jpegs[base][:2] + b"".join(app1(p) for p in payloads) + jpegs[base][2:]

    for o in range(1, 9):
        add(f"oriented-{o}-baseline-420", "baseline-420", exif_block(o, big_endian=o % 2 == 0, phone=True))
    add("oriented-8-baseline-444-odd", "baseline-444-odd", exif_block(8))
    add("oriented-6-progressive", "progressive", exif_block(6, phone=True))
    add("oriented-7-progressive-grey", "progressive-grey", exif_block(7, big_endian=True))
    add("oriented-5-cmyk", "cmyk", exif_block(5))
    add("oriented-6-restart-rows", "restart-rows", exif_block(6, big_endian=True))
    add("oriented-6-after-xmp", "baseline-420", b"http://ns.adobe.com/xap/1.0/\0<x/>", exif_block(6))
    add("oriented-two-blocks", "baseline-420", exif_block(6), exif_block(3, big_endian=True))
    return out


# --- hint seeds ----------------------------------------------------------------------------------

def with_sof_size(jpeg, width, height):
    """The JPEG with its frame header claiming another size."""
    data = bytearray(jpeg)
    for i in range(2, len(data) - 8):
        if data[i] == 0xFF and data[i + 1] in (0xC0, 0xC1, 0xC2, 0xC9, 0xCA):
            data[i + 5:i + 9] = struct.pack(">HH", height, width)
            return bytes(data)
    return None


def hint_seeds(seeds_by_dir):
    """Each seed with a few trailing hints (two little-endian words: minimum width, minimum height)."""
    hints = [(0, 0), (1, 1), (3, 2), (9, 9), (65535, 65535)]
    out = {}
    for directory, seeds in seeds_by_dir.items():
        for name, data in seeds.items():
            for n, (w, h) in enumerate(hints):
                if directory != "jpeg" and n > 1:
                    continue
                out[f"{directory}-{os.path.splitext(name)[0]}-{n}"] = data + struct.pack("<HH", w, h)
    jpegs = seeds_by_dir.get("jpeg", {})
    for name in ("baseline-420", "progressive"):
        if name in jpegs:
            # Over the budget at natural size, small at 1/8.
            huge = with_sof_size(jpegs[name], 10000, 10000)
            if huge:
                out[f"jpeg-{name}-10000-square"] = huge + struct.pack("<HH", 1000, 1000)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--jpeg-seeds", help="the jpeg_seeds tool built next to the fuzzers")
    args = parser.parse_args()

    seeds_by_dir = {"png": png_seeds(), "bmp": bmp_seeds(), "icon": icon_seeds(), "gif": gif_seeds(), "pcx": pcx_seeds(),
                    "exif": exif_seeds()}
    extensions = {"png": ".png", "bmp": ".bmp", "icon": ".ico", "gif": ".gif", "pcx": ".pcx", "exif": ".bin",
                  "hint": ".bin"}
    if args.jpeg_seeds:
        jpeg_dir = os.path.join(args.out_dir, "jpeg")
        os.makedirs(jpeg_dir, exist_ok=True)
        subprocess.run([args.jpeg_seeds, jpeg_dir], check=True)
        seeds_by_dir["jpeg"] = {}
        for file in sorted(os.listdir(jpeg_dir)):
            with open(os.path.join(jpeg_dir, file), "rb") as f:
                seeds_by_dir["jpeg"][os.path.splitext(file)[0]] = f.read()
        for name, data in oriented_jpeg_seeds(seeds_by_dir["jpeg"]).items():
            with open(os.path.join(jpeg_dir, name + ".jpg"), "wb") as f:
                f.write(data)
            seeds_by_dir["jpeg"][name] = data
    seeds_by_dir["hint"] = hint_seeds(seeds_by_dir)

    total = 0
    for directory, seeds in seeds_by_dir.items():
        path = os.path.join(args.out_dir, directory)
        os.makedirs(path, exist_ok=True)
        if directory == "jpeg":
            total += len(seeds)
            continue
        for name, data in seeds.items():
            file = name if "." in name else name + extensions[directory]
            with open(os.path.join(path, file), "wb") as f:
                f.write(data)
            total += 1
    print(f"make_corpus: {total} seeds in {args.out_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

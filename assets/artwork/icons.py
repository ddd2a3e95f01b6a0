"""Flat artwork: status-bar strip, like heart, comment dots and the program icon."""
import math

import numpy as np

from .common import (hexrgb, poly_mask, seg_dist, rrect_sdf, squircle_sdf, angle_in,
                     downsample, save_png_rgba, save_ico, mix)

GREY = hexrgb("#8a8a8a")
BLUE_GREY = hexrgb("#576b95")


class Canvas:
    """Premultiplied RGBA canvas whose shapes are described in display units.

    The file is shown squeezed to a display size, so geometry is authored in
    display pixels and sampled at file resolution times `ss` for anti-aliasing.
    """

    def __init__(self, w, h, disp_w, disp_h, ss=4):
        self.w, self.h, self.ss = w, h, ss
        sy, sx = np.mgrid[0:h * ss, 0:w * ss].astype(np.float64)
        self.x = (sx + 0.5) / ss * disp_w / w
        self.y = (sy + 0.5) / ss * disp_h / h
        fy, fx = np.mgrid[0:h, 0:w].astype(np.float64)
        self.fx = (fx + 0.5) * disp_w / w
        self.fy = (fy + 0.5) * disp_h / h
        self.rgb = np.zeros((h, w, 3))
        self.a = np.zeros((h, w))

    def cover(self, mask):
        return downsample(mask.astype(np.float64), self.ss)

    def paint(self, mask, colour):
        """Composite a coverage mask with a colour (constant or per-pixel)."""
        cov = self.cover(mask)
        col = np.broadcast_to(np.asarray(colour, dtype=np.float64), self.rgb.shape)
        self.rgb = self.rgb * (1 - cov[..., None]) + col * cov[..., None]
        self.a = self.a * (1 - cov) + cov

    def rgba(self):
        a = self.a[..., None]
        rgb = np.where(a > 0, self.rgb / np.maximum(a, 1e-9), 0)
        return np.concatenate([rgb, a], axis=2)


def circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 < r * r


# ---------------------------------------------------------------- status strip

def app_messages(c, ox):
    x, y = c.x - ox, c.y
    body = squircle_sdf(x, y, 0, 1, 16, 17) < 0
    t = np.clip((c.fy - 1) / 16, 0, 1)
    grad = mix(hexrgb("#72e27f"), hexrgb("#17ad4a"), t)
    c.paint(body, grad)
    bubble = ((x - 8) / 5.7) ** 2 + ((y - 8.4) / 4.6) ** 2 < 1
    tail = poly_mask(x, y, [(4.2, 10.6), (3.4, 14.2), (7.6, 12.2)])
    c.paint(bubble | tail, hexrgb("#ffffff"))
    dots = circle(x, y, 5.4, 8.4, 0.95) | circle(x, y, 8.0, 8.4, 0.95) | circle(x, y, 10.6, 8.4, 0.95)
    c.paint(dots, hexrgb("#23b150"))


def app_bell(c, ox):
    x, y = c.x - ox, c.y
    body = squircle_sdf(x, y, 0, 1, 16, 17) < 0
    t = np.clip((c.fy - 1) / 16, 0, 1)
    c.paint(body, mix(hexrgb("#ffb347"), hexrgb("#f2572b"), t))
    dome = circle(x, y, 8, 7.3, 3.7) & (y < 7.3)
    skirt = poly_mask(x, y, [(4.3, 7.2), (11.7, 7.2), (12.1, 11.2), (13.4, 12.4),
                             (2.6, 12.4), (3.9, 11.2)])
    knob = circle(x, y, 8, 3.4, 1.0)
    clapper = circle(x, y, 8, 13.6, 1.45) & (y > 12.4)
    rim = rrect_sdf(x, y, 2.5, 11.6, 13.5, 12.9, 0.6) < 0
    c.paint(dome | skirt | knob | clapper | rim, hexrgb("#ffffff"))


def alarm(c, ox):
    x, y = c.x - ox, c.y
    cx, cy = 8.0, 9.8
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    ring = (d2 < 6.2 ** 2) & (d2 > 4.55 ** 2)
    ears = np.zeros_like(ring)
    for ang in (-135, -45):
        a = math.radians(ang)
        ex, ey = cx + 6.9 * math.cos(a), cy + 6.9 * math.sin(a)
        ears |= circle(x, y, ex, ey, 2.75) & (d2 > 7.35 ** 2)
    hands = (seg_dist(x, y, cx, cy, cx, cy - 3.1) < 0.72) | (seg_dist(x, y, cx, cy, cx + 2.3, cy + 1.4) < 0.72)
    feet = np.zeros_like(ring)
    for ang in (128, 52):
        a = math.radians(ang)
        feet |= seg_dist(x, y, cx + 5.6 * math.cos(a), cy + 5.6 * math.sin(a),
                         cx + 7.6 * math.cos(a), cy + 7.6 * math.sin(a)) < 0.75
    c.paint(ring | ears | hands | feet, GREY)


def signal(c, ox):
    x, y = c.x - ox, c.y
    m = np.zeros(x.shape, dtype=bool)
    for i, hgt in enumerate((5, 8, 11, 14)):
        x0 = i * 4.2
        m |= rrect_sdf(x, y, x0, 16 - hgt, x0 + 3, 16, 0.55) < 0
    c.paint(m, GREY)


def wifi(c, ox):
    x, y = c.x - ox, c.y
    cx, cy = 10.45, 16.4
    r = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
    th = np.arctan2(y - cy, x - cx)
    fan = angle_in(th, math.radians(-135), math.radians(-45))
    m = np.zeros(x.shape, dtype=bool)
    for rad in (5.7, 9.7, 13.7):
        m |= fan & (np.abs(r - rad) < 1.18)
    m |= circle(x, y, cx, cy - 1.3, 1.95)
    c.paint(m, GREY)


def battery(c, ox):
    x, y = c.x - ox, c.y
    outer = rrect_sdf(x, y, 0, 3, 24, 15, 3.0)
    shell = (outer < 0) & (outer > -1.5)
    fill = rrect_sdf(x, y, 3, 6, 21, 12, 1.3) < 0
    nub = rrect_sdf(x, y, 24.2, 7, 26.6, 11, 1.0) < 0
    nub &= x > 24.6
    c.paint(shell | fill | nub, GREY)


def icon_strip(path):
    c = Canvas(1309, 162, 160, 18, ss=4)
    parts = [(app_messages, 16), (app_bell, 16), (alarm, 16), (signal, 15.6),
             (wifi, 21), (battery, 27)]
    total = sum(w for _, w in parts)
    gap = (157 - total) / (len(parts) - 1)
    pos = 1.0
    for fn, w in parts:
        fn(c, round(pos))
        pos += w + gap
    save_png_rgba(c.rgba(), path)


# ---------------------------------------------------------------- feed buttons

def heart(path):
    c = Canvas(30, 26, 21, 21, ss=8)
    x, y = c.x, c.y
    d = 7.6
    cx, cy = 10.5, 11.15
    r = d / math.sqrt(2)
    # classic heart: a diamond plus two circles sitting on its upper edges
    u = ((x - cx) + (y - cy)) / math.sqrt(2)
    v = ((x - cx) - (y - cy)) / math.sqrt(2)
    q = np.maximum(np.abs(u), np.abs(v)) - r
    c1 = np.sqrt((x - (cx - d / 2)) ** 2 + (y - (cy - d / 2)) ** 2) - r
    c2 = np.sqrt((x - (cx + d / 2)) ** 2 + (y - (cy - d / 2)) ** 2) - r
    sdf = np.minimum(q, np.minimum(c1, c2))
    c.paint((sdf < 0) & (sdf > -1.75), BLUE_GREY)
    save_png_rgba(c.rgba(), path)


def dots(path):
    c = Canvas(44, 23, 24, 13, ss=8)
    m = circle(c.x, c.y, 8.6, 6.5, 2.25) | circle(c.x, c.y, 15.4, 6.5, 2.25)
    c.paint(m, BLUE_GREY)
    save_png_rgba(c.rgba(), path)


# ---------------------------------------------------------------- program icon

RED = "#e2312f"
RED_DARK = "#b3201f"
RING_OUT, RING_IN = 15.0, 11.9
CUT_HALF = 1.35  # half-width of the slot that splits the ring
CUT_ANGLE = -40.0  # slot direction, degrees (y down)
V_POLY = [(8.3, 9.2), (12.7, 9.2), (16.0, 18.2), (19.3, 9.2), (23.7, 9.2), (16.0, 25.0)]


def _ring_mask(x, y):
    cx = cy = 16.0
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    a = math.radians(CUT_ANGLE)
    perp = np.abs(-(x - cx) * math.sin(a) + (y - cy) * math.cos(a))
    return (d2 < RING_OUT ** 2) & (d2 > RING_IN ** 2) & (perp > CUT_HALF)


def app_icon_png(size, path=None):
    ss = 16
    sy, sx = np.mgrid[0:size * ss, 0:size * ss].astype(np.float64)
    x = (sx + 0.5) / ss * 32 / size
    y = (sy + 0.5) / ss * 32 / size
    ring = downsample(_ring_mask(x, y).astype(float), ss)
    vee = downsample(poly_mask(x, y, V_POLY).astype(float), ss)
    rgb = np.zeros((size, size, 3))
    a = ring + vee * (1 - ring)
    rgb[:] = hexrgb(RED)
    rgb = np.where((vee > 0)[..., None], mix(hexrgb(RED), hexrgb(RED_DARK), vee / np.maximum(a, 1e-9)), rgb)
    out = np.concatenate([rgb, a[..., None]], axis=2)
    if path:
        save_png_rgba(out, path)
    return out


def app_icon_svg(path):
    cx = cy = 16.0
    a = math.radians(CUT_ANGLE)
    ux, uy = math.cos(a), math.sin(a)
    nx, ny = -uy, ux

    def hit(r, side, sign):
        # point on circle r where the slot edge (offset side*CUT_HALF) meets it, towards sign*u
        t = math.sqrt(r * r - CUT_HALF * CUT_HALF) * sign
        return cx + ux * t + nx * CUT_HALF * side, cy + uy * t + ny * CUT_HALF * side

    arcs = []
    for side in (1, -1):
        o1, o2 = hit(RING_OUT, side, 1), hit(RING_OUT, side, -1)
        i1, i2 = hit(RING_IN, side, 1), hit(RING_IN, side, -1)
        sweep = 1 if side == 1 else 0
        arcs.append(
            f"M{o1[0]:.3f} {o1[1]:.3f}A{RING_OUT} {RING_OUT} 0 0 {sweep} {o2[0]:.3f} {o2[1]:.3f}"
            f"L{i2[0]:.3f} {i2[1]:.3f}A{RING_IN} {RING_IN} 0 0 {1 - sweep} {i1[0]:.3f} {i1[1]:.3f}Z")
    pts = " ".join(f"{px:g},{py:g}" for px, py in V_POLY)
    svg = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 32 32">\n'
        f'  <path fill="{RED}" d="{arcs[0]}"/>\n'
        f'  <path fill="{RED}" d="{arcs[1]}"/>\n'
        f'  <polygon fill="{RED_DARK}" points="{pts}"/>\n'
        '</svg>\n')
    with open(path, "w") as f:
        f.write(svg)


def app_icons(outdir):
    app_icon_svg(f"{outdir}/app_icon.svg")
    i64 = app_icon_png(64, f"{outdir}/app_icon_64.png")
    i32 = app_icon_png(32, f"{outdir}/app_icon_32.png")
    save_ico([i64, i32], f"{outdir}/app_icon.ico")

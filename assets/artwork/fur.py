"""Hair strands drawn as anti-aliased polylines over a painted base image."""
import numpy as np
from PIL import Image, ImageDraw

from .common import to_u8


def draw_strands(base_srgb, roots, dirs, lengths, widths, colours, alphas, curl, seed, steps=5):
    """Draws one strand per root into a copy of base_srgb (HxWx3 floats in [0,1]).

    roots: Nx2 pixel positions; dirs: Nx2 unit vectors; curl: per-strand bend (radians over the length).
    """
    im = Image.fromarray(to_u8(base_srgb), mode="RGB").convert("RGBA")
    layer = Image.new("RGBA", im.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(im, "RGBA")
    rnd = np.random.default_rng(seed)
    n = len(roots)
    order = rnd.permutation(n)
    cols = to_u8(colours)
    al = (np.clip(alphas, 0, 1) * 255).astype(int)
    for i in order:
        x, y = roots[i]
        dx, dy = dirs[i]
        seg = lengths[i] / steps
        bend = curl[i] / steps
        pts = [(x, y)]
        c, s = np.cos(bend), np.sin(bend)
        for _ in range(steps):
            dx, dy = dx * c - dy * s, dx * s + dy * c
            x += dx * seg
            y += dy * seg
            pts.append((x, y))
        col = (int(cols[i, 0]), int(cols[i, 1]), int(cols[i, 2]), int(al[i]))
        draw.line(pts, fill=col, width=max(1, int(round(widths[i]))), joint=None)
    del layer
    return np.asarray(im.convert("RGB"), dtype=np.float64) / 255.0

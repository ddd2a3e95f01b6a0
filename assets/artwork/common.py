"""Shared raster helpers: noise, blur, colour, supersampled shape masks and encoders."""
import io
import struct

import numpy as np
from PIL import Image


# ---------------------------------------------------------------- noise

class Perlin:
    """Seeded 2-D gradient noise; values roughly in [-0.7, 0.7]."""

    def __init__(self, seed):
        r = np.random.default_rng(seed)
        p = r.permutation(256)
        self.perm = np.concatenate([p, p])
        ang = r.random(256) * 2 * np.pi
        self.gx = np.cos(ang)
        self.gy = np.sin(ang)

    def __call__(self, x, y):
        x = np.asarray(x, dtype=np.float64)
        y = np.asarray(y, dtype=np.float64)
        xi = np.floor(x).astype(np.int64)
        yi = np.floor(y).astype(np.int64)
        fx = x - xi
        fy = y - yi
        xi &= 255
        yi &= 255
        p = self.perm

        def grad(ix, iy, dx, dy):
            h = p[p[ix] + iy]
            return self.gx[h] * dx + self.gy[h] * dy

        n00 = grad(xi, yi, fx, fy)
        n10 = grad(xi + 1 & 255, yi, fx - 1, fy)
        n01 = grad(xi, yi + 1 & 255, fx, fy - 1)
        n11 = grad(xi + 1 & 255, yi + 1 & 255, fx - 1, fy - 1)
        u = fx * fx * fx * (fx * (fx * 6 - 15) + 10)
        v = fy * fy * fy * (fy * (fy * 6 - 15) + 10)
        a = n00 + (n10 - n00) * u
        b = n01 + (n11 - n01) * u
        return a + (b - a) * v


def fbm(x, y, seed, octaves=5, lacunarity=2.0, gain=0.5):
    """Fractal sum of Perlin octaves, normalised to about [-1, 1]."""
    total = np.zeros(np.broadcast(np.asarray(x), np.asarray(y)).shape)
    amp, freq, norm = 1.0, 1.0, 0.0
    for o in range(octaves):
        n = Perlin(seed * 131 + o)
        # per-octave offsets stop lattice points from lining up
        total += amp * n(x * freq + 17.3 * o, y * freq - 9.1 * o)
        norm += amp
        amp *= gain
        freq *= lacunarity
    return total / norm * 1.6


def grid(h, w):
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    return x + 0.5, y + 0.5


# ---------------------------------------------------------------- filtering

def gaussian_blur(img, sigma):
    """Gaussian blur via FFT with reflected borders; works on HxW or HxWxC."""
    if sigma < 0.3:
        return img.copy()
    pad = int(3.5 * sigma) + 2
    pw = ((pad, pad), (pad, pad)) + ((0, 0),) * (img.ndim - 2)
    a = np.pad(img, pw, mode="reflect")
    h, w = a.shape[:2]
    fy = np.fft.fftfreq(h)[:, None]
    fx = np.fft.rfftfreq(w)[None, :]
    tf = np.exp(-2 * (np.pi * sigma) ** 2 * (fx * fx + fy * fy))
    if a.ndim == 3:
        tf = tf[:, :, None]
    out = np.fft.irfft2(np.fft.rfft2(a, axes=(0, 1)) * tf, s=(h, w), axes=(0, 1))
    return out[pad:-pad, pad:-pad]


def variable_blur(img, sigma_map, levels):
    """Depth-of-field: blend a stack of blurs by a per-pixel sigma."""
    levels = sorted(levels)
    stack = [gaussian_blur(img, s) for s in levels]
    s = np.clip(sigma_map, levels[0], levels[-1])
    out = np.zeros_like(img)
    for i in range(len(levels) - 1):
        lo, hi = levels[i], levels[i + 1]
        t = np.clip((s - lo) / (hi - lo), 0, 1)
        m = (s >= lo) & (s <= hi) if i == 0 else (s > lo) & (s <= hi)
        if img.ndim == 3:
            t = t[..., None]
            m = m[..., None]
        out = np.where(m, stack[i] * (1 - t) + stack[i + 1] * t, out)
    return out


def downsample(img, f):
    """Box filter by an integer factor (supersampling resolve)."""
    h, w = img.shape[:2]
    img = img[: h - h % f, : w - w % f]
    sh = (h // f, f, w // f, f) + img.shape[2:]
    return img.reshape(sh).mean(axis=(1, 3))


def resize(img, w, h):
    """High-quality float resize through Pillow, channel by channel."""
    chans = img if img.ndim == 3 else img[..., None]
    out = []
    for c in range(chans.shape[2]):
        im = Image.fromarray(chans[..., c].astype(np.float32), mode="F")
        out.append(np.asarray(im.resize((w, h), Image.LANCZOS), dtype=np.float64))
    res = np.stack(out, axis=-1)
    return res if img.ndim == 3 else res[..., 0]


# ---------------------------------------------------------------- colour

def hexrgb(s):
    s = s.lstrip("#")
    return np.array([int(s[i:i + 2], 16) / 255.0 for i in (0, 2, 4)])


def to_linear(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(c):
    c = np.clip(c, 0, 1)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * c ** (1 / 2.4) - 0.055)


def lin(hexstr):
    return to_linear(hexrgb(hexstr))


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    a, b, t = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64), np.asarray(t)
    if t.ndim and max(a.ndim, b.ndim) not in (0, t.ndim):
        t = t[..., None]
    return a + (b - a) * t


def filmic(x):
    """Soft shoulder tone curve so highlights roll off like film."""
    a, b, c, d, e = 2.51, 0.03, 2.43, 0.59, 0.14
    return np.clip((x * (a * x + b)) / (x * (c * x + d) + e), 0, 1)


def grain(img, seed, amount=0.02, chroma=0.4, size=0.8):
    """Luminance-weighted sensor noise in display (sRGB) space."""
    r = np.random.default_rng(seed)
    h, w = img.shape[:2]
    n = r.normal(0, 1, (h, w, 1)) * (1 - chroma) + r.normal(0, 1, (h, w, 3)) * chroma
    if size > 0.3:
        n = gaussian_blur(n, size * 0.5) * (1 + size)
    lum = img.mean(axis=2, keepdims=True)
    # shadows and midtones are noisier than highlights on a real sensor
    weight = 0.6 + 0.8 * (1 - lum) * np.sqrt(np.clip(lum, 0.02, 1))
    return np.clip(img + n * amount * weight, 0, 1)


def vignette(img, strength=0.3, power=2.2):
    h, w = img.shape[:2]
    x, y = grid(h, w)
    dx = (x / w - 0.5) * 2
    dy = (y / h - 0.5) * 2
    r = np.sqrt(dx * dx * 0.8 + dy * dy * 0.8)
    f = 1 - strength * np.clip(r, 0, 1.6) ** power / 1.6 ** power * 1.6
    return img * np.clip(f, 0, 1)[..., None]


# ---------------------------------------------------------------- vector masks

def poly_mask(x, y, pts):
    """Even-odd point-in-polygon test, vectorised over the sample grid."""
    inside = np.zeros(x.shape, dtype=bool)
    n = len(pts)
    for i in range(n):
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % n]
        if y1 == y2:
            continue
        cond = (y1 > y) != (y2 > y)
        xi = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
        inside ^= cond & (x < xi)
    return inside


def seg_dist(x, y, ax, ay, bx, by):
    px, py = x - ax, y - ay
    vx, vy = bx - ax, by - ay
    t = np.clip((px * vx + py * vy) / (vx * vx + vy * vy), 0, 1)
    dx, dy = px - vx * t, py - vy * t
    return np.sqrt(dx * dx + dy * dy)


def rrect_sdf(x, y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx = np.abs(x - cx) - hx
    qy = np.abs(y - cy) - hy
    return np.sqrt(np.maximum(qx, 0) ** 2 + np.maximum(qy, 0) ** 2) + np.minimum(np.maximum(qx, qy), 0) - r


def squircle_sdf(x, y, x0, y0, x1, y1, n=4.6):
    """Approximate distance to a superellipse (app-icon style rounded square)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    a, b = (x1 - x0) / 2, (y1 - y0) / 2
    u = np.abs(x - cx) / a
    v = np.abs(y - cy) / b
    return ((u ** n + v ** n) ** (1 / n) - 1) * min(a, b)


def angle_in(theta, start, end):
    """Whether angle theta (radians) lies on the arc from start to end, going positive."""
    span = (end - start) % (2 * np.pi)
    return (theta - start) % (2 * np.pi) <= span


# ---------------------------------------------------------------- encoders

def to_u8(img):
    return (np.clip(img, 0, 1) * 255 + 0.5).astype(np.uint8)


def save_png_rgba(rgba, path):
    """Straight (non-premultiplied) RGBA floats -> 8-bit RGBA PNG, not interlaced."""
    im = Image.fromarray(to_u8(rgba), mode="RGBA")
    im.save(path, format="PNG", optimize=True)


def save_jpeg(rgb, path, progressive, quality=91):
    im = Image.fromarray(to_u8(rgb), mode="RGB")
    im.save(path, format="JPEG", quality=quality, progressive=progressive,
            optimize=True, subsampling="4:2:0")


def save_ico(images, path):
    """Windows icon with 32-bit BGRA DIB entries (plus AND mask) for each RGBA image."""
    entries = []
    for rgba in images:
        u8 = to_u8(rgba)
        h, w = u8.shape[:2]
        bgra = u8[::-1, :, [2, 1, 0, 3]].tobytes()
        row = ((w + 31) // 32) * 4
        mask = bytearray()
        for yy in range(h - 1, -1, -1):
            bits = np.packbits(u8[yy, :, 3] == 0)
            mask += bits.tobytes().ljust(row, b"\0")
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(bgra) + len(mask), 0, 0, 0, 0)
        entries.append((w, h, header + bgra + bytes(mask)))
    out = io.BytesIO()
    out.write(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for w, h, data in entries:
        out.write(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset))
        offset += len(data)
    for _, _, data in entries:
        out.write(data)
    with open(path, "wb") as f:
        f.write(out.getvalue())


def preview(name, rgb):
    """Writes the working-resolution image when ARTWORK_PREVIEW names a folder (for inspection)."""
    import os
    d = os.environ.get("ARTWORK_PREVIEW")
    if d:
        Image.fromarray(to_u8(rgb), mode="RGB").save(os.path.join(d, name + ".png"))

"""Cover photo: golden-hour lake with layered mountains, mist and pines."""
import numpy as np

from .common import (fbm, gaussian_blur, smoothstep, mix, filmic, to_srgb, grain, vignette,
                     resize, save_jpeg, grid, preview)

W, H = 705, 405
S = 2  # render scale
HORIZON = 0.655  # waterline, as a fraction of height
SUN = (0.30, 0.515)


def gradient(v, stops):
    """Piecewise-linear colour ramp; stops are (position, rgb)."""
    pos = np.array([p for p, _ in stops])
    out = np.zeros(v.shape + (3,))
    for c in range(3):
        out[..., c] = np.interp(v, pos, [col[c] for _, col in stops])
    return out


def bilinear(img, x, y):
    h, w = img.shape[:2]
    x = np.clip(x, 0, w - 1.001)
    y = np.clip(y, 0, h - 1.001)
    x0 = np.floor(x).astype(int)
    y0 = np.floor(y).astype(int)
    fx = (x - x0)[..., None]
    fy = (y - y0)[..., None]
    a = img[y0, x0] * (1 - fx) + img[y0, x0 + 1] * fx
    b = img[y0 + 1, x0] * (1 - fx) + img[y0 + 1, x0 + 1] * fx
    return a * (1 - fy) + b * fy


def sky(u, v, aspect):
    t = v / HORIZON
    base = gradient(t, [
        (0.00, (0.030, 0.065, 0.230)),
        (0.28, (0.110, 0.150, 0.360)),
        (0.52, (0.480, 0.300, 0.340)),
        (0.74, (1.150, 0.520, 0.220)),
        (0.90, (1.600, 0.720, 0.250)),
        (1.00, (1.700, 0.850, 0.380)),
    ])
    dx = (u - SUN[0]) * aspect
    dy = v - SUN[1]
    d = np.sqrt(dx * dx + dy * dy)
    glow = (4.0 * np.exp(-d / 0.028) + 1.3 * np.exp(-d / 0.11) + 0.45 * np.exp(-d / 0.35))
    sun_col = np.array([1.6, 0.95, 0.45])
    disc = smoothstep(0.0215, 0.0185, d) * 22.0
    return base + glow[..., None] * sun_col + disc[..., None] * np.array([1.0, 0.86, 0.62]), d


def clouds(u, v, aspect, seed):
    x = u * aspect * 3.2
    y = v * 11.0
    wx = fbm(x * 0.7, y * 0.7, seed + 1, octaves=4)
    wy = fbm(x * 0.7 + 5.2, y * 0.7 + 1.3, seed + 2, octaves=4)
    n = fbm(x + 0.9 * wx, y + 0.7 * wy, seed, octaves=6, gain=0.52)
    band = smoothstep(-0.1, 0.1, v) * smoothstep(0.52, 0.25, v)
    dens = smoothstep(0.0, 0.7, n * 0.95 + 0.22 - (1 - band) * 0.9)
    # light comes from the low sun: sample density a step towards it
    lx = np.sign(SUN[0] - u) * 0.012
    n2 = fbm(x + 0.9 * wx + lx * aspect * 3.2, y + 0.7 * wy + 0.04 * 11.0, seed, octaves=6, gain=0.52)
    dens2 = smoothstep(0.0, 0.7, n2 * 0.95 + 0.22 - (1 - band) * 0.9)
    lit = np.clip(0.55 + (dens - dens2) * 2.5, 0, 1)
    return dens, lit


def ridge(u, seed, base, amp, freq, sharp=0.6):
    big = fbm(u * freq, np.full_like(u, 3.7 * seed), seed, octaves=8, gain=0.52) * 0.5 + 0.5
    r = 1 - np.abs(fbm(u * freq * 0.7, np.full_like(u, 1.1 * seed), seed + 50, octaves=8, gain=0.55))
    r = r + 0.12 * (1 - np.abs(fbm(u * freq * 6, np.full_like(u, 2.3 * seed), seed + 60, octaves=4)))
    # a saddle where the sun goes down keeps the disc in view
    saddle = 1 - 0.65 * np.exp(-((u - SUN[0]) / 0.09) ** 2)
    return base - amp * saddle * np.clip(big * (1 - sharp) + r * sharp, 0, 1.3)


def terrain_shade(u, v, seed, scale, aspect):
    """Lambert shading of a noisy height field so slopes face or avoid the sun."""
    x, y = u * aspect * scale, v * scale * 1.6
    e = 0.002 * scale
    h0 = fbm(x, y, seed, octaves=5, gain=0.45)
    hx = fbm(x + e, y, seed, octaves=5, gain=0.45)
    hy = fbm(x, y + e, seed, octaves=5, gain=0.45)
    gx, gy = (hx - h0) / e, (hy - h0) / e
    nx, ny, nz = -gx * 0.35, -gy * 0.35, np.ones_like(gx)
    norm = np.sqrt(nx * nx + ny * ny + nz * nz)
    lx, ly, lz = -0.75, -0.2, 0.45
    ll = np.sqrt(lx * lx + ly * ly + lz * lz)
    return np.clip((nx * lx + ny * ly + nz * lz) / (norm * ll), 0, 1), h0


def render_above(w, h, seed):
    """Everything above the waterline, full frame height so the reflection can sample it."""
    x, y = grid(h, w)
    u, v = x / w, y / h
    aspect = w / h
    col, sund = sky(u, v, aspect)
    dens, lit = clouds(u, v, aspect, seed)
    near_sun = np.exp(-sund / 0.25)
    cl_lit = mix(np.array([1.30, 0.50, 0.40]), np.array([2.6, 1.35, 0.50]), near_sun)
    cl_dark = mix(np.array([0.16, 0.10, 0.20]), np.array([0.50, 0.26, 0.22]), near_sun)
    ccol = mix(cl_dark, cl_lit, lit ** 1.4)
    # thin cloud edges glow when backlit
    rim = (dens * (1 - dens) * 4) * near_sun * 1.8
    ccol = ccol + rim[..., None] * np.array([1.6, 0.95, 0.45])
    col = mix(col, ccol, dens * 0.92)

    uu = u[0]
    haze_col = np.array([0.62, 0.50, 0.62])
    layers = [
        # base, amp, freq, surface colour, transmittance, seed, mist
        (0.570, 0.190, 2.2, np.array([0.26, 0.17, 0.26]), 0.38, 11, 0.50),
        (0.600, 0.140, 3.0, np.array([0.12, 0.09, 0.16]), 0.58, 12, 0.55),
        (0.632, 0.100, 4.2, np.array([0.050, 0.045, 0.080]), 0.76, 13, 0.50),
        (0.652, 0.070, 5.5, np.array([0.020, 0.024, 0.032]), 0.92, 14, 0.35),
    ]
    for i, (base, amp, freq, surf, trans, s, mist) in enumerate(layers):
        top = ridge(uu, seed + s, base, amp, freq, sharp=0.75 - 0.12 * i)
        if i == 3:
            # the near hill rises only on the left, leaving open water in the middle
            top = top + smoothstep(0.22, 0.45, uu) * 0.09 - smoothstep(0.25, 0.0, uu) * 0.03
        mask = smoothstep(top[None, :] - 0.0012, top[None, :] + 0.0012, v)
        shade, hn = terrain_shade(u, v, seed + s * 7, 6 + 4 * i, aspect)
        sunside = np.clip(1.2 - u * 1.2, 0.2, 1.0)
        lightc = np.array([1.6, 0.95, 0.55]) * (0.55 - 0.1 * i)
        surface = surf * (0.55 + 0.6 * hn[..., None] * 0.3) + lightc * (shade ** 3 * sunside)[..., None] * (1.1 - trans)
        if i >= 2:
            # forest texture on the closer slopes
            tex = fbm(u * aspect * 140, v * 90, seed + s, octaves=3)
            surface = surface * (0.85 + 0.2 * tex[..., None])
        depth_below = np.clip(v - top[None, :], 0, 1)
        fog = mist * smoothstep(0.0, 0.08, depth_below) * (0.4 + 0.6 * smoothstep(HORIZON - 0.12, HORIZON, v))
        sky_tint = mix(haze_col, np.array([1.4, 0.80, 0.45]), np.exp(-np.abs(u - SUN[0]) / 0.22))
        lay = surface * trans + sky_tint * (1 - trans) * 0.55
        lay = mix(lay, sky_tint * 0.7, fog)
        # backlit ridges glow where they face the low sun
        rim_glow = np.exp(-depth_below / 0.004) * np.exp(-np.abs(u - SUN[0]) / 0.18) * (1.2 - trans)
        lay = lay + rim_glow[..., None] * np.array([1.6, 0.9, 0.4]) * 0.8
        col = mix(col, lay, mask)
        # drifting mist in front of this layer, brightest near the sun
        band = fbm(u * aspect * 2.5, v * 25, seed + 90 + i, octaves=4)
        mv = np.exp(-((v - (base + 0.025)) / 0.018) ** 2) * smoothstep(-0.1, 0.5, band) * 0.55
        col = mix(col, sky_tint * (0.75 + 0.5 * np.exp(-np.abs(u - SUN[0]) / 0.15))[..., None], mv)
    return col


def pine(trees, x0, base, height, width, seed, aspect):
    """Adds a spruce silhouette: ragged drooping branch tiers narrowing to a spire."""
    h, w = trees.shape
    ya, yb = max(0, int((base - height) * h) - 2), min(h, int(base * h) + 3)
    half_px = width / aspect * w * 1.4
    xa, xb = max(0, int(x0 * w - half_px) - 2), min(w, int(x0 * w + half_px) + 3)
    if ya >= yb or xa >= xb:
        return
    x, y = np.meshgrid(np.arange(xa, xb) + 0.5, np.arange(ya, yb) + 0.5)
    u, v = x / w, y / h
    t = (base - v) / height
    rows = v * 1400
    left = np.clip(fbm(rows * 0.09, np.full_like(v, seed * 3.1), seed, octaves=4) * 0.7 + 0.75, 0.15, 1.25)
    right = np.clip(fbm(rows * 0.09, np.full_like(v, seed * 5.3 + 9), seed + 1, octaves=4) * 0.7 + 0.75, 0.15, 1.25)
    taper = np.clip(1 - t, 0, 1) ** 0.9
    fine = fbm(u * 1400, v * 1400, seed + 2, octaves=2) * 0.15
    dx = (u - x0) * aspect
    reach = np.where(dx < 0, left, right)
    half = width * taper * (reach + fine)
    m = (np.abs(dx) < half) | ((np.abs(dx) < width * 0.06) & (t > -0.05))
    m = (m & (t > 0) & (t < 1)).astype(float)
    trees[ya:yb, xa:xb] = np.maximum(trees[ya:yb, xa:xb], m)


def render(path, seed=7, scale=1):
    w, h = W * S, H * S
    aspect = w / h
    above = render_above(w, h, seed)
    x, y = grid(h, w)
    u, v = x / w, y / h

    # water: mirrored scene, rippled and darker, with the sun's glitter path
    hz = HORIZON * h
    dist = np.clip((y - hz) / (h - hz), 0, 1)
    rx = fbm(u * 6, (v - HORIZON) * 180 / (0.1 + dist), seed + 200, octaves=4) * (2 + 16 * dist)
    ry = fbm(u * 40, (v - HORIZON) * 120 / (0.1 + dist), seed + 201, octaves=3) * (1 + 8 * dist)
    mirror = bilinear(above, x + rx * S, 2 * hz - y + ry * S)
    mirror = gaussian_blur(mirror, 1.2)
    fres = (0.30 + 0.55 * (1 - dist) ** 1.5)[..., None]
    water = mirror * fres + np.array([0.010, 0.018, 0.026])
    sx = np.abs(u - SUN[0]) * aspect
    wave = fbm(u * aspect * 60, v * 400, seed + 300, octaves=3)
    glitter = np.exp(-sx / (0.012 + 0.09 * dist)) * smoothstep(0.25, 0.75, wave) * (0.5 + 2.5 * dist)
    water = water + glitter[..., None] * np.array([2.4, 1.4, 0.6])
    col = np.where((y >= hz)[..., None], water, above)
    # soft line where the water meets the far shore
    col = col * (1 - 0.25 * np.exp(-((y - hz) / (1.5 * S)) ** 2))[..., None]

    # near shore on the right: dark bank with spruces, calm ground for the nickname
    def shore(uu):
        return 1.06 - 0.33 * smoothstep(0.30, 1.0, uu) + 0.012 * fbm(uu * 14, np.zeros_like(uu), seed + 400, octaves=5)
    bank = shore(u)
    land = smoothstep(bank - 0.002, bank + 0.002, v)
    trees = np.zeros_like(u)
    rnd = np.random.default_rng(seed + 500)
    # a low, dense treeline along the bank, then a few tall spruces
    xs = np.sort(rnd.uniform(0.45, 1.02, 90))
    for i, x0 in enumerate(xs):
        b0 = float(shore(np.array([x0]))[0]) + 0.01
        hgt = rnd.uniform(0.05, 0.12) * (0.6 + 1.2 * smoothstep(0.5, 1.0, x0))
        pine(trees, x0, b0, hgt, hgt * 0.24, seed + i, aspect)
    for i, (x0, hgt) in enumerate([(0.80, 0.30), (0.855, 0.38), (0.90, 0.46), (0.955, 0.62), (0.995, 0.72), (0.73, 0.2)]):
        b0 = float(shore(np.array([x0]))[0]) + 0.01
        pine(trees, x0, b0, hgt, hgt * 0.2, seed + 100 + i, aspect)
    trees = gaussian_blur(trees, 0.9)
    sil = np.maximum(land, trees)
    rim = np.clip(sil - gaussian_blur(np.roll(sil, 3, axis=1), 1.5), 0, 1) * np.exp(-np.abs(u - SUN[0]) / 0.6) * smoothstep(0.9, 0.6, v)
    grass = fbm(u * aspect * 300, v * 40, seed + 600, octaves=3)
    dark = np.array([0.010, 0.013, 0.012]) * (1 + 0.6 * grass[..., None]) \
        + np.array([0.018, 0.010, 0.006]) * smoothstep(0.9, 0.75, v)[..., None]
    col = mix(col, dark, sil)
    col = col + rim[..., None] * np.array([0.35, 0.18, 0.08])

    # bloom around the sun and its reflection
    hi = np.clip(col - 1.2, 0, None)
    col = col + gaussian_blur(hi, 10 * S) * 0.55 + gaussian_blur(hi, 2.5 * S) * 0.25

    img = filmic(col * 0.58)
    img = to_srgb(img)
    # a touch of contrast, as a camera's picture style would add
    img = np.clip(img + 0.08 * np.sin((img - 0.5) * np.pi) * 0.5, 0, 1)
    img = resize(img, W * scale, H * scale)
    # gentle split toning: warm highlights, cool shadows
    lum = img.mean(axis=2, keepdims=True)
    img = img + (lum - 0.5) * np.array([0.03, 0.0, -0.03])
    img = vignette(img, 0.28)
    img = grain(img, seed + 900, amount=0.022, chroma=0.35, size=0.7)
    save_jpeg(img, path, progressive=True, quality=91)
    return img

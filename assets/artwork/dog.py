"""Main picture: a white fluffy dog on a living-room floor, and the memory card it chewed,
held up between two fingers in front of the lens."""
import math

import numpy as np

from .common import (fbm, gaussian_blur, smoothstep, mix, filmic, to_srgb, to_linear, grain,
                     vignette, resize, save_jpeg, grid, poly_mask, seg_dist, preview)
from .fur import draw_strands

W, H = 330, 264
S = 2
RW, RH = W * S, H * S


def ell(X, Y, cx, cy, rx, ry):
    return ((X - cx) / rx) ** 2 + ((Y - cy) / ry) ** 2


def dome(d):
    return np.sqrt(np.clip(1 - d, 0, 1))


# ---------------------------------------------------------------- room

def room(X, Y, seed):
    """Living-room floor in perspective with a wall, sofa, plant and rug; blurred later."""
    horizon = 0.33
    wall = mix(np.array([0.50, 0.43, 0.34]), np.array([0.30, 0.26, 0.21]), smoothstep(0.0, 1.25, X))
    # window light falling on the wall from the left
    wall = wall * (1 + 1.2 * smoothstep(0.55, 0.0, X) * smoothstep(0.35, 0.0, Y))[..., None]
    # a grey fabric sofa on the right, with a cushion
    sofa = (Y > 0.10 - 0.02 * np.sin(X * 3)) & (X > 0.70)
    sofa_col = np.array([0.13, 0.15, 0.17]) * (1 + 0.25 * fbm(X * 6, Y * 6, seed, octaves=3))[..., None]
    sofa_col = sofa_col * (0.7 + 0.5 * smoothstep(0.32, 0.12, Y))[..., None]
    cushion = ell(X, Y, 1.06, 0.13, 0.13, 0.09) < 1
    sofa_col = np.where(cushion[..., None], np.array([0.45, 0.30, 0.12]), sofa_col)
    wall = np.where(sofa[..., None], sofa_col, wall)
    # potted plant by the window
    leaves = fbm(X * 9, Y * 9, seed + 5, octaves=4)
    plant = (ell(X, Y, 0.12, 0.12, 0.16, 0.16) < 1) & (leaves > -0.15)
    wall = np.where(plant[..., None], np.array([0.05, 0.12, 0.04]) * (1 + 1.5 * np.clip(leaves, 0, 1))[..., None], wall)
    depth = np.clip(Y - horizon, 1e-3, None)
    fx = (X - 0.45) / depth  # floor coordinates: planks run away from the camera
    fz = 1.0 / depth
    plank = np.floor(fx * 1.6)
    rnd = np.random.default_rng(seed)
    tone = rnd.uniform(0.75, 1.2, 4096)[(plank.astype(int)) % 4096]
    grain_w = fbm(fx * 1.6 * 8, fz * 0.6, seed + 1, octaves=4)
    wood = np.array([0.36, 0.19, 0.085]) * (tone * (0.85 + 0.25 * grain_w))[..., None]
    seam = smoothstep(0.03, 0.0, np.abs(((fx * 1.6) % 1.0) - 0.5) - 0.47)
    wood = wood * (1 - 0.5 * seam)[..., None]
    # sheen of the window on the varnish
    wood = wood + np.array([0.35, 0.30, 0.25]) * (np.exp(-((X - 0.25) / 0.22) ** 2) * smoothstep(0.35, 0.6, Y) * 0.45)[..., None]
    # a cream shaggy rug under the dog
    rug = ell(X, Y, 0.95, 0.95, 0.75, 0.45) < 1
    rug_col = np.array([0.50, 0.45, 0.38]) * (0.8 + 0.35 * fbm(X * 60, Y * 60, seed + 6, octaves=3))[..., None]
    wood = np.where(rug[..., None], rug_col, wood)
    base = smoothstep(horizon - 0.005, horizon + 0.005, Y)
    skirting = np.exp(-((Y - horizon + 0.012) / 0.01) ** 2) * (X < 0.70)
    col = mix(wall, wood, base)
    col = mix(col, np.array([0.60, 0.57, 0.52]), skirting * 0.8)
    return col, depth


# ---------------------------------------------------------------- dog

def dog_layer(X, Y, seed):
    """Returns linear colour of the dog painted over nothing, its coverage and face masks."""
    skull = ell(X, Y, 0.80, 0.37, 0.19, 0.165)
    ruff = ell(X, Y, 0.80, 0.53, 0.30, 0.21)
    chest = ell(X, Y, 0.83, 0.95, 0.45, 0.40)
    ear_l = [(0.625, 0.33), (0.655, 0.085), (0.76, 0.23)]
    ear_r = [(0.975, 0.33), (0.945, 0.085), (0.84, 0.23)]
    ears = gaussian_blur((poly_mask(X, Y, ear_l) | poly_mask(X, Y, ear_r)).astype(float), 6)
    cover = np.maximum.reduce([smoothstep(1.05, 0.95, skull), smoothstep(1.05, 0.95, ruff),
                               smoothstep(1.05, 0.95, chest), smoothstep(0.3, 0.6, ears)])
    muzzle = dome(ell(X, Y, 0.80, 0.485, 0.085, 0.07))
    hgt = np.maximum.reduce([dome(skull), dome(ruff) * 0.9, dome(chest) * 0.8]) + 0.25 * muzzle + 0.4 * ears
    fluff = fbm(X * 14, Y * 14, seed + 3, octaves=5)
    hgt = hgt + 0.08 * fluff
    hs = gaussian_blur(hgt, 5)
    gy, gx = np.gradient(hs * RH * 0.2)
    n = np.stack([-gx, -gy, np.full_like(gx, 2.0)], -1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    key = np.array([-0.6, -0.55, 0.6])
    key /= np.linalg.norm(key)
    diff = np.clip((n * key).sum(-1), 0, 1)
    white = np.array([0.80, 0.78, 0.74])
    shadow = np.array([0.28, 0.30, 0.36])
    col = mix(shadow, white, (0.25 + 0.75 * diff) ** 1.3)
    # warm bounce from the floor under the chin and on the chest
    col = col + np.array([0.10, 0.05, 0.015]) * smoothstep(0.5, 0.75, Y)[..., None] * (1 - diff)[..., None]
    # faint cream tint in the ears, typical of these breeds
    inner = gaussian_blur((poly_mask(X, Y, [(0.655, 0.30), (0.665, 0.13), (0.735, 0.235)])
                           | poly_mask(X, Y, [(0.945, 0.30), (0.935, 0.13), (0.865, 0.235)])).astype(float), 5)
    col = mix(col, np.array([0.55, 0.38, 0.33]), inner * 0.55)
    # ambient occlusion where the head meets the ruff
    occl = smoothstep(0.9, 1.0, skull) * smoothstep(1.3, 1.05, skull) * (Y > 0.4)
    col = col * (1 - 0.25 * occl)[..., None]
    return col, cover, diff


def dog_face(lin, X, Y, seed):
    for ex in (0.735, 0.865):
        ey = 0.395
        tilt = 0.25 if ex < 0.8 else -0.25
        dx, dy = X - ex, Y - ey
        rx = dx * math.cos(tilt) + dy * math.sin(tilt)
        ry = -dx * math.sin(tilt) + dy * math.cos(tilt)
        d = (rx / 0.029) ** 2 + (ry / 0.020) ** 2
        rim = smoothstep(1.9, 1.2, d)
        lin = mix(lin, np.array([0.02, 0.016, 0.014]), rim)
        iris = smoothstep(1.1, 0.9, d)
        eye = mix(np.array([0.045, 0.022, 0.010]), np.array([0.010, 0.008, 0.007]), smoothstep(0.1, 0.8, d))
        eye = eye * (0.4 + 0.6 * smoothstep(-0.02, 0.01, ry))[..., None]
        lin = mix(lin, eye, iris)
        glint = smoothstep(0.0065, 0.003, np.sqrt((X - ex + 0.008) ** 2 + (Y - ey + 0.006) ** 2))
        lin = lin + glint[..., None] * np.array([1.2, 1.2, 1.15])
    # nose: rounded, leathery, glossy on top
    nd = ell(X, Y, 0.80, 0.472, 0.038, 0.026) * (1 + 0.35 * smoothstep(0.47, 0.50, Y))
    nose = smoothstep(1.1, 0.9, nd)
    tex = fbm(X * 300, Y * 300, seed + 30, octaves=2)
    ncol = np.array([0.018, 0.016, 0.016]) * (1 + 0.4 * tex)[..., None]
    ncol = ncol + np.array([0.35, 0.36, 0.40]) * (smoothstep(0.018, 0.0, np.sqrt(((X - 0.792) / 1.6) ** 2 + (Y - 0.458) ** 2)))[..., None]
    nostr = smoothstep(1.0, 0.6, np.minimum(ell(X, Y, 0.785, 0.478, 0.009, 0.005), ell(X, Y, 0.815, 0.478, 0.009, 0.005)))
    ncol = ncol * (1 - 0.8 * nostr)[..., None]
    lin = mix(lin, ncol, nose)
    # mouth: philtrum and a smiling lip line, tongue peeking out
    tongue = smoothstep(1.1, 0.9, ell(X, Y, 0.80, 0.538, 0.024, 0.024)) * (Y > 0.522)
    tcol = np.array([0.62, 0.16, 0.18]) * (0.6 + 0.5 * smoothstep(0.58, 0.53, Y))[..., None]
    tcol = tcol * (1 - 0.35 * smoothstep(0.004, 0.0, np.abs(X - 0.80)))[..., None]
    lin = mix(lin, np.array([0.05, 0.02, 0.02]), smoothstep(1.1, 0.9, ell(X, Y, 0.80, 0.527, 0.05, 0.012)))
    lin = mix(lin, tcol, tongue)
    phil = seg_dist(X, Y, 0.80, 0.495, 0.80, 0.52)
    lips = np.minimum(seg_dist(X, Y, 0.80, 0.52, 0.75, 0.525), seg_dist(X, Y, 0.80, 0.52, 0.85, 0.525))
    lin = mix(lin, np.array([0.03, 0.025, 0.025]), smoothstep(0.004, 0.0015, np.minimum(phil, lips)) * 0.9)
    return lin


def fur_strands(img, cover, X, Y, diff, seed):
    """Long fluffy guard hairs, several passes from the inside out for depth."""
    rnd = np.random.default_rng(seed)
    out = img
    for pas, (count, lmin, lmax, bright) in enumerate([(26000, 0.015, 0.045, 0.9), (22000, 0.02, 0.07, 1.0),
                                                        (9000, 0.03, 0.09, 1.06)]):
        ru = rnd.uniform(0.45, 1.3, count)
        rv = rnd.uniform(0.0, 1.05, count)
        iu = np.clip((ru * RH).astype(int), 0, RW - 1)
        iv = np.clip((rv * RH).astype(int), 0, RH - 1)
        keep = cover[iv, iu] > 0.6
        eyes = (ell(ru, rv, 0.735, 0.395, 0.035, 0.026) < 1) | (ell(ru, rv, 0.865, 0.395, 0.035, 0.026) < 1)
        face = (ell(ru, rv, 0.80, 0.51, 0.065, 0.07) < 1)
        keep &= ~eyes & ~face
        ru, rv, iu, iv = ru[keep], rv[keep], iu[keep], iv[keep]
        m = len(ru)
        # hair grows away from the nose, and droops on the chest
        ox, oy = ru - 0.80, rv - 0.47
        dd = np.sqrt(ox * ox + oy * oy) + 1e-6
        dx, dy = ox / dd, oy / dd + 0.5 * smoothstep(0.5, 0.8, rv)
        in_ear = (poly_mask(ru, rv, [(0.625, 0.33), (0.655, 0.085), (0.76, 0.23)])
                  | poly_mask(ru, rv, [(0.975, 0.33), (0.945, 0.085), (0.84, 0.23)]))
        dy = np.where(in_ear, -1.0, dy)
        dx = np.where(in_ear, dx * 0.4, dx)
        jitter = rnd.normal(0, 0.35, m)
        c, s = np.cos(jitter), np.sin(jitter)
        dx, dy = dx * c - dy * s, dx * s + dy * c
        nn = np.sqrt(dx * dx + dy * dy)
        dirs = np.stack([dx / nn, dy / nn], 1)
        near_face = np.minimum(ell(ru, rv, 0.80, 0.42, 0.13, 0.11), 4)
        lengths = RH * rnd.uniform(lmin, lmax, m) * (0.35 + 0.65 * smoothstep(0.8, 2.0, near_face))
        base = img[iv, iu]
        lum = diff[iv, iu]
        cols = base * bright * rnd.uniform(0.9, 1.12, (m, 1))
        cols = cols + (lum ** 4 * 0.12 * pas)[:, None]
        cols = np.clip(cols, 0, 1)
        alphas = rnd.uniform(0.35, 0.75, m)
        curl = rnd.normal(0, 0.6, m)
        widths = rnd.uniform(1.0, 2.0, m)
        out = draw_strands(out, np.stack([ru * RH, rv * RH], 1), dirs, lengths, widths, cols, alphas, curl,
                           seed + pas, steps=6)
    return out


# ---------------------------------------------------------------- hand and card

SKIN = np.array([0.66, 0.42, 0.29])
KEY = (-0.55, -0.6, 0.58)


def finger(X, Y, ax, ay, bx, by, r, seed, taper=0.12):
    """Coverage and shaded colour of a finger running from A (knuckle side) to B (tip)."""
    vx, vy = bx - ax, by - ay
    ln = math.hypot(vx, vy)
    ux, uy = vx / ln, vy / ln
    nx, ny = -uy, ux
    along = (X - ax) * ux + (Y - ay) * uy
    across = (X - ax) * nx + (Y - ay) * ny
    # fingers narrow slightly towards the tip
    rr = r * (1 + taper * (1 - np.clip(along / ln, 0, 1)))
    d = seg_dist(X, Y, ax, ay, bx, by)
    cov = smoothstep(0.0016, -0.0016, d - rr)
    side = np.clip(across / rr, -1, 1)
    tipd = np.clip((along - ln) / r, 0, 1)
    nz = np.sqrt(np.clip(1 - side * side, 0, 1)) * np.sqrt(np.clip(1 - tipd * tipd, 0, 1))
    lx, ly, lz = KEY
    ndotl = side * (nx * lx + ny * ly) + tipd * (ux * lx + uy * ly) + nz * lz
    wrap = np.clip((ndotl + 0.35) / 1.35, 0, 1)
    tex = fbm(X * 420, Y * 420, seed, octaves=3) * 0.035 + fbm(X * 60, Y * 60, seed + 1, octaves=3) * 0.06
    col = SKIN * (0.16 + 0.92 * wrap ** 1.3 + tex)[..., None]
    # light scattering under the skin warms the terminator and the rim
    term = np.exp(-((wrap - 0.3) / 0.18) ** 2)
    col = col + np.array([0.16, 0.035, 0.01]) * (term * 0.6 + (1 - nz) * 0.5)[..., None]
    # the tip is a little redder
    col = col * mix(np.array([1.0, 1.0, 1.0]), np.array([1.06, 0.9, 0.86]), smoothstep(ln - 2 * r, ln, along))
    spec = np.clip(ndotl, 0, 1) ** 12 * 0.10
    col = col + spec[..., None]
    return cov, col, along, side, ln


def nail(col, along, side, ln, r, lift=0.0):
    """Paints a fingernail on the back of a finger, near the tip."""
    tip = ln - along
    shape = ((side / 0.6) ** 2 + ((tip - 0.55 * r + lift) / (0.72 * r)) ** 2)
    m = smoothstep(1.05, 0.9, shape) * smoothstep(-0.3 * r, 0.0, tip)
    ncol = np.array([0.70, 0.47, 0.40]) * (0.5 + 0.55 * np.sqrt(np.clip(1 - side * side, 0, 1)))[..., None]
    lunula = smoothstep(0.9, 0.6, ((side / 0.35) ** 2 + ((tip - 1.1 * r) / (0.25 * r)) ** 2))
    ncol = mix(ncol, np.array([0.85, 0.72, 0.68]), lunula * 0.5)
    free = smoothstep(0.10 * r, 0.0, tip)
    ncol = mix(ncol, np.array([0.82, 0.76, 0.70]), free)
    ncol = ncol + np.array([0.55, 0.55, 0.55]) * (np.exp(-((side + 0.28) / 0.10) ** 2) * smoothstep(1.2, 0.6, shape) * 0.45)[..., None]
    rim = smoothstep(0.85, 1.0, shape) * smoothstep(1.15, 1.0, shape)
    col = mix(col, ncol, m * 0.9)
    return col * (1 - 0.18 * rim)[..., None]


def card(X, Y, seed):
    """The chewed card: returns coverage, colour (linear) and its silhouette."""
    cx, cy, ang = 0.345, 0.465, math.radians(-13)
    cw = 0.27
    ca, sa = math.cos(ang), math.sin(ang)
    lx_, ly_ = X - cx, Y - cy
    a = (lx_ * ca + ly_ * sa) / cw + 0.5
    b = (-lx_ * sa + ly_ * ca) / cw + 0.665
    # bent: the upper right part is folded back along a diagonal crease,
    # so it is foreshortened and turned away from the light
    crease = (a - 0.12) * 0.62 - (b - 0.0) * 0.78
    fold = np.clip(crease, 0, None)
    a = a + fold * 0.32 * 0.62
    b = b - fold * 0.32 * 0.78
    folded = smoothstep(-0.005, 0.02, crease)
    rnd = np.random.default_rng(seed)
    body = (a > 0) & (a < 1) & (b > 0) & (b < 1.33) & ~((a - 0.80) > b)
    # bite: a jaw-shaped chunk out of the right edge with scalloped tooth marks
    bite = np.zeros(X.shape, dtype=bool)
    jaw_c, jaw_r = (1.12, 0.70), 0.30
    bite |= ((a - jaw_c[0]) ** 2 + (b - jaw_c[1]) ** 2) < jaw_r ** 2
    for k in range(7):
        t = math.radians(130 + k * 16.5)
        tx, ty = jaw_c[0] + jaw_r * math.cos(t), jaw_c[1] + jaw_r * math.sin(t)
        bite |= ((a - tx) ** 2 + (b - ty) ** 2) < (0.045 + 0.012 * rnd.random()) ** 2
    rough = fbm(a * 70, b * 70, seed + 1, octaves=3) * 0.012
    bite = bite | ((((a - jaw_c[0]) ** 2 + (b - jaw_c[1]) ** 2) < (jaw_r + 0.03 + rough) ** 2) & (rough > 0.006))
    # a second nibble at the bottom corner
    bite |= ((a - 1.0) ** 2 + (b - 1.33) ** 2) < 0.09 ** 2
    body &= ~bite
    jd = np.sqrt((a - jaw_c[0]) ** 2 + (b - jaw_c[1]) ** 2)
    # label: printed sticker, torn away around the bite
    tear = fbm(a * 7, b * 7, seed + 2, octaves=5) * 0.16
    label = (a > 0.05) & (a < 0.95) & (b > 0.27) & (b < 1.28) & (jd > jaw_r + 0.16 + tear)
    torn_edge = label & (jd < jaw_r + 0.19 + tear + 0.02 * fbm(a * 60, b * 60, seed + 3, octaves=2))
    plastic = np.array([0.02, 0.021, 0.024]) * (1 + 0.5 * fbm(a * 80, b * 80, seed + 4, octaves=3))[..., None]
    glue = smoothstep(0.2, 0.6, fbm(a * 25, b * 25, seed + 5, octaves=4)) * (jd < jaw_r + 0.22 + tear) * (b > 0.27)
    plastic = plastic + glue[..., None] * np.array([0.05, 0.05, 0.048])
    scratch = smoothstep(0.65, 0.95, fbm(a * 3, b * 140, seed + 6, octaves=2)) * 0.05
    plastic = plastic + scratch[..., None]
    lab = np.zeros(X.shape + (3,)) + np.array([0.012, 0.014, 0.03])
    lab = lab + np.array([0.02, 0.03, 0.09]) * smoothstep(1.25, 0.3, b)[..., None]
    stripe = smoothstep(0.0, 0.01, b - 0.96 - a * 0.12) * smoothstep(0.0, 0.01, 1.08 + a * 0.12 - b)
    lab = mix(lab, mix(np.array([0.70, 0.10, 0.03]), np.array([0.95, 0.45, 0.05]), a), stripe)

    def stroke(pts, wdt=0.022):
        m = np.zeros(X.shape, dtype=bool)
        for p, q in zip(pts[:-1], pts[1:]):
            m |= seg_dist(a, b, p[0], p[1], q[0], q[1]) < wdt
        return m

    # "64GB" printed in a squared-off face
    six = stroke([(0.36, 0.42), (0.17, 0.42), (0.17, 0.80), (0.36, 0.80), (0.36, 0.61), (0.17, 0.61)])
    four = stroke([(0.45, 0.42), (0.45, 0.64), (0.62, 0.64)]) | stroke([(0.57, 0.42), (0.57, 0.80)])
    g = stroke([(0.34, 0.86), (0.17, 0.86), (0.17, 0.93), (0.34, 0.93), (0.34, 0.895), (0.27, 0.895)], 0.009)
    bb = stroke([(0.40, 0.86), (0.40, 0.93), (0.50, 0.93), (0.52, 0.91), (0.50, 0.895), (0.52, 0.878), (0.50, 0.86), (0.40, 0.86)], 0.009) | stroke([(0.40, 0.895), (0.50, 0.895)], 0.009)
    ink = six | four | g | bb
    fine = ((b > 1.15) & (b < 1.17) & (a > 0.14) & (a < 0.66)) | ((b > 1.195) & (b < 1.21) & (a > 0.14) & (a < 0.46))
    lab = np.where(ink[..., None], np.array([0.86, 0.86, 0.88]), lab)
    lab = np.where((fine | (stroke([(0.14, 1.01), (0.40, 1.01)], 0.016)))[..., None], np.array([0.9, 0.9, 0.9]), lab)
    # the label's gloss: a soft window reflection across it
    lab = lab + np.array([0.05, 0.05, 0.06]) * np.exp(-((a * 0.8 + b * 0.5 - 0.55) / 0.12) ** 2)[..., None]
    face = np.where(label[..., None], lab, plastic)
    paper = np.array([0.55, 0.54, 0.51]) * (0.7 + 0.5 * fbm(a * 120, b * 120, seed + 7, octaves=2))[..., None]
    face = np.where(torn_edge[..., None], paper, face)
    # grip ridges along the top, write-protect slider on the left edge
    ridge = (b > 0.04) & (b < 0.2) & (((a * 13) % 1.0) < 0.3) & (a > 0.12) & (a < 0.74)
    face = np.where(ridge[..., None], face * 2.2 + 0.012, face)
    # tooth dents: small pits with a lit lower lip
    for k in range(10):
        px, py = rnd.uniform(0.2, 0.85), rnd.uniform(0.15, 1.25)
        if math.hypot(px - jaw_c[0], py - jaw_c[1]) < jaw_r + 0.04 or px + 0.0 > 0.9:
            continue
        dd = ((a - px) / 0.028) ** 2 + ((b - py) / 0.018) ** 2
        face = face * (1 - 0.7 * smoothstep(1.0, 0.2, dd))[..., None]
        face = face + np.array([0.10, 0.10, 0.10]) * (smoothstep(1.7, 1.1, dd) * (b > py))[..., None]
    # bending the plastic whitens it along the crease
    whiten = np.exp(-(crease / 0.018) ** 2) * (0.6 + 0.4 * fbm(a * 30, b * 200, seed + 8, octaves=2))
    face = mix(face, np.array([0.30, 0.30, 0.31]), np.clip(whiten, 0, 1) * 0.5)
    light = 1.0 - 0.25 * folded + 0.5 * np.exp(-((crease + 0.012) / 0.006) ** 2)
    face = face * light[..., None]
    face = face + (folded * (0.05 + 0.05 * smoothstep(0.0, 0.3, crease)))[..., None] * np.array([0.9, 0.92, 1.0])
    face = face * (1 - 0.5 * np.exp(-((crease - 0.01) / 0.008) ** 2))[..., None]
    # chewed edges are rough, stress-whitened plastic
    edge_bite = smoothstep(jaw_r + 0.045, jaw_r, jd) * body
    face = mix(face, np.array([0.16, 0.16, 0.17]) * (0.7 + 0.6 * fbm(a * 150, b * 150, seed + 9, octaves=2))[..., None], np.clip(edge_bite * 1.5, 0, 1))
    cov = gaussian_blur(body.astype(float), 0.9)
    # thin bevel highlight along the top-left outline
    outline = cov * (1 - gaussian_blur(body.astype(float), 2.5))
    face = face + outline[..., None] * np.array([0.10, 0.10, 0.11])
    slider = (a > -0.035) & (a < 0.03) & (b > 0.40) & (b < 0.56)
    face = np.where(slider[..., None], np.array([0.75, 0.74, 0.72]), face)
    cov = np.maximum(cov, gaussian_blur(slider.astype(float), 0.8))
    return cov, face, body | slider


def hand_and_card(lin, X, Y, seed):
    # hand, mostly below the frame and out of focus
    pcov, pcol, _, _, _ = finger(X, Y, -0.05, 1.22, 0.10, 1.04, 0.13, seed + 10, taper=0.0)
    pcol = pcol * 0.75
    # nearest the lens, so the most out of focus
    pcol = gaussian_blur(pcol * pcov[..., None], 5 * S) / np.maximum(gaussian_blur(pcov, 5 * S), 1e-4)[..., None]
    pcov = gaussian_blur(pcov, 5 * S)
    # index finger behind the card
    icov, icol, ialong, iside, iln = finger(X, Y, -0.08, 0.99, 0.285, 0.600, 0.052, seed + 11)
    icol = nail(icol, ialong, -iside, iln, 0.050, lift=0.015)
    knuckle = np.exp(-((ialong - iln * 0.45) / 0.006) ** 2) * (np.abs(iside) < 0.7)
    icol = icol * (1 - 0.12 * knuckle)[..., None]
    ccov, ccol, cbody = card(X, Y, seed + 20)
    cshadow = gaussian_blur(np.roll(np.roll(cbody.astype(float), 12, axis=0), 8, axis=1), 9)
    icol = icol * (1 - 0.55 * cshadow)[..., None]
    lin = mix(lin, pcol, pcov)
    lin = mix(lin, icol, icov)
    lin = mix(lin, ccol, ccov)
    # thumb in front of the card, nail towards the lens
    tcov, tcol, talong, tside, tln = finger(X, Y, 0.27, 1.12, 0.352, 0.665, 0.060, seed + 12)
    tcol = nail(tcol, talong, tside, tln, 0.060)
    crease = np.exp(-((tln - talong - 0.12) / 0.005) ** 2) * (np.abs(tside) < 0.75)
    tcol = tcol * (1 - 0.18 * crease)[..., None]
    tshadow = gaussian_blur(np.roll(np.roll(tcov, 10, axis=0), 7, axis=1), 10)
    lin = lin * (1 - 0.5 * tshadow * ccov)[..., None]
    lin = mix(lin, tcol, tcov)
    return lin


def render(path, seed=33, scale=1):
    x, y = grid(RH, RW)
    X, Y = x / RH, y / RH

    bg, depth = room(X, Y, seed)
    # blur increases with distance from the dog's plane
    bg = gaussian_blur(bg, 7 * S)
    dcol, dcov, ddiff = dog_layer(X, Y, seed)
    shadow = gaussian_blur(((ell(X, Y, 0.85, 1.05, 0.55, 0.2) < 1)).astype(float), 20) * 0.55
    bg = bg * (1 - shadow)[..., None]
    lin = mix(bg, dcol, dcov)
    lin = dog_face(lin, X, Y, seed)
    base = to_srgb(filmic(lin * 1.35))
    img = fur_strands(base, dcov, X, Y, ddiff, seed + 40)
    img = dog_face(to_linear(img), X, Y, seed)  # features stay on top of the hair
    # the phone focused on the card, the dog sits a little behind the focal plane
    lin = gaussian_blur(img, 1.1 * S)

    lin = hand_and_card(lin, X, Y, seed)

    img = to_srgb(np.clip(lin, 0, None))
    preview("dog", img)
    out = resize(img, W * scale, H * scale)
    out = vignette(out, 0.22)
    out = grain(out, seed + 90, amount=0.02, chroma=0.35, size=0.6)
    save_jpeg(out, path, progressive=True, quality=91)
    return out

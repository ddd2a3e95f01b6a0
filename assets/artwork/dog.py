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
    """Warm wooden floor in perspective with a wall and sofa behind; blurred later."""
    horizon = 0.30
    wall = mix(np.array([0.42, 0.36, 0.28]), np.array([0.30, 0.25, 0.19]), smoothstep(0.0, 1.25, X))
    # window light falling on the wall from the left
    wall = wall * (1 + 0.8 * smoothstep(0.7, 0.0, X))[..., None]
    sofa = (Y > 0.08) & (Y < horizon + 0.02) & (X > 0.75)
    wall = np.where(sofa[..., None], np.array([0.16, 0.18, 0.21]) * (1 + 0.3 * fbm(X * 8, Y * 8, seed, octaves=3))[..., None], wall)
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
    wood = wood + np.array([0.35, 0.30, 0.25]) * (np.exp(-((X - 0.25) / 0.25) ** 2) * smoothstep(0.3, 0.6, Y) * 0.35)[..., None]
    base = smoothstep(horizon - 0.005, horizon + 0.005, Y)
    skirting = np.exp(-((Y - horizon + 0.012) / 0.01) ** 2)
    col = mix(wall, wood, base)
    col = mix(col, np.array([0.55, 0.52, 0.48]), skirting * 0.8)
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
        d = (rx / 0.026) ** 2 + (ry / 0.018) ** 2
        rim = smoothstep(1.9, 1.2, d)
        lin = mix(lin, np.array([0.02, 0.016, 0.014]), rim)
        iris = smoothstep(1.1, 0.9, d)
        eye = mix(np.array([0.07, 0.035, 0.015]), np.array([0.015, 0.01, 0.008]), smoothstep(0.2, 0.9, d))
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
    tongue = smoothstep(1.1, 0.9, ell(X, Y, 0.80, 0.545, 0.026, 0.032)) * (Y > 0.52)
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
        face = (ell(ru, rv, 0.80, 0.50, 0.06, 0.06) < 1)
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

SKIN = np.array([0.70, 0.40, 0.27])


def finger(X, Y, ax, ay, bx, by, r, key):
    """Coverage and shaded colour of a capsule-shaped finger from A (base) to B (tip)."""
    d = seg_dist(X, Y, ax, ay, bx, by)
    cov = smoothstep(r + 0.002, r - 0.002, d)
    vx, vy = bx - ax, by - ay
    ln = math.hypot(vx, vy)
    nx, ny = -vy / ln, vx / ln
    side = ((X - ax) * nx + (Y - ay) * ny) / r
    along = ((X - ax) * vx + (Y - ay) * vy) / ln
    side = np.clip(side, -1, 1)
    nz = np.sqrt(np.clip(1 - side * side, 0, 1))
    # round the tip: beyond B the surface curves away along the axis too
    tipd = np.clip((along - ln) / r, 0, 1)
    nz = nz * np.sqrt(np.clip(1 - tipd * tipd, 0, 1))
    lx, ly, lz = key
    lam = np.clip(side * (nx * lx + ny * ly) + tipd * (vx / ln * lx + vy / ln * ly) + nz * lz, 0, 1)
    col = SKIN * (0.22 + 0.9 * lam)[..., None]
    # light scattering under the skin reddens the rim
    col = col + np.array([0.18, 0.03, 0.01]) * (1 - nz)[..., None] * 0.8
    spec = smoothstep(0.85, 1.0, lam) * 0.12
    col = col + spec[..., None]
    return cov, col, along, side, ln


def render(path, seed=33):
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

    key = (-0.55, -0.6, 0.58)
    # index finger behind the card, coming from the lower left
    icov, icol, _, _, _ = finger(X, Y, -0.05, 1.08, 0.29, 0.64, 0.052, key)
    # card geometry in its own frame: a in [0, 1] across, b in [0, 1.33] down
    cx, cy, ang = 0.38, 0.47, math.radians(-11)
    cw = 0.20
    ca, sa = math.cos(ang), math.sin(ang)
    lx_, ly_ = X - cx, Y - cy
    a = (lx_ * ca + ly_ * sa) / cw + 0.5
    b = (-lx_ * sa + ly_ * ca) / cw + 0.665
    # bend: the top-right third folds back along a diagonal crease
    crease = (a * 0.55 - (b - 0.55) * 0.8)
    folded = smoothstep(0.0, 0.03, crease)
    b = b + np.clip(crease, 0, None) * 0.18
    body = (a > 0) & (a < 1) & (b > 0) & (b < 1.33) & ~((a - 0.78) > b)  # with its clipped corner
    # bite: a scalloped chunk torn out of the right edge, and tooth dents
    rnd = np.random.default_rng(seed + 70)
    bite = np.zeros(X.shape, dtype=bool)
    for k in range(6):
        t = k / 5
        bx_, by_ = 1.02 - 0.07 * math.sin(t * math.pi), 0.35 + 0.45 * t
        bite |= ((a - bx_) ** 2 + (b - by_) ** 2) < (0.07 + 0.02 * rnd.random()) ** 2
    jag = fbm(a * 40, b * 40, seed + 71, octaves=3) * 0.03
    bite |= ((a - 1.05) ** 2 + (b - 0.58) ** 2) < (0.17 + jag) ** 2
    body &= ~bite
    bodyf = gaussian_blur(body.astype(float), 0.8)
    # label: printed sticker, torn away around the bite
    tear = fbm(a * 9, b * 9, seed + 72, octaves=5) * 0.12
    label = (a > 0.06) & (a < 0.94) & (b > 0.28) & (b < 1.27) & (((a - 1.0) ** 2 + (b - 0.6) ** 2) > (0.33 + tear) ** 2)
    torn_edge = label & (((a - 1.0) ** 2 + (b - 0.6) ** 2) < (0.355 + tear) ** 2)
    plastic = np.array([0.025, 0.026, 0.03]) * (1 + 0.6 * fbm(a * 60, b * 60, seed + 73, octaves=3))[..., None]
    scratch = smoothstep(0.6, 0.9, fbm(a * 4, b * 120, seed + 74, octaves=2)) * 0.04
    plastic = plastic + scratch[..., None]
    lab = np.array([0.04, 0.05, 0.10]) * np.ones(X.shape + (3,))
    band = (b > 0.95) & (b < 1.12)
    lab = np.where(band[..., None], np.array([0.55, 0.06, 0.04]), lab)
    # printed capacity digits and fine print, drawn as strokes
    def seg(p, q, wdt=0.035):
        return seg_dist(a, b, p[0], p[1], q[0], q[1]) < wdt
    six = (seg((0.40, 0.45), (0.22, 0.45)) | seg((0.22, 0.45), (0.22, 0.80)) | seg((0.22, 0.80), (0.40, 0.80))
           | seg((0.40, 0.80), (0.40, 0.63)) | seg((0.40, 0.63), (0.22, 0.63)))
    four = seg((0.50, 0.45), (0.50, 0.66)) | seg((0.50, 0.66), (0.70, 0.66)) | seg((0.66, 0.45), (0.66, 0.80))
    ink = six | four
    fine = ((b > 1.16) & (b < 1.19) & (a > 0.15) & (a < 0.7)) | ((b > 1.0) & (b < 1.06) & (a > 0.12) & (a < 0.5))
    lab = np.where(ink[..., None], np.array([0.85, 0.85, 0.86]), lab)
    lab = np.where(fine[..., None], np.array([0.8, 0.8, 0.8]), lab)
    lab = np.where((band & fine)[..., None], np.array([0.9, 0.85, 0.8]), lab)
    face = np.where(label[..., None], lab, plastic)
    face = np.where(torn_edge[..., None], np.array([0.65, 0.63, 0.58]), face)
    # ridges across the top and the little write-protect slider on the left
    ridge = (b > 0.05) & (b < 0.22) & (((a * 14) % 1.0) < 0.35) & (a > 0.12) & (a < 0.7)
    face = np.where(ridge[..., None], face * 1.8 + 0.01, face)
    slider = (a > -0.03) & (a < 0.035) & (b > 0.38) & (b < 0.55)
    # tooth dents: dark pits with a lit lower lip
    for k in range(9):
        px, py = rnd.uniform(0.45, 0.8), rnd.uniform(0.25, 1.1)
        if ((px - 1.0) ** 2 + (py - 0.6) ** 2) < 0.3 ** 2:
            continue
        dd = ((a - px) / 0.035) ** 2 + ((b - py) / 0.022) ** 2
        face = face * (1 - 0.6 * smoothstep(1.0, 0.3, dd))[..., None]
        face = face + np.array([0.12, 0.12, 0.12]) * (smoothstep(1.6, 1.1, dd) * (b > py))[..., None]
    # lighting: folded part catches less light, the crease shines
    light = 1.0 - 0.45 * folded + 0.6 * np.exp(-(crease / 0.012) ** 2)
    gloss = np.exp(-((a + b * 0.5 - 0.55) / 0.25) ** 2) * 0.05
    face = face * light[..., None] + gloss[..., None]
    # broken plastic edge of the bite is lighter and rough
    bite_edge = gaussian_blur(bite.astype(float), 2.5) * body
    face = mix(face, np.array([0.14, 0.14, 0.15]), np.clip(bite_edge * 1.8, 0, 1))
    edge = bodyf * (1 - gaussian_blur(body.astype(float), 3.0))
    face = face + edge[..., None] * 0.06

    # card's shadow on the finger, then the finger, then the card
    cshadow = gaussian_blur(np.roll(np.roll(body.astype(float), 10, axis=0), 8, axis=1), 8)
    icol = icol * (1 - 0.55 * cshadow)[..., None]
    lin = mix(lin, icol, icov)
    lin = mix(lin, np.where(slider[..., None], np.array([0.75, 0.74, 0.72]), face), np.maximum(bodyf, slider * (a > -0.03)))

    # thumb in front, its nail towards the card
    tcov, tcol, along, side, ln = finger(X, Y, 0.30, 1.12, 0.36, 0.70, 0.058, key)
    tip_dist = ln - along
    nail = smoothstep(1.05, 0.9, ((side / 0.62) ** 2 + ((tip_dist - 0.024) / 0.034) ** 2)) * smoothstep(-0.01, 0.01, tip_dist)
    nail_col = np.array([0.78, 0.52, 0.46]) * (0.55 + 0.6 * (1 - np.abs(side)))[..., None]
    free_edge = smoothstep(0.012, 0.004, tip_dist)
    nail_col = mix(nail_col, np.array([0.92, 0.86, 0.80]), free_edge)
    nail_col = nail_col + np.array([0.5, 0.5, 0.5]) * (np.exp(-((side + 0.3) / 0.12) ** 2) * 0.5)[..., None]
    tcol = mix(tcol, nail_col, nail * 0.95)
    crease_t = np.exp(-((tip_dist - 0.10) / 0.004) ** 2) * (np.abs(side) < 0.8)
    tcol = tcol * (1 - 0.2 * crease_t)[..., None]
    tshadow = gaussian_blur(np.roll(np.roll(tcov, 9, axis=0), 7, axis=1), 9)
    lin = lin * (1 - 0.45 * tshadow * bodyf)[..., None]
    lin = mix(lin, tcol, tcov)
    # the rest of the hand, soft and out of the frame at the bottom left
    palm = smoothstep(1.05, 0.9, ell(X, Y, 0.12, 1.15, 0.28, 0.2))
    lin = mix(lin, SKIN * 0.4, palm)

    img = to_srgb(np.clip(lin, 0, None))
    preview("dog", img)
    out = resize(img, W, H)
    out = vignette(out, 0.22)
    out = grain(out, seed + 90, amount=0.02, chroma=0.35, size=0.6)
    save_jpeg(out, path, progressive=True, quality=91)
    return out

"""Avatar: head portrait of a ginger tabby cat against a soft, out-of-focus room."""
import numpy as np

from .common import (fbm, gaussian_blur, smoothstep, mix, filmic, to_srgb, to_linear, grain,
                     vignette, resize, save_jpeg, grid, preview, poly_mask)
from .fur import draw_strands

N = 512  # working resolution; the file is 64 x 64


def ellipse(u, v, cx, cy, rx, ry):
    return ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2


def soft(mask_d, edge):
    """Coverage from an implicit ellipse value (1 on the boundary)."""
    return smoothstep(1 + edge, 1 - edge, mask_d)


def background(u, v, seed):
    # a warm room with a bright window to the left, far out of focus
    col = mix(np.array([0.30, 0.22, 0.14]), np.array([0.08, 0.07, 0.06]), smoothstep(0.0, 1.0, u * 0.8 + v * 0.4))
    col = col + np.array([0.55, 0.60, 0.62])[None, None] * (smoothstep(0.45, 0.0, u) * smoothstep(0.9, 0.2, v))[..., None] * 0.6
    rnd = np.random.default_rng(seed)
    bok = np.zeros(u.shape + (3,))
    for _ in range(28):
        cx, cy = rnd.uniform(-0.1, 1.1), rnd.uniform(-0.1, 0.7)
        r = rnd.uniform(0.04, 0.10)
        d = np.sqrt((u - cx) ** 2 + (v - cy) ** 2)
        disc = smoothstep(r, r * 0.85, d) * (0.6 + 0.4 * smoothstep(r * 0.5, r, d))
        tint = mix(np.array([1.0, 0.75, 0.45]), np.array([0.55, 0.75, 0.7]), rnd.random())
        bok += disc[..., None] * tint * rnd.uniform(0.08, 0.35)
    return col + bok


def render(path, seed=21):
    x, y = grid(N, N)
    u, v = x / N, y / N

    # ---- shape: skull, cheeks, muzzle; a height field for shading
    head = ellipse(u, v, 0.50, 0.53, 0.33, 0.29)
    cheeks = np.minimum(ellipse(u, v, 0.34, 0.66, 0.20, 0.16), ellipse(u, v, 0.66, 0.66, 0.20, 0.16))
    chest = ellipse(u, v, 0.50, 1.08, 0.55, 0.36)
    ear_l = [(0.14, 0.44), (0.19, 0.05), (0.44, 0.27)]
    ear_r = [(0.86, 0.44), (0.81, 0.05), (0.56, 0.27)]
    ears = poly_mask(u, v, ear_l) | poly_mask(u, v, ear_r)
    ears_soft = gaussian_blur(ears.astype(float), 5)
    body = np.maximum.reduce([soft(head, 0.03), soft(cheeks, 0.04), soft(chest, 0.03), ears_soft])

    def dome(d):
        return np.sqrt(np.clip(1 - d, 0, 1))

    hgt = np.maximum.reduce([dome(head) * 1.0, dome(cheeks) * 0.75, dome(chest) * 0.8])
    muzzle = np.maximum(dome(ellipse(u, v, 0.455, 0.705, 0.075, 0.06)), dome(ellipse(u, v, 0.545, 0.705, 0.075, 0.06)))
    hgt = hgt + 0.18 * muzzle + 0.08 * dome(ellipse(u, v, 0.5, 0.60, 0.05, 0.09))
    sockets = dome(ellipse(u, v, 0.355, 0.515, 0.11, 0.08)) + dome(ellipse(u, v, 0.645, 0.515, 0.11, 0.08))
    hgt = hgt - 0.10 * sockets + 0.35 * ears_soft
    hs = gaussian_blur(hgt, 4)
    gy, gx = np.gradient(hs * N * 0.25)
    nrm = np.stack([-gx, -gy, np.ones_like(gx) * 2.0], axis=-1)
    nrm /= np.linalg.norm(nrm, axis=-1, keepdims=True)
    key = np.array([-0.55, -0.6, 0.6])
    key /= np.linalg.norm(key)
    diff = np.clip((nrm * key).sum(-1), 0, 1)
    shade = 0.18 + 0.95 * diff + 0.15 * nrm[..., 2]

    # ---- fur colour: ginger tabby with cream muzzle and chin
    ginger = np.array([0.62, 0.27, 0.075])
    dark = np.array([0.26, 0.09, 0.025])
    cream = np.array([0.80, 0.62, 0.42])
    stripes = np.zeros_like(u)
    # forehead "M" and stripes that run up between the ears
    for k, xo in enumerate((-0.09, -0.035, 0.035, 0.09)):
        line = np.abs(u - 0.5 - xo - (0.42 - v) * xo * 1.1)
        stripes = np.maximum(stripes, smoothstep(0.018, 0.004, line) * smoothstep(0.18, 0.26, v) * smoothstep(0.44, 0.36, v))
    for side in (-1, 1):
        for k in range(3):
            cy = 0.62 + k * 0.05
            wave = np.abs(v - cy - 0.03 * np.sin((u - 0.5) * 25) - (np.abs(u - 0.5) - 0.25) * 0.25)
            m = smoothstep(0.014, 0.003, wave) * smoothstep(0.19, 0.26, np.abs(u - 0.5)) * ((u - 0.5) * side > 0)
            stripes = np.maximum(stripes, m * smoothstep(0.45, 0.30, np.abs(u - 0.5)))
    breakup = fbm(u * 30, v * 30, seed, octaves=4)
    stripes = np.clip(stripes * (0.7 + 0.6 * breakup), 0, 1)
    albedo = mix(ginger * (0.9 + 0.2 * fbm(u * 12, v * 12, seed + 1, octaves=4))[..., None], dark, stripes * 0.8)
    white = smoothstep(1.2, 0.7, ellipse(u, v, 0.5, 0.76, 0.16, 0.12)) + smoothstep(1.0, 0.6, chest) * 0.7
    albedo = mix(albedo, cream, np.clip(white, 0, 1) * 0.9)
    inner_l = poly_mask(u, v, [(0.19, 0.40), (0.21, 0.12), (0.38, 0.29)])
    inner_r = poly_mask(u, v, [(0.81, 0.40), (0.79, 0.12), (0.62, 0.29)])
    inner = gaussian_blur((inner_l | inner_r).astype(float), 6)
    albedo = mix(albedo, np.array([0.55, 0.25, 0.22]), inner * 0.8)

    cat_lin = albedo * shade[..., None]
    # warm bounce from the room on the shadow side
    cat_lin = cat_lin + albedo * np.array([0.12, 0.08, 0.05]) * (1 - diff)[..., None]
    bg = gaussian_blur(background(u, v, seed), 10)
    img_lin = mix(bg, cat_lin, body)
    base = to_srgb(filmic(img_lin * 1.25))

    # ---- fur strands following the growth direction
    rnd = np.random.default_rng(seed + 5)
    n = 60000
    ru = rnd.uniform(0.0, 1.0, n)
    rv = rnd.uniform(0.0, 1.0, n)
    iu = np.clip((ru * N).astype(int), 0, N - 1)
    iv = np.clip((rv * N).astype(int), 0, N - 1)
    keep = body[iv, iu] > 0.5
    eye_zone = (ellipse(ru, rv, 0.355, 0.515, 0.10, 0.075) < 1) | (ellipse(ru, rv, 0.645, 0.515, 0.10, 0.075) < 1)
    nose_zone = ellipse(ru, rv, 0.5, 0.645, 0.05, 0.035) < 1
    keep &= ~eye_zone & ~nose_zone
    ru, rv, iu, iv = ru[keep], rv[keep], iu[keep], iv[keep]
    ox, oy = ru - 0.5, rv - 0.63
    d = np.sqrt(ox * ox + oy * oy) + 1e-6
    dx, dy = ox / d, oy / d
    # on the forehead hair runs up and back; on the cheeks outward and down
    dy = dy - 0.35 * smoothstep(0.6, 0.4, rv)
    in_ear = poly_mask(ru, rv, ear_l) | poly_mask(ru, rv, ear_r)
    dx = np.where(in_ear, dx * 0.3, dx)
    dy = np.where(in_ear, -1.0, dy)
    nrm2 = np.sqrt(dx * dx + dy * dy)
    dirs = np.stack([dx / nrm2, dy / nrm2], axis=1)
    near_eye = np.minimum(ellipse(ru, rv, 0.355, 0.515, 0.13, 0.10), ellipse(ru, rv, 0.645, 0.515, 0.13, 0.10))
    lengths = N * rnd.uniform(0.012, 0.028, len(ru)) * (0.5 + 0.5 * smoothstep(1.0, 2.2, near_eye))
    lengths *= np.where(rv > 0.78, 1.6, 1.0)
    cols = base[iv, iu] * rnd.uniform(0.82, 1.18, (len(ru), 1))
    cols = np.clip(cols + rnd.normal(0, 0.02, (len(ru), 3)), 0, 1)
    alphas = rnd.uniform(0.45, 0.85, len(ru))
    curl = rnd.normal(0, 0.35, len(ru))
    widths = rnd.uniform(1.0, 2.2, len(ru))
    img = draw_strands(base, np.stack([ru * N, rv * N], 1), dirs, lengths, widths, cols, alphas, curl, seed)

    # ---- eyes: almond shapes, amber-green iris, dilated slit pupil, catchlights
    lin = to_linear(img)
    for ex, side in ((0.355, -1), (0.645, 1)):
        ey = 0.515
        eye_shape = poly_mask(u, v, [(ex - 0.085 * side * -1, ey + 0.01), (ex, ey - 0.062), (ex + 0.085 * side * -1, ey - 0.005), (ex, ey + 0.058)])
        eye_shape = gaussian_blur(eye_shape.astype(float), 5)
        eye_cov = smoothstep(0.25, 0.75, eye_shape)
        r = np.sqrt(((u - ex) / 1.0) ** 2 + ((v - ey) / 1.0) ** 2)
        ang = np.arctan2(v - ey, u - ex)
        fibres = 0.85 + 0.15 * np.sin(ang * 60 + fbm(u * 40, v * 40, seed + 9, octaves=2) * 6)
        iris = mix(np.array([0.75, 0.55, 0.06]), np.array([0.20, 0.30, 0.04]), smoothstep(0.015, 0.07, r))
        iris = iris * fibres[..., None]
        pupil = smoothstep(1.15, 0.85, ellipse(u, v, ex, ey, 0.018, 0.052))
        eye_col = mix(iris, np.array([0.004, 0.004, 0.004]), pupil)
        lid_shadow = smoothstep(ey - 0.065, ey - 0.01, v)
        eye_col = eye_col * (0.35 + 0.65 * lid_shadow)[..., None]
        rim = smoothstep(0.3, 0.5, eye_shape) - smoothstep(0.6, 0.95, eye_shape)
        eye_col = mix(eye_col, np.array([0.01, 0.008, 0.006]), np.clip(rim * 1.6, 0, 1))
        glint = smoothstep(0.016, 0.006, np.sqrt((u - ex + 0.022) ** 2 + (v - ey + 0.022) ** 2))
        glint2 = smoothstep(0.009, 0.003, np.sqrt((u - ex - 0.02) ** 2 + (v - ey - 0.02) ** 2)) * 0.5
        eye_col = eye_col + (glint + glint2)[..., None] * np.array([1.6, 1.6, 1.5])
        lin = mix(lin, eye_col, eye_cov)

    # ---- nose and mouth
    nose = poly_mask(u, v, [(0.455, 0.625), (0.545, 0.625), (0.5, 0.675)])
    nose = smoothstep(0.3, 0.7, gaussian_blur(nose.astype(float), 4))
    nose_col = np.array([0.42, 0.16, 0.14]) * (0.6 + 0.6 * smoothstep(0.68, 0.62, v))[..., None]
    nose_col = nose_col + np.array([0.5, 0.4, 0.4]) * smoothstep(0.012, 0.0, np.sqrt((u - 0.485) ** 2 + (v - 0.635) ** 2))[..., None]
    lin = mix(lin, nose_col, nose)
    mouth = np.minimum(np.abs(u - 0.5) + smoothstep(0.675, 0.70, v) * 10 + (v < 0.67) * 10,
                       np.abs(np.sqrt((u - 0.5 + 0.03 * np.sign(u - 0.5)) ** 2 + (v - 0.70) ** 2) - 0.03) + (v < 0.70) * 10)
    lin = lin * (1 - 0.7 * smoothstep(0.004, 0.0, mouth))[..., None]

    img = to_srgb(lin)
    # ---- whiskers: fine translucent white arcs from the pads
    rndw = np.random.default_rng(seed + 7)
    roots, dirs, lens, cols, al, curl = [], [], [], [], [], []
    for side in (-1, 1):
        for k in range(6):
            roots.append(((0.5 + side * (0.05 + 0.012 * (k % 3))) * N, (0.695 + 0.013 * k) * N))
            a = np.radians(-12 + k * 8 + rndw.normal(0, 3))
            dirs.append((side * np.cos(a), np.sin(a)))
            lens.append(N * rndw.uniform(0.25, 0.36))
            cols.append((0.95, 0.93, 0.88))
            al.append(rndw.uniform(0.55, 0.8))
            curl.append(side * 0.35)
    img = draw_strands(img, np.array(roots), np.array(dirs), np.array(lens), np.full(len(lens), 2.0),
                       np.array(cols), np.array(al), np.array(curl), seed + 8, steps=12)

    preview("cat", img)
    out = resize(img, 64, 64)
    out = vignette(out, 0.18)
    out = grain(out, seed + 11, amount=0.018, chroma=0.3, size=0.0)
    save_jpeg(out, path, progressive=False, quality=92)
    return img

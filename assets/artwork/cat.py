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


def ell_rot(px, py, rx, ry):
    return (px / rx) ** 2 + (py / ry) ** 2


def background(u, v, seed):
    # a warm room with a bright window to the left, far out of focus
    col = mix(np.array([0.16, 0.20, 0.20]), np.array([0.035, 0.05, 0.055]), smoothstep(0.0, 1.0, u * 0.8 + v * 0.4))
    col = col + np.array([0.55, 0.60, 0.62])[None, None] * (smoothstep(0.45, 0.0, u) * smoothstep(0.9, 0.2, v))[..., None] * 0.5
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


def render(path, seed=21, scale=1):
    x, y = grid(N, N)
    u, v = x / N, y / N

    # ---- shape: skull, cheeks, muzzle; a height field for shading
    head = ellipse(u, v, 0.50, 0.53, 0.33, 0.29)
    cheeks = np.minimum(ellipse(u, v, 0.34, 0.66, 0.20, 0.16), ellipse(u, v, 0.66, 0.66, 0.20, 0.16))
    chest = ellipse(u, v, 0.50, 1.24, 0.66, 0.38)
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
    sockets = dome(ellipse(u, v, 0.36, 0.50, 0.11, 0.085)) + dome(ellipse(u, v, 0.64, 0.50, 0.11, 0.085))
    hgt = hgt - 0.10 * sockets + 0.35 * ears_soft
    hs = gaussian_blur(hgt, 4)
    gy, gx = np.gradient(hs * N * 0.25)
    nrm = np.stack([-gx, -gy, np.ones_like(gx) * 2.0], axis=-1)
    nrm /= np.linalg.norm(nrm, axis=-1, keepdims=True)
    key = np.array([-0.55, -0.6, 0.6])
    key /= np.linalg.norm(key)
    diff = np.clip((nrm * key).sum(-1), 0, 1)
    ao = smoothstep(0.2, 0.9, hs)
    shade = (0.10 + 1.05 * diff ** 1.15 + 0.10 * nrm[..., 2]) * (0.55 + 0.45 * ao)

    # ---- fur colour: ginger tabby with cream muzzle and chin
    ginger = np.array([0.58, 0.22, 0.055])
    dark = np.array([0.20, 0.055, 0.014])
    cream = np.array([0.78, 0.60, 0.42])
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
    stripes = np.clip(stripes * (0.9 + 0.6 * breakup), 0, 1)
    albedo = mix(ginger * (0.85 + 0.3 * fbm(u * 12, v * 12, seed + 1, octaves=4))[..., None], dark, stripes * 0.9)
    white = smoothstep(1.2, 0.6, ellipse(u, v, 0.5, 0.725, 0.135, 0.085)) + smoothstep(1.0, 0.3, ellipse(u, v, 0.5, 1.05, 0.22, 0.2)) * 0.5
    albedo = mix(albedo, cream, np.clip(white, 0, 1) * 0.9)
    inner_l = poly_mask(u, v, [(0.19, 0.40), (0.21, 0.12), (0.38, 0.29)])
    inner_r = poly_mask(u, v, [(0.81, 0.40), (0.79, 0.12), (0.62, 0.29)])
    inner = gaussian_blur((inner_l | inner_r).astype(float), 6)
    albedo = mix(albedo, np.array([0.55, 0.25, 0.22]), inner * 0.8)

    cat_lin = albedo * shade[..., None]
    # the chin shades the chest below it
    under = smoothstep(0.82, 0.92, v) * (head > 0.85)
    cat_lin = cat_lin * (1 - 0.5 * under)[..., None]
    # warm bounce from the room on the shadow side
    cat_lin = cat_lin + albedo * np.array([0.12, 0.08, 0.05]) * (1 - diff)[..., None]
    bg = gaussian_blur(background(u, v, seed), 10)
    img_lin = mix(bg, cat_lin, body)
    base = to_srgb(filmic(img_lin * 1.25))

    # ---- fur strands following the growth direction
    rnd = np.random.default_rng(seed + 5)
    n = 110000
    ru = rnd.uniform(0.0, 1.0, n)
    rv = rnd.uniform(0.0, 1.0, n)
    iu = np.clip((ru * N).astype(int), 0, N - 1)
    iv = np.clip((rv * N).astype(int), 0, N - 1)
    keep = body[iv, iu] > 0.5
    eye_zone = (ellipse(ru, rv, 0.36, 0.50, 0.085, 0.066) < 1) | (ellipse(ru, rv, 0.64, 0.50, 0.085, 0.066) < 1)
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
    near_eye = np.minimum(ellipse(ru, rv, 0.36, 0.50, 0.12, 0.095), ellipse(ru, rv, 0.64, 0.50, 0.12, 0.095))
    lengths = N * rnd.uniform(0.010, 0.026, len(ru)) * (0.5 + 0.5 * smoothstep(1.0, 2.2, near_eye))
    lengths *= np.where(rv > 0.78, 1.6, 1.0)
    cols = base[iv, iu] * rnd.uniform(0.82, 1.18, (len(ru), 1))
    cols = np.clip(cols + rnd.normal(0, 0.02, (len(ru), 3)), 0, 1)
    alphas = rnd.uniform(0.45, 0.85, len(ru))
    curl = rnd.normal(0, 0.35, len(ru))
    widths = rnd.uniform(0.6, 1.9, len(ru))
    img = draw_strands(base, np.stack([ru * N, rv * N], 1), dirs, lengths, widths, cols, alphas, curl, seed)

    # ---- eyes: almond shapes, amber-green iris, half-open pupil, window catchlight
    lin = to_linear(img)
    for ex, tilt in ((0.36, 0.16), (0.64, -0.16)):
        ey = 0.50
        px, py = u - ex, v - ey
        rx = px * np.cos(tilt) + py * np.sin(tilt)
        ry = -px * np.sin(tilt) + py * np.cos(tilt)
        qa = rx / 0.078
        d = qa ** 2 + (ry / (0.062 * (1 - 0.22 * qa ** 2))) ** 2
        rdist = np.sqrt(px * px + py * py)
        ang = np.arctan2(py, px)
        fibres = 0.82 + 0.18 * np.sin(ang * 70 + fbm(u * 50, v * 50, seed + 9, octaves=2) * 5)
        iris = mix(np.array([0.62, 0.48, 0.05]), np.array([0.18, 0.28, 0.035]), smoothstep(0.012, 0.06, rdist))
        iris = iris * fibres[..., None]
        iris = mix(iris, np.array([0.05, 0.06, 0.01]), smoothstep(0.55, 0.95, d))
        pupil = smoothstep(1.15, 0.85, ell_rot(px, py, 0.021, 0.056))
        eye_col = mix(iris, np.array([0.003, 0.003, 0.003]), pupil)
        # the brow and upper lid shade the top of the eyeball
        eye_col = eye_col * (0.25 + 0.75 * smoothstep(-0.055, 0.0, ry))[..., None]
        eye_col = eye_col * (0.8 + 0.4 * smoothstep(0.03, -0.03, px * np.sign(tilt)))[..., None]
        win = smoothstep(0.012, 0.005, np.sqrt((px + 0.022) ** 2 + ((py + 0.020) * 0.85) ** 2))
        glint = smoothstep(0.006, 0.002, np.sqrt((px - 0.018) ** 2 + (py - 0.018) ** 2)) * 0.4
        eye_col = eye_col + (win * 1.3 + glint)[..., None] * np.array([1.0, 1.0, 0.98])
        cov = smoothstep(1.06, 0.94, d)
        liner = smoothstep(1.55, 1.05, d) * (1 - cov)
        lin = lin * (1 - 0.85 * liner)[..., None]
        lin = mix(lin, eye_col, cov)

    # ---- nose and mouth
    nose = poly_mask(u, v, [(0.448, 0.622), (0.552, 0.622), (0.5, 0.685)])
    nose = smoothstep(0.3, 0.7, gaussian_blur(nose.astype(float), 5))
    nose_col = np.array([0.34, 0.12, 0.10]) * (0.55 + 0.6 * smoothstep(0.685, 0.625, v))[..., None]
    nose_col = nose_col + np.array([0.45, 0.35, 0.35]) * smoothstep(0.014, 0.0, np.sqrt(((u - 0.49) / 1.8) ** 2 + (v - 0.633) ** 2))[..., None]
    nostrils = smoothstep(1.0, 0.5, np.minimum(ell_rot(u - 0.477, v - 0.652, 0.011, 0.006), ell_rot(u - 0.523, v - 0.652, 0.011, 0.006)))
    nose_col = nose_col * (1 - 0.75 * nostrils)[..., None]
    lin = mix(lin, nose_col, nose)
    # whisker pads: rows of dark follicle dots
    rndp = np.random.default_rng(seed + 4)
    for side in (-1, 1):
        for k in range(14):
            fx_ = 0.5 + side * rndp.uniform(0.035, 0.10)
            fy_ = rndp.uniform(0.685, 0.735)
            dot = smoothstep(0.0045, 0.0015, np.sqrt((u - fx_) ** 2 + (v - fy_) ** 2))
            lin = lin * (1 - 0.45 * dot)[..., None]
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
            lens.append(N * rndw.uniform(0.20, 0.30))
            cols.append((0.95, 0.93, 0.88))
            al.append(rndw.uniform(0.35, 0.6))
            curl.append(side * 0.35)
    img = draw_strands(img, np.array(roots), np.array(dirs), np.array(lens), np.full(len(lens), 2.0),
                       np.array(cols), np.array(al), np.array(curl), seed + 8, steps=12)

    preview("cat", img)
    out = resize(img, 64 * scale, 64 * scale)
    out = vignette(out, 0.18)
    out = grain(out, seed + 11, amount=0.018, chroma=0.3, size=0.0)
    save_jpeg(out, path, progressive=False, quality=92)
    return img

#!/usr/bin/env python3
"""Prints the benchmark figures of one bench/run.sh run, each beside its reference and target."""
import json
import math
import sys
from pathlib import Path

results = Path(sys.argv[1])


def load(name):
    path = results / name
    return json.loads(path.read_text()) if path.exists() else None


def medians(name):
    """Median real time in ms (and counters) per benchmark of one Google Benchmark JSON file."""
    data = load(name) or {"benchmarks": []}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    out = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        out[b["run_name"].removesuffix("/real_time")] = dict(b, ms=b["real_time"] * scale[b["time_unit"]])
    return out


rows = []


def row(figure, value, reference="", ratio=None, target="", met=None):
    rows.append((figure, value, reference, "" if ratio is None else f"{ratio:.2f}x", target,
                 "" if met is None else ("yes" if met else "NO")))


def ms(v):
    return f"{v:.3f} ms" if v < 1 else f"{v:.1f} ms" if v < 100 else f"{v:.0f} ms"


# What each reference window is, as the table names it.
REFERENCES = {"empty_window": "empty Qt window", "text_window": "one line of Chinese",
              "varo-post-inline": "itself, start-up threads removed"}
# The tool started with all of its start-up work on the window's thread: not a floor, but whether the threads pay.
SELF = "varo-post-inline"
# Start-up is held to the window that shows Chinese in the same face: fontconfig and the CJK face are its floor.
STARTUP_TARGET = {"text_window": True}


def references(data):
    return [(REFERENCES.get(r["label"], r["label"]), STARTUP_TARGET.get(r["label"]), r) for r in data["references"]
            if r["label"] != SELF]


def paired_median_ratio(a, b):
    """The median of the runs' ratios: each run of one beside the run of the other that it took turns with."""
    ratios = sorted(x / y for x, y in zip(a, b) if y > 0)
    n = len(ratios)
    return None if n == 0 else ratios[n // 2] if n % 2 else (ratios[n // 2 - 1] + ratios[n // 2]) / 2


# Start-up is held to the one-line-of-Chinese window on every row: all CPUs, two and one.
ROWS = (("all", "all cores", 1.15), ("two", "2 cores", 1.15), ("one", "1 core", 1.3))
for key, cores, target in ROWS:
    startup = load(f"startup_{key}.json")
    if not startup:
        continue
    where = f"{cores} ({startup.get('cpus', '')})"
    p, pm = startup["product"]["median_painted_ms"], startup["product"]["median_mapped_ms"]
    for name, chinese, r in references(startup):
        ratio = p / r["median_painted_ms"]
        goal = target if chinese else None
        row(f"start-up to first painted window, {where}", ms(p), f"{ms(r['median_painted_ms'])} {name}", ratio,
            f"<= {goal}x" if goal else "", ratio <= goal if goal else None)
    for name, _, r in references(startup):
        row("  of which until the window is mapped", ms(pm), f"{ms(r['median_mapped_ms'])} {name}",
            pm / r["median_mapped_ms"])
    inline = next((r for r in startup["references"] if r["label"] == SELF), None)
    if inline:
        ratio = paired_median_ratio(startup["product"]["painted_ms"], inline["painted_ms"])
        # On one CPU the tool starts no thread, so both do the same work and the ratio shows the noise.
        if ratio is not None:
            row("  against itself with its start-up threads removed (paired)", ms(p),
                f"{ms(inline['median_painted_ms'])} {REFERENCES[SELF]}", ratio,
                "~1x: no threads on 1 CPU" if key == "one" else "threads pay: < 1x", None if key == "one" else ratio < 1)
    if "median_cpu_ms" in startup["product"]:
        c = startup["product"]["median_cpu_ms"]
        for name, _, r in references(startup):
            if r.get("median_cpu_ms"):
                row(f"  CPU per start (start, {startup['linger_ms'] / 1000:g} s shown, close)", ms(c),
                    f"{ms(r['median_cpu_ms'])} {name}", c / r["median_cpu_ms"])

replace = medians("replace_bench.json")
for mp in (1, 12, 24, 50):
    product = replace.get(f"replace/product/{mp}MP")
    if not product:
        continue
    floor, naive = replace[f"replace/floor/{mp}MP"], replace[f"replace/naive/{mp}MP"]
    scale = f"{int(floor['scale_num'])}/8"
    size = f"{int(product['decoded_w'])}x{int(product['decoded_h'])}"
    row(f"replace cover, {mp} MP JPEG (decoded {size})", ms(product["ms"]), f"{ms(floor['ms'])} libjpeg-turbo at {scale}",
        product["ms"] / floor["ms"], "<= 1.3x", product["ms"] / floor["ms"] <= 1.3)
    speedup = naive["ms"] / product["ms"]
    row("  naive: full decode + smooth scale", f"{speedup:.2f}x faster", f"{ms(naive['ms'])} naive", naive["ms"] / product["ms"],
        ">= 3x faster" if mp == 24 else "", speedup >= 3 if mp == 24 else None)
    decode = replace.get(f"replace/stage/decode/{mp}MP")
    if decode:
        row("  picture library decode alone", ms(decode["ms"]), f"{ms(floor['ms'])} libjpeg-turbo", decode["ms"] / floor["ms"])
for mp in (1, 12, 24, 50):
    product = replace.get(f"replace/product/{mp}MP-portrait")
    if not product:
        continue
    floor = replace[f"replace/floor/{mp}MP-portrait"]
    scale = f"{int(floor['scale_num'])}/8"
    size = f"{int(product['decoded_w'])}x{int(product['decoded_h'])}"
    row(f"replace cover, {mp} MP portrait phone photo, Exif 6 (upright {size})", ms(product["ms"]),
        f"{ms(floor['ms'])} libjpeg-turbo at {scale}", product["ms"] / floor["ms"], "<= 1.3x", product["ms"] / floor["ms"] <= 1.3)
    decode = replace.get(f"replace/stage/decode/{mp}MP-portrait")
    if decode:
        row("  picture library decode alone, turned upright", ms(decode["ms"]), f"{ms(floor['ms'])} libjpeg-turbo",
            decode["ms"] / floor["ms"])
for mp in (1, 12, 24, 50):
    floor = replace.get(f"crop/floor/{mp}MP-portrait")
    if not floor:
        continue
    scale = f"{int(floor['scale_num'])}/8"
    product, undo = replace[f"crop/product/{mp}MP-portrait"], replace[f"crop/undo/{mp}MP-portrait"]
    size = f"{int(product['decoded_w'])}x{int(product['decoded_h'])}"
    row(f"replace main picture, crop to fill, {mp} MP portrait phone photo (decoded {size})", ms(product["ms"]),
        f"{ms(floor['ms'])} libjpeg-turbo at {scale}", product["ms"] / floor["ms"], "<= 1.3x", product["ms"] / floor["ms"] <= 1.3)
    row(f"  undo back to that photo", ms(undo["ms"]), f"{ms(floor['ms'])} libjpeg-turbo at {scale}",
        undo["ms"] / floor["ms"], "<= 1.3x", undo["ms"] / floor["ms"] <= 1.3)
first_repaint = replace.get("repaint/cover/1MP")
for mp in (1, 12, 24, 50):
    repaint = replace.get(f"repaint/cover/{mp}MP")
    if repaint and first_repaint:
        ratio = repaint["ms"] / first_repaint["ms"]
        row(f"repaint of the cover after the {mp} MP picture", ms(repaint["ms"]), f"{ms(first_repaint['ms'])} after 1 MP",
            ratio, "~1x: no decode", ratio < 1.5)

keys = medians("text_bench.json")
for kind, what in (("label", "until the cover nickname is repainted"), ("settled", "and the editor's own repaint")):
    times = {n: keys[f"keystroke/{kind}/{n}"]["ms"] for n in (4, 100, 10000) if f"keystroke/{kind}/{n}" in keys}
    for n, t in times.items():
        row(f"keystroke, {n}-character nickname, {what}" if n == 4 else f"keystroke, {n}-character nickname",
            ms(t), "", None, "< 1 ms" if n <= 100 else "", t < 1 if n <= 100 else None)
    if 100 in times and 10000 in times:
        growth = math.log(times[10000] / times[100]) / math.log(100)
        row("  growth from 100 to 10,000 characters", f"n^{growth:.2f}", "n^1 linear", times[10000] / times[100],
            "<= linear", growth <= 1.0)

tick = keys.get("clock/tick")
if tick:
    row("one clock tick, repaint included", ms(tick["ms"]), "", None, "", None)

export = medians("export_bench.json")
if "export/whole" in export:
    whole, floor = export["export/whole"]["ms"], export["export/render_floor"]["ms"]
    row("one whole export to the clipboard", ms(whole), f"{ms(floor)} bare QWidget::render", whole / floor)
    if "export/bmp_round_trip_floor" in export:
        # The export hands its capture on as BMP bytes; Qt's own code doing that is the comparable floor.
        trip = export["export/bmp_round_trip_floor"]["ms"]
        row("  against the same path done by Qt", ms(whole), f"{ms(trip)} render + Qt BMP write, read + setImage",
            whole / trip, "<= 2x", whole / trip <= 2)
    for stage in ("restack", "capture", "encode_bmp", "picture_to_bitmap", "to_clipboard"):
        if f"export/stage/{stage}" in export:
            t = export[f"export/stage/{stage}"]["ms"]
            row(f"  stage: {stage.replace('_', ' ')}", ms(t), f"{ms(floor)} render", t / floor)

pictures = medians("picture_bench.json")
for key, cores, _ in ROWS:
    runs = pictures if key == "all" else medians(f"picture_bench_{key}.json")
    if "picture/save_work" not in runs:
        continue
    work, floor = runs["picture/save_work"], runs["picture/save_floor"]["ms"]
    row(f"Ctrl+S work: 3x render + PNG encode, {cores}", ms(work["ms"]), f"{ms(floor)} bare 3x render + libpng, same settings",
        work["ms"] / floor, "<= 1.3x", work["ms"] / floor <= 1.3)
    one, lib = runs.get("picture/png/threads/1"), runs.get("picture/png/libpng_same_settings")
    if one and lib:
        row(f"  PNG encode on one thread, {cores}", ms(one["ms"]), f"{ms(lib['ms'])} libpng, same settings",
            one["ms"] / lib["ms"], "<= 1x", one["ms"] <= lib["ms"])
if "picture/save_work" in pictures:
    work = pictures["picture/save_work"]
    if "picture/save_to_file" in pictures:
        row("  with the file written (QSaveFile)", ms(pictures["picture/save_to_file"]["ms"]), "", None)
    copy, floor = pictures["picture/copy"]["ms"], pictures["picture/copy_floor"]["ms"]
    row("Ctrl+Shift+C: 3x render + clipboard", ms(copy), f"{ms(floor)} bare 3x render + setImage", copy / floor,
        "<= 1.3x", copy / floor <= 1.3)
    render, floor = pictures["picture/stage/render"]["ms"], pictures["picture/stage/render_floor"]["ms"]
    row("  stage: 3x render", ms(render), f"{ms(floor)} bare 3x QWidget::render", render / floor)
    default = pictures["picture/png/libpng_default"]
    size, ref = work["png_bytes"], default["png_bytes"]
    row("PNG file of the default post", f"{size / 1e6:.3f} MB", f"{ref / 1e6:.3f} MB libpng defaults ({ms(default['ms'])})",
        size / ref, "<= 1x", size <= ref)
    for name, b in sorted(pictures.items(), key=lambda kv: int(kv[0].split("/")[-1]) if "/threads/" in kv[0] else 0):
        if name.startswith("picture/png/threads/"):
            threads = name.split("/")[-1]
            row(f"  on {threads} thread{'s' if threads != '1' else ''}", f"{b['png_bytes'] / 1e6:.3f} MB ({ms(b['ms'])})",
                f"{b['default_bytes'] / 1e6:.3f} MB libpng defaults", b["png_bytes"] / b["default_bytes"], "<= 1x",
                b["png_bytes"] <= b["default_bytes"])
    for name, b in sorted(pictures.items()):
        if name.startswith("picture/png/level/"):
            level, filters = name.split("/")[3:5]
            row(f"  one thread, zlib level {level}, filters 0x{int(filters):02x}", ms(b["ms"]),
                f"{b['png_bytes'] / 1e6:.3f} MB", b["png_bytes"] / b["default_bytes"])

resident = load("resident_memory.json")
if resident:
    photo = f"{resident['megapixels']} MP main picture"
    row(f"resident memory with a {photo}, after it is shown", f"{resident['photo_after_kb'] / 1024:.1f} MiB",
        f"{resident['photo_before_kb'] / 1024:.1f} MiB before", resident["photo_after_kb"] / resident["photo_before_kb"])
    for step in resident["steps"]:
        grew = (step["after_kb"] - step["before_kb"]) / 1024
        what = {"save": "Ctrl+S (file written)", "copy": "Ctrl+Shift+C", "export": "double-click export"}[step["what"]]
        post = "default post" if step["post"] == "default" else photo
        # A copy leaves its image with the clipboard, which holds it until something replaces it.
        held = step["what"] == "copy" and step["times"] == 1
        row(f"resident after {step['times']} x {what}, {post}", f"{grew:+.1f} MiB",
            f"{step['before_kb'] / 1024:.1f} MiB before", step["after_kb"] / step["before_kb"],
            "the clipboard's image" if held else "<= +4 MiB", None if held else grew <= 4)

history = load("history_memory.json")
if history:
    mib = 1 << 20
    bound = history["bound_bytes"] / mib
    start = history["start_kb"] / 1024
    files = " and ".join(f"{size / 1e6:.1f} MB" for size in history["file_bytes"])
    for step in history["after"]:
        resident = step["kb"] / 1024
        row(f"resident after {step['rounds']} rounds of two {history['megapixels']} MP photos ({files}), each box"
            " pasted both in turn", f"{resident:.1f} MiB", f"{start:.1f} MiB before",
            step["kb"] / history["start_kb"], f"< {bound:.0f} + 64 MiB", resident < bound + 64)
    row("  the history's bytes after them (each copy once)", f"{history['kept_bytes'] / mib:.1f} MiB",
        f"bound {bound:.0f} MiB", None, f"<= {bound:.0f} MiB", history["kept_bytes"] <= history["bound_bytes"])
    emptied = history["emptied_kb"] / 1024
    row("resident once small pictures have emptied the history", f"{emptied - start:+.1f} MiB",
        f"{start:.1f} MiB before", history["emptied_kb"] / history["start_kb"], "<= +16 MiB", emptied - start <= 16)
    # The file is held once; the boxes keep their frames, not the whole picture decoded beside them.
    grew = (history["png_after_kb"] - history["png_before_kb"]) / 1024
    png = history["png_bytes"] / mib
    row(f"resident after one {history['megapixels']} MP PNG ({png:.1f} MiB) is pasted into every box",
        f"{grew:+.1f} MiB", f"{history['png_before_kb'] / 1024:.1f} MiB before",
        history["png_after_kb"] / history["png_before_kb"], f"<= file + 32 MiB", grew <= png + 32)

memory = load("picture_memory.json")
if memory:
    bound = memory["needed_kb"] + memory["image_kb"]
    for what in ("copy", "save"):
        heap = memory[f"{what}_heap_kb"]
        row(f"{'Ctrl+Shift+C' if what == 'copy' else 'Ctrl+S'} with {memory['megapixels']} MP photos: peak heap",
            f"{heap / 1024:.1f} MiB", f"{bound / 1024:.1f} MiB re-decoded + scaled + 1176x2124 image", heap / bound,
            "~<= 1x", heap <= bound * 1.02)
        row("  peak resident (VmHWM) above before", f"{memory[f'{what}_resident_kb'] / 1024:.1f} MiB", "", None)

for key, cores, _ in ROWS:
    nine = load(f"picture_set_bench_{key}.json")
    if not nine:
        continue
    mp, where = nine["megapixels"], f"{cores} ({nine['cpus']})"
    drop, floor = nine["drop_ms"], nine["drop_floor_ms"]
    row(f"nine {mp} MP JPEGs dropped, until all show, {where}", ms(drop),
        f"{ms(floor)} libjpeg-turbo, the nine at the same scales, {nine['cpus']} threads", drop / floor, "<= 1.3x",
        drop / floor <= 1.3)
    stall = nine["longest_stall_ms"]
    row("  longest event-loop stall during the drop (median; worst of the runs)",
        f"{ms(stall)} ({ms(nine['worst_stall_ms'])})", "", None, "< 50 ms on 2 cores" if key == "two" else "",
        stall < 50 if key == "two" else None)
    save, floor = nine["save_ms"], nine["save_floor_ms"]
    row(f"Ctrl+S work with the nine shown, {where}", ms(save),
        f"{ms(floor)} the nine re-decoded for 3x + bare 3x render + libpng", save / floor, "<= 1.3x", save / floor <= 1.3)

nine = load("picture_set_memory.json")
if nine:
    mib = 1 << 20
    bound = nine["needed_kb"] + nine["image_kb"]
    heap = nine["save_heap_kb"]
    row(f"Ctrl+S with nine {nine['megapixels']} MP photos: peak heap", f"{heap / 1024:.1f} MiB",
        f"{bound / 1024:.1f} MiB the nine decoded for their 3x cells + 1176x2124 image", heap / bound, "<= 1.2x",
        heap <= bound * 1.2)
    grew = (nine["after_kb"] - nine["start_kb"]) / 1024
    kept, limit = nine["kept_bytes"] / mib, nine["bound_bytes"] / mib
    row(f"resident after removing the nine and undoing/redoing all {nine['steps']} steps", f"{grew:+.1f} MiB",
        f"{kept:.1f} MiB the history holds, bound {limit:.0f} MiB", None, f"<= bound + 8 MiB",
        grew <= limit + 8)
    row("  above what the history holds", f"{grew - kept:+.1f} MiB", "", None, "<= +8 MiB", grew - kept <= 8)

idle = load("idle.json")
if idle:
    p, s = idle["product"], idle["seconds"]
    for name, _, r in references(idle):
        ratio = p["cpu_ms"] / r["cpu_ms"] if r["cpu_ms"] > 0 else None
        row(f"idle CPU over {s} s (utime+stime)", f"{p['cpu_ms']:.0f} ms", f"{r['cpu_ms']:.0f} ms {name}", ratio)
        ratio = p["cpu_sched_ms"] / r["cpu_sched_ms"] if r["cpu_sched_ms"] > 0 else None
        row(f"  scheduler run time over {s} s", ms(p["cpu_sched_ms"]), f"{ms(r['cpu_sched_ms'])} {name}", ratio)
        # The clock ticks twice a second; nothing else should wake an untouched window.
        row("  wake-ups per second", f"{p['wakeups_per_s']:.1f}", f"{r['wakeups_per_s']:.1f} {name}", None,
            "<= 2.2 (the clock's 2)", p["wakeups_per_s"] <= 2.2)
    for name, _, r in references(idle):
        row("resident memory VmRSS", f"{p['rss_kb'] / 1024:.1f} MiB", f"{r['rss_kb'] / 1024:.1f} MiB {name}",
            p["rss_kb"] / r["rss_kb"])
    for name, _, r in references(idle):
        row("peak resident memory VmHWM", f"{p['hwm_kb'] / 1024:.1f} MiB", f"{r['hwm_kb'] / 1024:.1f} MiB {name}",
            p["hwm_kb"] / r["hwm_kb"])

posts = medians("post_file_bench.json")
if "post_file/save" in posts:
    save, floor = posts["post_file/save"], posts["post_file/save_floor"]["ms"]
    photos = save["photo_bytes"] / 1e6
    row(f"save a post of nine photos ({photos:.0f} MB): built into the file", ms(save["ms"]),
        f"{ms(floor)} the same bytes written as one file", save["ms"] / floor, "<= 1.3x", save["ms"] / floor <= 1.3)
    if "post_file/save_built_first" in posts:
        first = posts["post_file/save_built_first"]["ms"]
        row("  built in memory first, then written", ms(first), f"{ms(floor)} the same", first / floor)
    if "post_file/window_save" in posts:
        work = posts["post_file/window_save"]["ms"]
        row("  from the window: captured and saved", ms(work), f"{ms(floor)} the same", work / floor, "<= 1.3x",
            work / floor <= 1.3)
    build = posts["post_file/build"]["ms"]
    for arg, reference in (("0", "the bytes copied into one buffer"), ("1", "copied, with a CRC-32 of each")):
        floor = posts[f"post_file/build_floor/{arg}"]["ms"]
        row("  the archive built in memory" if arg == "0" else "", ms(build) if arg == "0" else "",
            f"{ms(floor)} {reference}", build / floor)
    for arg, what in (("1", "read, unpacked, nine decodes"), ("0", "read and unpacked, no decode")):
        work, floor = posts[f"post_file/open/{arg}"]["ms"], posts[f"post_file/open_floor/{arg}"]["ms"]
        reference = "the same bytes read" + (" and decoded" if arg == "1" else " and split")
        row(f"open that post: {what}", ms(work), f"{ms(floor)} {reference}", work / floor, "<= 1.3x" if arg == "1" else "",
            work / floor <= 1.3 if arg == "1" else None)
    if "post_file/window_open" in posts:
        work, floor = posts["post_file/window_open"]["ms"], posts["post_file/window_open_floor"]["ms"]
        row("open it in the window: read, unpacked, decoded into the cells", ms(work),
            f"{ms(floor)} the same bytes read and decoded side by side for the cells", work / floor, "<= 1.3x",
            work / floor <= 1.3)

header = ("figure", "measured", "reference", "ratio", "target", "met")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
for r in [header] + rows:
    print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())

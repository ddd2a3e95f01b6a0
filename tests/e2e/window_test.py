#!/usr/bin/env python3
"""The post window as the X server and a window manager see it: place, size, properties, dragging, Esc."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import xsession as xs
from xsession import CONTROL, WINDOW_H, WINDOW_W, Rect, wait_for

# (screen width, screen height, expected x, expected y): C++ division truncates toward zero, so an odd
# negative difference rounds up (-91 / 2 == -45), where Python's floor division would give -46. A screen lower
# than the window has it at its top, never above.
CENTRING = [
    (1280, 1024, 444, 158),
    (1281, 1025, 444, 158),
    (300, 600, -46, 0),
    (301, 601, -45, 0),
]

# Points the window is dragged by: the bare page and picture boxes, which hand presses on to the window.
DRAG_HANDLES = [
    ("bare page", (40, 400)),
    ("main picture 主图", (200, 400)),
    ("cover 背景图", (100, 100)),
    ("author avatar 图片框1", (45, 265)),
]

PICTURE_BOXES = {"主图", "背景图", "图片框1", "图片框2", "图片框3", "图片框4", "图片框5", "图标框"}

# Points that must not drag the window: edit boxes and labels keep their presses.
NOT_HANDLES = [
    ("post text 编辑框1", (150, 280)),
    ("nickname 编辑框2", (150, 247)),
    ("comment 编辑框5", (200, 633)),
    ("label 透明标签7", (110, 570)),
    ("cover label 透明标签5", (280, 199)),
]


class WindowBehaviour:
    """What holds with and without a window manager; the subclasses say which."""

    window_manager = False

    def start(self, width=1280, height=1024):
        session = self.session(width, height, window_manager=self.window_manager)
        return session, session.start_program()

    def test_window_is_392x708_and_centred_with_truncating_division_its_top_on_screen(self):
        for width, height, x, y in CENTRING:
            with self.subTest(screen=f"{width}x{height}"):
                self.assertEqual((x, y), (xs.trunc_half(width - WINDOW_W), max(xs.trunc_half(height - WINDOW_H), 0)))
                _, program = self.start(width, height)
                self.assertEqual(program.geometry(), Rect(x, y, WINDOW_W, WINDOW_H))

    def test_window_names_itself_and_asks_for_no_decorations(self):
        session, program = self.start()
        self.assertEqual(session.prop(program.window, "_NET_WM_NAME"), f'_NET_WM_NAME(UTF8_STRING) = "{xs.TITLE}"\n')
        self.assertIn('"varo-post"', session.prop(program.window, "WM_CLASS"))
        hints = session.prop(program.window, "_MOTIF_WM_HINTS", "32c")
        flags, _functions, decorations = [int(v, 0) for v in hints.split("=", 1)[1].split(",")[:3]]
        self.assertTrue(flags & 2, f"decorations field not in use: {hints}")
        self.assertEqual(decorations, 0, hints)

    def test_window_offers_32_and_64_pixel_icons(self):
        session, program = self.start()
        icons = session.net_wm_icons(program.window)
        sizes = {(w, h) for w, h, _ in icons}
        self.assertLessEqual({(32, 32), (64, 64)}, sizes)
        for w, h, pixels in icons:
            self.assertEqual(len(pixels), w * h, f"{w}x{h} icon cut short")
            self.assertTrue(any(p >> 24 for p in pixels), f"{w}x{h} icon is fully transparent")

    def test_window_is_always_on_top(self):
        session, program = self.start()
        self.assertIn("_NET_WM_STATE_ABOVE", session.prop(program.window, "_NET_WM_STATE"))

    def drag_tolerance(self, dx, dy):
        # A window manager takes the move over from the first motion, so the motions before it grabbed the
        # pointer are lost; without one the program follows every motion itself.
        return (abs(dx) + abs(dy)) // 3 if self.window_manager else 0

    def assert_moved_by(self, program, start, dx, dy):
        slack = self.drag_tolerance(dx, dy)

        def arrived():
            g = program.geometry()
            return g and abs(g.x - start.x - dx) <= slack and abs(g.y - start.y - dy) <= slack and g

        try:
            wait_for(arrived, f"the window to move by ({dx}, {dy})", timeout=5)
        except AssertionError:
            g = program.geometry()
            self.fail(f"window moved by ({g.x - start.x}, {g.y - start.y}), expected ({dx}, {dy}) ± {slack}")
        if slack:
            g = program.geometry()
            # At least in the drag's direction, never beyond it.
            self.assertTrue(0 < g.x - start.x <= dx + 1 if dx > 0 else dx - 1 <= g.x - start.x < 0, g)
            self.assertTrue(0 < g.y - start.y <= dy + 1 if dy > 0 else dy - 1 <= g.y - start.y < 0, g)

    def test_dragging_the_page_or_a_picture_moves_the_window_by_the_drag(self):
        session, program = self.start()
        for what, point in DRAG_HANDLES:
            with self.subTest(handle=what):
                self.assertIn(xs.control_at(*point), PICTURE_BOXES | {None})
                start = program.geometry()
                program.drag(*point, 60, 45, until=lambda: program.geometry() != start)
                self.assert_moved_by(program, start, 60, 45)

    def test_dragging_an_edit_box_or_a_label_leaves_the_window_in_place(self):
        session, program = self.start()
        for what, point in NOT_HANDLES:
            with self.subTest(control=what):
                self.assertNotIn(xs.control_at(*point), PICTURE_BOXES | {None})
                start = program.geometry()
                program.drag(*point, 80, 60)
                # The program takes events in order: once a later drag from the bare page has moved the window,
                # the drag before it has been dealt with; only the later one may show.
                moved = lambda: program.geometry() != start
                program.drag(40, 400, -40, -30, until=moved)
                self.assert_moved_by(program, start, -40, -30)

    def test_escape_ends_the_program_with_exit_code_0(self):
        cases = [("caret in the post text", (150, 280)), ("no edit box focused", None)]
        for what, click in cases:
            with self.subTest(what):
                session, program = self.start()
                wait_for(lambda: session.focus() == program.window, "the post window to have the keyboard")
                if click:
                    program.click(*click)
                    # A focused edit box blinks its caret.
                    box = CONTROL["编辑框1"]
                    first = program.area(box)
                    wait_for(lambda: program.area(box).differing(first), "the caret to blink in 编辑框1")
                session.key("Escape")
                self.assertEqual(program.wait_exit(), 0, program.output())


class WithoutWindowManager(WindowBehaviour, xs.SessionTest):
    window_manager = False


class WithOpenbox(WindowBehaviour, xs.SessionTest):
    window_manager = True

    def test_window_has_no_frame(self):
        session, program = self.start()
        extents = session.prop(program.window, "_NET_FRAME_EXTENTS")
        self.assertEqual(extents.split("=", 1)[1].split(","), [" 0", " 0", " 0", " 0\n"], extents)
        frame = session.parent(program.window)
        self.assertNotEqual(frame, program.window)
        self.assertEqual(session.geometry(frame), Rect(444, 158, WINDOW_W, WINDOW_H))

    def test_an_activated_ordinary_window_does_not_cover_the_post_window(self):
        session, program = self.start()
        before = program.shot()
        # Overlaps the post window's left part and sticks out to its left and bottom.
        session.spawn("xmessage", ["xmessage", "-geometry", "400x640+300+300", "-xrm", "*background: #ff00ff",
                                   "-xrm", "*foreground: #ff00ff", "-xrm", "*borderWidth: 0", "cover me"])
        other = wait_for(lambda: session.visible_windows("--class", "Xmessage"), "xmessage to be mapped")[0]
        session.x("wmctrl", "-i", "-a", hex(other))
        session.xdotool("windowraise", other)
        wait_for(lambda: session.active_window() == other, "xmessage to be the active window")
        # Its own part beside the post window is drawn, so it is mapped, placed and painted.
        beside = Rect(310, 320, 120, 300)
        wait_for(lambda: session.screenshot().crop(beside).share_of((255, 0, 255), 0) > 0.9,
                 "xmessage to be painted beside the post window")
        geometry = session.geometry(other)
        self.assertTrue(Rect(444, 158, WINDOW_W, WINDOW_H).intersect(geometry).w > 100, geometry)
        after = program.shot()
        self.assert_unchanged(after.differing(before, ignore=[xs.CLOCK]), "the post window is covered")
        stacking = re.findall(r"0x[0-9a-f]+", session.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING"))
        self.assertEqual(int(stacking[-1], 16), program.window, stacking)


# (screen width and height, Qt's scale, strips a panel keeps at the top and the bottom, expected geometry on the
# screen): where the window is taller than the work area, its top (the clock, the status-icon strip) is that
# area's top; where it fits, it is centred on the screen as always. The strips need a window manager to reserve
# them.
SCALED = [
    (1920, 1080, 2, 0, 0, Rect(568, 0, 2 * WINDOW_W, 2 * WINDOW_H)),
    (1920, 1080, 2, 40, 0, Rect(568, 40, 2 * WINDOW_W, 2 * WINDOW_H)),
    (1280, 720, 1, 0, 40, Rect(444, 0, WINDOW_W, WINDOW_H)),
    (1920, 1080, 1, 0, 40, Rect(764, 186, WINDOW_W, WINDOW_H)),
]
ICON_STRIP = (300, 12)
BMP_BYTES = 54 + WINDOW_W * 3 * WINDOW_H


class ScaledScreens(xs.SessionTest):
    def start(self, width, height, scale, top=0, bottom=0):
        session = self.session(width, height, window_manager=bool(top or bottom))
        if top or bottom:
            session.reserve(top, bottom)
        env = dict(xs.frozen_clock(), QT_SCALE_FACTOR=str(scale))
        return session, xs.ScaledProgram(session, scale, extra_env=env)

    def test_a_window_taller_than_the_work_area_starts_at_its_top(self):
        for width, height, scale, top, bottom, expected in SCALED:
            with self.subTest(screen=f"{width}x{height}", scale=scale, top=top, bottom=bottom):
                _, program = self.start(width, height, scale, top, bottom)
                self.assertEqual(program.geometry(), expected)

    def export(self, scale):
        """The double-click export at Qt's scale on a 1920 x 1080 screen: its BMP bytes, and its pixels."""
        session, program = self.start(1920, 1080, scale)
        program.double_click(ICON_STRIP[0] * scale, ICON_STRIP[1] * scale)
        wait_for(lambda: "image/bmp" in session.clipboard_targets(), "the clipboard to offer image/bmp")
        data = session.clipboard("image/bmp")
        path = os.path.join(self.dir, f"export-{scale}.bmp")
        with open(path, "wb") as f:
            f.write(data)
        return data, xs.Image.from_file(path)

    def test_at_twice_the_density_on_1080_lines_the_icon_strip_exports_what_it_does_at_one(self):
        self.dir = tempfile.mkdtemp(prefix="varo-scaled-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        data, exported = self.export(2)
        self.assertEqual(len(data), BMP_BYTES)
        _, at_one = self.export(1)
        # Qt's fontconfig faces go unhinted wherever Qt scales, so the texts may differ; their glyphs reach a pixel
        # past their boxes. The pictures are the same (under Wine the whole export is, tests/windows/).
        texts = [rect.inset(-1) for name, rect in CONTROL.items() if name not in PICTURE_BOXES]
        self.assert_unchanged(exported.differing(at_one, ignore=texts), "the export outside the texts")


class WithoutDisplay(unittest.TestCase):
    def test_start_without_any_display_reports_failure_and_exits_255(self):
        with tempfile.TemporaryDirectory() as home:
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
            env.update(HOME=home, XDG_RUNTIME_DIR=home)
            result = subprocess.run([xs.PROGRAM], env=env, capture_output=True, timeout=60, start_new_session=True)
        stderr = result.stderr.decode(errors="replace")
        self.assertIn("loading the start window failed", stderr)
        self.assertEqual(result.returncode, 255, stderr)


if __name__ == "__main__":
    xs.main()

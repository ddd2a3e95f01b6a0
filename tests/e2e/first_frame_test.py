#!/usr/bin/env python3
"""The first frame the post window shows is the complete post: every picture and every text, no empty box."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os
import select
import subprocess
import time

import xsession as xs
from xsession import CONTROL, WINDOW_H, WINDOW_W, Rect, wait_for

# The grabber that reads the window from its mapping on (first_frame_grab.cpp), named by the test's environment.
GRABBER = os.environ.get("FIRST_FRAME_GRABBER") and os.path.abspath(os.environ["FIRST_FRAME_GRABBER"])

# Each picture box with its default artwork, where nothing else lies over it.
PICTURES = {name: CONTROL[name] for name in ("图标框", "主图", "图片框1", "图片框3", "图片框2", "图片框5")}
PICTURES["背景图"] = Rect(0, 24, 392, 159)  # the cover above the nickname label and the avatar
# Texts on the white page; the cover's nickname lies on the picture and is checked with the picture.
TEXTS = ["编辑框1", "编辑框2", "编辑框4", "编辑框5", "编辑框6", "编辑框7", "透明标签1", "透明标签7"]


def colours(image):
    return {image.data[i : i + 3] for i in range(0, len(image.data), 3)}


class FirstFrame:
    window_manager = False

    def grab_first_frame(self, session, extra_env=None, name="first"):
        """Starts the program through the grabber; returns its first frame, the window's place and the grabber,
        which keeps the program running until its standard input closes."""
        out = os.path.join(session.dir, f"{name}.ppm")
        env = dict(session.env)
        env.update(extra_env or {})
        grabber = session.spawn(f"grabber-{name}", [GRABBER, out, xs.PROGRAM], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, env=env)
        self.addCleanup(grabber.stdout.close)
        self.addCleanup(grabber.stdin.close)
        line = b""
        deadline = time.monotonic() + 60
        while not line.endswith(b"\n"):
            if grabber.poll() is not None:
                self.fail(f"the grabber ended with {grabber.returncode}: {session.log(f'grabber-{name}')}")
            if time.monotonic() > deadline:
                self.fail("no first frame within 60 s")
            if select.select([grabber.stdout], [], [], 0.5)[0]:
                line += os.read(grabber.stdout.fileno(), 256)
        words = line.split()
        self.assertEqual(words[0], b"painted", line)
        x, y, w, h = (int(v) for v in words[1:5])
        with open(out, "rb") as f:
            return xs.Image.from_ppm(f.read()), Rect(x, y, w, h), grabber

    def test_first_frame_is_the_complete_post(self):
        session = self.session(window_manager=self.window_manager)
        first, place, _ = self.grab_first_frame(session)
        self.assertEqual((place.w, place.h), (WINDOW_W, WINDOW_H))
        for name, rect in PICTURES.items():
            with self.subTest(picture=name):
                shown = len(colours(first.crop(rect)))
                # A box without its picture is one plain colour.
                self.assertGreater(shown, 8, f"{name} shows {shown} colours in the first frame")
        for name in TEXTS:
            with self.subTest(text=name):
                self.assertLess(first.crop(CONTROL[name]).share_of((255, 255, 255), 0), 0.99,
                                f"{name} shows no text in the first frame")

        # Nothing the post shows comes later: once two looks in a row agree, the window shows what its first frame
        # showed, but for the clock, which may have ticked in between.
        looks = [session.screenshot().crop(place)]

        def settled():
            looks.append(session.screenshot().crop(place))
            return not looks[-2].differing(looks[-1], ignore=(xs.CLOCK,))

        wait_for(settled, "the window to settle")
        later = looks[-1]
        self.assert_unchanged(first.differing(later, ignore=(xs.CLOCK,)), "the first frame against the settled window")

    def test_start_up_work_done_inline_shows_the_same_first_frame(self):
        # The bench's way to start without the start-up threads must show what the threads help show.
        session = self.session(window_manager=self.window_manager)
        threaded, place, grabber = self.grab_first_frame(session, name="threaded")
        # The next window must appear over what lay beneath before, not over this one, or it would seem unpainted.
        grabber.stdin.close()
        grabber.wait(timeout=30)
        inline, inline_place, _ = self.grab_first_frame(session, {"VARO_POST_START_INLINE": "1"}, name="inline")
        self.assertEqual((inline_place.w, inline_place.h), (place.w, place.h))
        self.assert_unchanged(threaded.differing(inline, ignore=(xs.CLOCK,)), "the first frame done inline")


class WithoutWindowManager(FirstFrame, xs.SessionTest):
    pass


class WithWindowManager(FirstFrame, xs.SessionTest):
    window_manager = True


if __name__ == "__main__":
    if not GRABBER:
        sys.exit("FIRST_FRAME_GRABBER names the first_frame_grab program")
    xs.main()

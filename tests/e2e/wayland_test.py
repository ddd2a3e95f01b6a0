#!/usr/bin/env python3
"""The tool on a Wayland compositor of its own (weston, nested in a private Xvfb) with no X server for it: it runs
natively, offers the picture as PNG first, and weston keeps that PNG pasteable after the tool has ended."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os
import shutil
import signal
import subprocess

import xsession as xs
from xsession import wait_for

SOCKET = "varo-wayland-test"
# weston's own output in the Xvfb screen; the pointer must enter it from outside to count.
OUTPUT = (1000, 900)


class NativeWayland(xs.SessionTest):
    def start(self):
        for program in ("weston", "wl-paste"):
            if not shutil.which(program):
                self.fail(f"{program} is not installed (scripts/install-deps.sh installs it)")
        session = self.session()
        env = dict(session.env)
        weston = session.spawn("weston", ["weston", "--backend=x11-backend.so", "--use-pixman", f"--socket={SOCKET}",
                                          f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}", "--idle-time=0"], env=env)
        socket = os.path.join(env["XDG_RUNTIME_DIR"], SOCKET)

        def up():
            if weston.poll() is not None:
                raise AssertionError(f"weston ended: {session.log('weston')}")
            return os.path.exists(socket)

        wait_for(up, "weston's socket")
        # Only Wayland is there: no DISPLAY, no platform chosen.
        self.wayland = {k: v for k, v in env.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        self.wayland["WAYLAND_DISPLAY"] = SOCKET
        tool = session.spawn("varo-post", [xs.PROGRAM], env=self.wayland)

        def painted():
            if tool.poll() is not None:
                raise AssertionError(f"varo-post ended with {tool.returncode}: {session.log('varo-post')}")
            # The bare page is white, weston's background is not.
            shot = session.screenshot().crop(xs.Rect(0, 0, *OUTPUT))
            return shot.share_of((255, 255, 255), 0) > 0.08

        wait_for(painted, "the post window on weston")
        return session, tool

    def paste(self, *args):
        result = subprocess.run(["wl-paste", *args], env=self.wayland, capture_output=True, timeout=xs.TIMEOUT)
        return result.stdout if result.returncode == 0 else None

    def test_the_picture_is_offered_as_png_first_and_weston_keeps_it_after_the_tool_ends(self):
        session, tool = self.start()
        # Keys reach weston's window under the pointer, and weston gives them to the window it mapped last.
        session.move_pointer(OUTPUT[0] + 100, OUTPUT[1] + 50)
        session.move_pointer(OUTPUT[0] // 2, OUTPUT[1] // 2)
        session.key("ctrl+shift+c")
        types = wait_for(lambda: (self.paste("--list-types") or b"").split(), "a picture on the Wayland clipboard")
        self.assertEqual(types[0], b"image/png", types)
        self.assertIn(b"application/x-qt-image", types)
        # A close from outside: wl-paste took the keyboard focus from the tool to read the clipboard.
        tool.send_signal(signal.SIGTERM)
        wait_for(lambda: tool.poll() is not None, "the tool to end on SIGTERM")
        self.assertEqual(tool.returncode, 0)
        kept = wait_for(lambda: self.paste("--type", "image/png"), "weston to serve the PNG after the tool ended")
        path = os.path.join(session.dir, "kept.png")
        with open(path, "wb") as out:
            out.write(kept)
        image = xs.Image.from_file(path)
        self.assertEqual((image.width, image.height), (3 * xs.WINDOW_W, 3 * xs.WINDOW_H))


if __name__ == "__main__":
    xs.main()

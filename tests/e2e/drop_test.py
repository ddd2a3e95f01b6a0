#!/usr/bin/env python3
"""Dropping pictures dragged out of another X client: a GTK 3 drag source, as file managers and browsers are,
driven with real pointer motion onto the running program."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import http.server
import itertools
import os
import subprocess
import threading

import xsession as xs
from xsession import COVER_OPEN_PART, CONTROL, wait_for

DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")
AVATARS = [CONTROL["图片框1"].inset(2), CONTROL["图片框3"].inset(2)]

_counter = itertools.count()


def gtk_python():
    """An interpreter that has GTK 3's bindings: this one, or the system's when this is a private one."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        probe = subprocess.run([candidate, "-c", "import gi; gi.require_version('Gtk', '3.0')"], capture_output=True)
        if probe.returncode == 0:
            return candidate
    raise AssertionError("GTK 3 for Python is missing: python3-gi and gir1.2-gtk-3.0 (scripts/install-deps.sh)")


class DragSource:
    """The drag source program, running in the session, with its window on the screen."""

    def __init__(self, session, *offer):
        self.session = session
        self.name = f"drag-source-{next(_counter)}"
        title = f"varo drag source {self.name}"
        self.proc = session.spawn(self.name, [gtk_python(), DRAG_SOURCE, title, *offer])
        wait_for(lambda: "ready" in self.lines(), "the drag source to show its window")
        self.window = wait_for(lambda: session.visible_windows("--name", f"^{title}$"), "the drag source's window")[0]

    def lines(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"the drag source ended: {self.session.log(self.name)}")
        return self.session.log(self.name).splitlines()

    def answers(self):
        """The drop target's answers as the source saw them change: 'accepted copy' or 'refused' each."""
        return [line for line in self.lines() if line.startswith(("accepted", "refused"))]

    def drag_to(self, program, point, landed, what):
        """Drags from the middle of the source's window to a point of the post window and drops there.

        The drop lands where the target last answered, so the button is let go only once landed() says that
        the answer for the place meant has come.
        """
        g = self.session.geometry(self.window)
        x0, y0 = g.x + g.w // 2, g.y + g.h // 2
        x1, y1 = program.at(*point)
        self.session.move_pointer(x0, y0)
        self.session.xdotool("mousedown", 1)
        try:
            # A drag starts only from motion in steps; xdotool's own pauses pace them like a hand.
            steps = 20
            moves = []
            for i in range(1, steps + 1):
                moves += ["mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps, "sleep", "0.04"]
            self.session.xdotool(*moves)
            wobble = itertools.cycle((1, 0))

            def answered():
                # A source waiting for an answer sends no further position until the pointer moves again.
                self.session.xdotool("mousemove", x1 + next(wobble), y1)
                return landed()

            wait_for(answered, what)
        finally:
            self.session.xdotool("mouseup", 1)
        wait_for(lambda: "end" in self.lines(), "the drag to end")

    def drop_on(self, program, point, control):
        """Drops where the program takes it, once it has said it would take a drop on that control."""
        says = f"a drop on {control} would be taken"
        self.drag_to(program, point, lambda: says in program.output(), f"the program to say '{says}'")


def fixture(directory, name, colour):
    return xs.plain_picture(directory, name, colour, size="64x48")


class WebServer:
    """A web server on the loopback that serves one picture and counts what it is asked for."""

    def __init__(self, test, picture):
        with open(picture, "rb") as f:
            body = f.read()
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        test.addCleanup(self.server.server_close)
        test.addCleanup(self.server.shutdown)
        self.address = f"http://127.0.0.1:{self.server.server_port}/photos/picture.png"


class DropBehaviour:
    window_manager = False

    def start(self):
        session = self.session(window_manager=self.window_manager)
        program = session.start_program(extra_env={"QT_LOGGING_RULES": "varo.post.drop.debug=true"})
        return session, program

    def test_a_file_dragged_from_another_program_replaces_the_cover(self):
        session, program = self.start()
        red = fixture(session.dir, "red.png", "red")
        source = DragSource(session, "--uri", "file://" + red)
        source.drop_on(program, (100, 100), "背景图")
        self.assertEqual(source.answers()[-1], "accepted copy")
        self.assertIn("sent text/uri-list", source.lines())
        self.assert_shows(program, COVER_OPEN_PART, (255, 0, 0), "the cover")

    def test_image_data_dragged_onto_an_avatar_replaces_both_avatars(self):
        session, program = self.start()
        lime = fixture(session.dir, "lime.png", "lime")
        source = DragSource(session, "--data", "image/png", lime)
        source.drop_on(program, (341, 216), "图片框3")
        self.assertIn("sent image/png", source.lines())
        for avatar in AVATARS:
            self.assert_shows(program, avatar, (0, 255, 0), f"the avatar at {avatar}")

    def test_a_web_pages_image_dragged_from_a_chromium_browser_replaces_the_main_picture_by_its_bytes(self):
        session, program = self.start()
        lime, red = fixture(session.dir, "lime.png", "lime"), fixture(session.dir, "red.png", "red")
        # The page's address serves another picture: what shows tells where the picture came from.
        web = WebServer(self, red)
        source = DragSource(session, "--browser-image", lime, web.address)
        source.drop_on(program, (240, 430), "主图")
        self.assertIn("sent application/octet-stream", source.lines())
        self.assertNotIn("sent XdndDirectSave0", source.lines())
        self.assert_shows(program, CONTROL["主图"].inset(2), (0, 255, 0), "the main picture")
        self.assertEqual(web.requests, [], "the program fetched the image's address")

    def test_untyped_bytes_that_are_no_picture_leave_the_box_as_it_was(self):
        session, program = self.start()
        page = os.path.join(session.dir, "error.html")
        with open(page, "w") as f:
            f.write("<html>404</html>")
        web = WebServer(self, fixture(session.dir, "red.png", "red"))
        before = program.area(CONTROL["主图"])
        source = DragSource(session, "--browser-image", page, web.address)
        source.drop_on(program, (240, 430), "主图")
        says = "主图 keeps its picture: of what was dropped, its application/octet-stream bytes are no picture"
        wait_for(lambda: says in program.output(), f"the program to say '{says}'")
        # The refused drag's icon slides back to its source across the picture, slowly on a loaded machine.
        changed = lambda: program.area(CONTROL["主图"]).differing(before)
        try:
            wait_for(lambda: not changed(), "the main picture to look as it did before the drag", timeout=10)
        except AssertionError:
            self.assert_unchanged(changed(), "the main picture")
        self.assertEqual(web.requests, [], "the program fetched the image's address")

    def test_a_file_dragged_onto_an_edit_box_is_refused_and_inserts_nothing(self):
        session, program = self.start()
        red = fixture(session.dir, "red.png", "red")
        before = program.shot()
        source = DragSource(session, "--uri", "file://" + red)
        # On its way the drag crosses the cover, which would take it, then only the nickname and the post text:
        # so once the source has been refused after being accepted, the place it would drop on refuses it.
        def refused_after_the_cover():
            answers = source.answers()
            return "accepted copy" in answers and answers[-1] == "refused"

        source.drag_to(program, (300, 290), refused_after_the_cover, "the post text to refuse the drag")
        self.assertIn("a drop on 背景图 would be taken", program.output())
        # Nothing changed but the clock, which may have ticked meanwhile, once the refused drag's icon has slid
        # back to its source.
        changed = lambda: program.shot().differing(before, ignore=[xs.CLOCK])
        try:
            wait_for(lambda: not changed(), "the window to look as it did before the drag", timeout=10)
        except AssertionError:
            self.assert_unchanged(changed(), "the window after the drop")


class WithoutWindowManager(DropBehaviour, xs.SessionTest):
    window_manager = False


class WithOpenbox(DropBehaviour, xs.SessionTest):
    window_manager = True


if __name__ == "__main__":
    xs.main()

#!/usr/bin/env python3
"""Posts kept in files, through real X input: the page menu chosen with its keys, a post saved and opened again
in a fresh process (window, export and phone-size picture the same to the pixel), a post file named on the command
line and one dragged in from another program."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os
import subprocess

import xsession as xs
from drop_test import DragSource
from xsession import CONTROL, Rect, wait_for

BARE_POINT = (30, 600)  # the page beside the likes: no picture with a menu, no text
ICON_STRIP_POINT = (300, 12)
POST_TEXT = CONTROL["编辑框1"]
LOG_RULES = {"QT_LOGGING_RULES": "varo.app.post.debug=true;varo.post.drop.debug=true"}


class CoveredProgram(xs.Program):
    """The program when a message stands over its window from the start: painted only once the message goes."""

    def wait_until_painted(self):
        pass


class PostFiles(xs.SessionTest):
    def start(self, session=None, args=()):
        session = session or self.session(window_manager=True)
        env = dict(xs.frozen_clock())
        env.update(LOG_RULES)
        return session, session.start_program(extra_env=env, args=args)

    def open_page_menu(self, program):
        before = set(program.other_windows())
        program.click(*BARE_POINT, button=3)
        return wait_for(lambda: [w for w in program.other_windows() if w not in before], "the page menu")[0]

    def dialog(self, session, program, what):
        dialogs = wait_for(program.other_windows, what)
        self.assertEqual(len(dialogs), 1, dialogs)
        wait_for(lambda: session.focus() == dialogs[0], f"{what} to have the keyboard")
        return dialogs[0]

    def choose_file(self, session, program, path, what):
        self.dialog(session, program, what)
        session.key("ctrl+a")
        session.type(path)
        session.key("Return")
        wait_for(lambda: not program.other_windows(), f"{what} to close")

    def outputs(self, session, program):
        """The window as the screen shows it, the double-click export and the phone-size picture, as images."""
        shot = program.shot()
        pictures = []
        for n, (press, size) in enumerate(((lambda: program.double_click(*ICON_STRIP_POINT), (392, 708)),
                                           (lambda: session.key("ctrl+shift+c"), (1176, 2124)))):
            session.offer_text(f"nothing yet {n}")
            press()
            data = wait_for(lambda: session.clipboard("image/png"), "the picture on the clipboard")
            path = os.path.join(session.dir, f"out-{len(os.listdir(session.dir))}.png")
            with open(path, "wb") as f:
                f.write(data)
            image = xs.Image.from_file(path)
            self.assertEqual((image.width, image.height), size)
            pictures.append(image)
        return shot, pictures[0], pictures[1]

    def make_post(self, session, program):
        """A post unlike the sample: a picture of its own in the main picture, cropped, and a text typed."""
        picture = os.path.join(session.dir, "gradient.png")
        subprocess.run(["convert", "-size", "90x270", "gradient:red-blue", picture], check=True)
        program.double_click(200, 430)
        self.choose_file(session, program, picture, "the open dialog")
        before = set(program.other_windows())
        program.click(200, 430, button=3)
        wait_for(lambda: [w for w in program.other_windows() if w not in before], "the picture menu")
        session.key("c")
        wait_for(lambda: not program.other_windows(), "the picture menu to close")
        program.click(150, 280)
        session.key("ctrl+a")
        session.type("round trip 往返")
        wait_for(lambda: program.area(POST_TEXT).differing(self.sample_text), "the typed text")

    def test_a_post_saved_from_the_page_menu_opens_the_same_in_a_new_process(self):
        session, first = self.start()
        self.sample_text = first.area(POST_TEXT)
        self.make_post(session, first)
        path = os.path.join(session.dir, "往返 post.varopost")
        self.open_page_menu(first)
        session.key("s")
        self.choose_file(session, first, path, "the save dialog")
        wait_for(lambda: os.path.exists(path), "the post file")
        shot, export, picture = self.outputs(session, first)
        session.key("Escape")
        self.assertEqual(first.wait_exit(), 0)
        session.xdotool("keyup", "Escape")

        _, second = self.start(session, args=[path])
        wait_for(lambda: f"opened post file {path}" in second.output(), "the post to open")
        again, export_again, picture_again = self.outputs(session, second)
        # The caret may blink in the first window's post text, which the outputs leave out.
        ignore = [POST_TEXT]
        self.assert_unchanged(shot.differing(again, ignore=ignore), "the window")
        self.assert_unchanged(export.differing(export_again), "the export")
        self.assert_unchanged(picture.differing(picture_again), "the phone-size picture")
        self.assertTrue(export.crop(POST_TEXT).differing(self.sample_text), "the typed text is in the export")

    def test_the_page_menus_keys_bring_the_sample_back_and_close_the_window(self):
        session, program = self.start()
        _, sample, _ = self.outputs(session, program)
        self.sample_text = program.area(POST_TEXT)
        self.make_post(session, program)
        self.open_page_menu(program)
        # Esc closes only the menu.
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the page menu to close")
        self.assertIsNone(program.proc.poll())
        self.open_page_menu(program)
        session.key("n")
        wait_for(lambda: not program.other_windows(), "the page menu to close")
        _, export, _ = self.outputs(session, program)
        self.assert_unchanged(sample.differing(export), "the sample post's export")
        self.open_page_menu(program)
        session.key("e")
        self.assertEqual(program.wait_exit(), 0)
        # The export is left to the keeper, which another program's copy ends.
        session.offer_text("after the tool")
        wait_for(lambda: not session.keepers(), "the keeper to end")

    def test_a_file_named_on_the_command_line_that_is_no_post_shows_the_sample_and_says_why(self):
        session = self.session(window_manager=True)
        reference = session.start_program(extra_env=dict(xs.frozen_clock()))
        sample = reference.shot()
        xs.stop(reference.proc)
        broken = os.path.join(session.dir, "broken.varopost")
        with open(broken, "wb") as f:
            f.write(b"PK\x03\x04 but no archive")
        env = dict(xs.frozen_clock())
        env.update(LOG_RULES)
        program = CoveredProgram(session, xs.PROGRAM, env, [broken])
        self.dialog(session, program, "the message")
        self.assertIn("broken.varopost", program.output())
        session.key("Return")
        wait_for(lambda: not program.other_windows(), "the message to close")
        xs.Program.wait_until_painted(program)
        self.assert_unchanged(sample.differing(program.shot()), "the sample post")
        self.assertNotIn("opened post file", program.output())

    def test_a_post_file_dragged_in_from_another_program_opens(self):
        session, maker = self.start()
        self.sample_text = maker.area(POST_TEXT)
        self.make_post(session, maker)
        path = os.path.join(session.dir, "dragged.varopost")
        self.open_page_menu(maker)
        session.key("s")
        self.choose_file(session, maker, path, "the save dialog")
        wait_for(lambda: os.path.exists(path), "the post file")
        session.key("Escape")
        maker.wait_exit()
        session.xdotool("keyup", "Escape")

        _, program = self.start(session)
        source = DragSource(session, "--uri", "file://" + path)
        says = f"a drag holding the post file {path}"
        source.drag_to(program, BARE_POINT, lambda: says in program.output(), f"the program to say '{says}'")
        wait_for(lambda: f"opened post file {path}" in program.output(), "the dropped post to open")
        wait_for(lambda: program.area(POST_TEXT).differing(self.sample_text), "the dropped post's text")


if __name__ == "__main__":
    xs.main()

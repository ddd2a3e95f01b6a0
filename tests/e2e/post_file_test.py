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
MAIN = CONTROL["主图"]
SET_COLOURS = ["red", "lime", "blue", "yellow", "cyan", "magenta", "maroon", "green", "navy"]
PLAIN = {"red": (255, 0, 0), "lime": (0, 255, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0),
         "cyan": (0, 255, 255), "magenta": (255, 0, 255), "maroon": (128, 0, 0), "green": (0, 128, 0),
         "navy": (0, 0, 128)}
LOG_RULES = {"QT_LOGGING_RULES": "varo.app.post.debug=true;varo.post.drop.debug=true"}


def set_cell(index, count, cell=74, gap=4):
    """The window's rectangle of a cell of `count` pictures: three to a row, four as two by two."""
    across = 2 if count == 4 else 3
    row, column = divmod(index, across)
    return Rect(MAIN.x + column * (cell + gap), MAIN.y + row * (cell + gap), cell, cell)


def png_or_none(data):
    """The bytes when they are a whole PNG file."""
    return data if data and data.startswith(b"\x89PNG\r\n\x1a\n") and data.endswith(b"IEND\xaeB`\x82") else None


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

    def wait_to_show(self, program, shot, ignore=()):
        """Waits until the window has painted what it opened, as the screen showed it in the first run."""
        try:
            wait_for(lambda: not shot.differing(program.shot(), ignore=ignore), "the opened post to be drawn", timeout=10)
        except AssertionError:
            pass  # the comparison that follows names the pixels that differ

    def outputs(self, session, program):
        """The window as the screen shows it, the double-click export and the phone-size picture, as images."""
        shot = program.shot()
        pictures = []
        for n, (press, size) in enumerate(((lambda: program.double_click(*ICON_STRIP_POINT), (392, 708)),
                                           (lambda: session.key("ctrl+shift+c"), (1176, 2124)))):
            session.offer_text(f"nothing yet {n}")
            press()
            # Until the tool owns the clipboard, the text's owner may answer any target with its text.
            data = wait_for(lambda: png_or_none(session.clipboard("image/png")), "the picture on the clipboard")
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
        # Typed in ASCII: xdotool's typing of other characters remaps a key for each and drops some on a busy
        # machine; the sample's texts hold Chinese already.
        session.type("round trip")
        wait_for(lambda: program.area(POST_TEXT).differing(self.sample_text), "the typed text")

    def test_a_post_saved_from_the_page_menu_opens_the_same_in_a_new_process(self):
        session, first = self.start()
        self.sample_text = first.area(POST_TEXT)
        self.make_post(session, first)
        saved = os.path.join(session.dir, "round-trip.varopost")
        self.open_page_menu(first)
        session.key("s")
        self.choose_file(session, first, saved, "the save dialog")
        wait_for(lambda: os.path.exists(saved), "the post file")
        # Named on the command line in Chinese, as a Chinese desktop's file manager passes it.
        path = os.path.join(session.dir, "往返 帖子.varopost")
        os.rename(saved, path)
        shot, export, picture = self.outputs(session, first)
        session.key("Escape")
        self.assertEqual(first.wait_exit(), 0)
        session.xdotool("keyup", "Escape")

        _, second = self.start(session, args=[path])
        wait_for(lambda: f"opened post file {path}" in second.output(), "the post to open")
        # The caret may blink in the first window's post text, which the outputs leave out.
        ignore = [POST_TEXT]
        self.wait_to_show(second, shot, ignore)
        again, export_again, picture_again = self.outputs(session, second)
        self.assert_unchanged(shot.differing(again, ignore=ignore), "the window")
        self.assert_unchanged(export.differing(export_again), "the export")
        self.assert_unchanged(picture.differing(picture_again), "the phone-size picture")
        self.assertTrue(export.crop(POST_TEXT).differing(self.sample_text), "the typed text is in the export")

    def test_posts_of_four_and_of_nine_pictures_open_the_same_in_a_new_process(self):
        session = self.session(window_manager=True)
        for count in (4, 9):
            with self.subTest(pictures=count):
                self.round_trip_a_set(session, count)

    def round_trip_a_set(self, session, count):
        _, first = self.start(session)
        # Wider than a cell, and banded at the left, so that a cell's fit shows; JPEG and PNG files both.
        files = []
        for i, colour in enumerate(SET_COLOURS[:count]):
            path = os.path.join(session.dir, f"set{count}-{i}.{'jpg' if i % 2 else 'png'}")
            subprocess.run(["convert", "-size", "120x80", f"xc:{colour}", "-fill", "black",
                            "-draw", "rectangle 0,0 29,79", path], check=True)
            files.append(path)
        DragSource(session, "--uri", *["file://" + path for path in files]).drop_on(
            first, (MAIN.x + MAIN.w // 2, MAIN.y + MAIN.h // 2), "主图")
        for i, colour in enumerate(SET_COLOURS[:count]):
            centre = set_cell(i, count)
            self.assert_shows(first, Rect(centre.x + 22, centre.y + 22, 30, 30), PLAIN[colour],
                              f"cell {i + 1} of {count}")
        # The second cell stretched: the band shows at its left edge, as it does not in its neighbours.
        before = set(first.other_windows())
        second_cell = set_cell(1, count)
        first.click(second_cell.x + 37, second_cell.y + 37, button=3)
        wait_for(lambda: [w for w in first.other_windows() if w not in before], "the picture menu")
        session.key("s")
        wait_for(lambda: not first.other_windows(), "the picture menu to close")
        wait_for(lambda: first.area(Rect(second_cell.x + 3, second_cell.y + 30, 4, 10)).share_of((0, 0, 0), 40) > 0.9,
                 "the stretched cell's band")

        path = os.path.join(session.dir, f"{count}张图.varopost")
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
        self.wait_to_show(second, shot)
        again, export_again, picture_again = self.outputs(session, second)
        self.assert_unchanged(shot.differing(again), f"the window of {count} pictures")
        self.assert_unchanged(export.differing(export_again), f"the export of {count} pictures")
        self.assert_unchanged(picture.differing(picture_again), f"the phone-size picture of {count} pictures")
        session.key("Escape")
        self.assertEqual(second.wait_exit(), 0)
        session.xdotool("keyup", "Escape")
        # The exports are left to the keeper, which another program's copy ends.
        session.offer_text(f"after {count} pictures")
        wait_for(lambda: not session.keepers(), "the keeper to end")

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

#!/usr/bin/env python3
"""The picture menu, opened with a real right-click or the menu key and driven from the keyboard, pasting what
other programs put on the clipboard."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import errno
import os
import subprocess
import urllib.parse

import xsession as xs
from xsession import COVER_OPEN_PART, CONTROL, Rect, plain_picture, wait_for

RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
MAIN = CONTROL["主图"]
AVATARS = {"图片框1": CONTROL["图片框1"].inset(2), "图片框3": CONTROL["图片框3"].inset(2)}
CLIENT = os.environ.get("SELECTION_CLIENT") and os.path.abspath(os.environ["SELECTION_CLIENT"])
# Far less than the seconds Qt's own clipboard reads wait on an owner, far more than a menu takes on a busy machine.
MENU_TIMEOUT = 2


def bands_picture(directory):
    """A tall PNG of three equal bands, red over green over blue: stretched, the main picture shows all three;
    cropped to fill, only green."""
    path = os.path.join(directory, "bands.png")
    subprocess.run(["convert", "-size", "60x60", "xc:red", "xc:lime", "xc:blue", "-append", path], check=True)
    return path


def band(rect, top, bottom):
    """The part of rect between two shares of its height, kept off the edges."""
    y0, y1 = rect.y + int(rect.h * top), rect.y + int(rect.h * bottom)
    return Rect(rect.x + 4, y0, rect.w - 8, y1 - y0)


class PictureMenu(xs.SessionTest):
    def start(self):
        session = self.session(window_manager=True)
        # Some tests read the paste's diagnostics.
        return session, session.start_program(extra_env={"QT_LOGGING_RULES": "varo.post.*.debug=true"})


    def open_menu(self, session, program, point, with_key=False, timeout=xs.TIMEOUT):
        """Opens the picture menu at a window point and waits for it: a popup window of the program's own."""
        before = set(program.other_windows())
        if with_key:
            session.move_pointer(*program.at(*point))
            session.key("Menu")
        else:
            program.click(*point, button=3)
        menus = wait_for(lambda: [w for w in program.other_windows() if w not in before], "the picture menu",
                         timeout=timeout)
        return menus[0]

    def silent_owner(self, session):
        """A client that takes CLIPBOARD and then answers no request."""
        if not CLIENT:
            raise AssertionError("SELECTION_CLIENT names the selection_client program")
        proc = session.spawn("selection_client", [CLIENT, "silent"], stdin=subprocess.PIPE)
        self.addCleanup(proc.stdin.close)
        wait_for(lambda: "owning" in session.log("selection_client"), "the silent owner to take the clipboard")
        return proc

    def assert_says(self, program, words, menu):
        """Waits for the program's log line and for the note over the box, a window of its own once the menu went,
        then for the note to go by itself."""
        wait_for(lambda: words in program.output(), f"the program to say '{words}'", timeout=MENU_TIMEOUT + 1)
        wait_for(lambda: [w for w in program.other_windows() if w != menu], "the note saying why nothing was pasted",
                 timeout=MENU_TIMEOUT + 1)
        wait_for(lambda: not program.other_windows(), "the note to go by itself", timeout=10)

    def choose(self, session, program, point, accelerator, with_key=False):
        self.open_menu(session, program, point, with_key)
        session.key(accelerator)
        wait_for(lambda: not program.other_windows(), "the menu to close")

    def test_a_right_click_and_the_keyboard_paste_an_image_another_program_copied_then_crop_it(self):
        session, program = self.start()
        with open(bands_picture(session.dir), "rb") as f:
            session.offer("image/png", f.read())
        self.choose(session, program, (240, 430), "p")
        self.assert_shows(program, band(MAIN, 0.02, 0.3), RED, "the stretched main picture's top")
        self.assert_shows(program, band(MAIN, 0.4, 0.6), GREEN, "the stretched main picture's middle")
        self.assert_shows(program, band(MAIN, 0.7, 0.98), BLUE, "the stretched main picture's bottom")
        # Away from the first right-click: two at one place within the double-click time are a double-click to
        # Qt, which opens no menu (as when the paste shows at once).
        self.choose(session, program, (260, 450), "c")
        self.assert_shows(program, band(MAIN, 0.02, 0.98), GREEN, "the cropped main picture")
        # A plain drag still moves the window; a Ctrl+drag slides the crop to the picture's top.
        session.xdotool("keydown", "ctrl")
        try:
            program.drag(240, 330, 0, 200)
        finally:
            session.xdotool("keyup", "ctrl")
        self.assert_shows(program, band(MAIN, 0.02, 0.3), RED, "the main picture's crop slid to its top")

    def test_a_right_press_soon_after_the_last_opens_the_menu_all_the_same(self):
        session, program = self.start()
        # Presses 50 ms apart make a double-click, whatever the machine's speed: the first, just beside the main
        # picture, opens nothing to wait for.
        beside, on = program.at(MAIN.x - 3, 430), program.at(MAIN.x + 1, 430)
        session.move_pointer(*beside)
        session.xdotool("click", 3, "sleep", 0.05, "mousemove", *on, "click", 3)
        wait_for(program.other_windows, "the picture menu after a press 50 ms after the last")
        # Closed and pressed again at once where the pointer is, as a user does.
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the menu to close")
        session.xdotool("click", 3)
        wait_for(program.other_windows, "the picture menu again at once")
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the menu to close")
        self.assertIsNone(program.proc.poll(), "the presses or the Esc ended the program")

    def test_the_menu_key_over_a_box_opens_its_menu_and_undo_brings_the_picture_back(self):
        session, program = self.start()
        cover = program.area(COVER_OPEN_PART)
        session.offer("image/png", open(plain_picture(session.dir, "blue.png", "blue"), "rb").read())
        self.choose(session, program, (100, 100), "p", with_key=True)
        self.assert_shows(program, COVER_OPEN_PART, BLUE, "the pasted cover")
        self.choose(session, program, (100, 100), "u", with_key=True)
        wait_for(lambda: not program.area(COVER_OPEN_PART).differing(cover), "the built-in cover to come back")

    def test_escape_closes_the_open_menu_and_leaves_the_window_and_its_pictures(self):
        session, program = self.start()
        main = program.area(MAIN)
        self.open_menu(session, program, (240, 430))
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the menu to close")
        self.assertIsNone(program.proc.poll(), "Esc in the picture menu ended the program")
        self.assertIsNotNone(program.geometry(), "Esc in the picture menu closed the post window")
        self.assertFalse(program.area(MAIN).differing(main), "Esc in the picture menu changed the main picture")

    def test_a_file_copied_as_a_gtk_file_manager_does_pastes_into_both_avatars(self):
        session, program = self.start()
        path = plain_picture(session.dir, "lime.jpg", "lime")
        session.offer("x-special/gnome-copied-files", f"copy\nfile://{path}".encode())
        self.choose(session, program, (341, 216), "p")
        for avatar, rect in AVATARS.items():
            self.assert_shows(program, rect, GREEN, avatar)

    def test_a_fifo_named_on_the_clipboard_is_never_opened_and_the_window_goes_on(self):
        session, program = self.start()
        main = program.area(MAIN)
        fifo = os.path.join(session.dir, "picture.png")
        os.mkfifo(fifo)
        session.offer("text/uri-list", f"file://{fifo}\r\n".encode())
        # Twice, a few pixels apart, as two right-clicks at one point in quick succession are a double-click.
        for point in ((240, 430), (260, 450)):
            self.open_menu(session, program, point, timeout=MENU_TIMEOUT)
            session.key("Escape")
            wait_for(lambda: not program.other_windows(), "the menu to close", timeout=MENU_TIMEOUT)
            # A writer that does not wait finds no reader: nothing in the program ever opened the FIFO.
            with self.assertRaises(OSError) as opened:
                os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            self.assertEqual(opened.exception.errno, errno.ENXIO)
        self.assertFalse(program.area(MAIN).differing(main), "the main picture changed")
        self.assertIn("not a regular file", program.output())

    def test_a_clipboard_owner_that_never_answers_holds_up_neither_the_menu_nor_the_paste(self):
        session, program = self.start()
        main = program.area(MAIN)
        self.silent_owner(session)
        menu = self.open_menu(session, program, (240, 430), timeout=MENU_TIMEOUT)
        session.key("p")
        wait_for(lambda: menu not in program.other_windows(), "the menu to close", timeout=MENU_TIMEOUT)
        self.assert_says(program, "the clipboard did not answer", menu)
        self.assertFalse(program.area(MAIN).differing(main), "the main picture changed")
        # The window still answers at once: its menu opens again.
        self.open_menu(session, program, (260, 450), timeout=MENU_TIMEOUT)
        session.key("Escape")

    def test_a_paste_of_bytes_that_are_no_picture_says_so_and_changes_nothing(self):
        session, program = self.start()
        main = program.area(MAIN)
        session.offer("image/png", b"\x89PNG\r\n\x1a\n and then nothing a decoder takes")
        menu = self.open_menu(session, program, (240, 430))
        session.key("p")
        self.assert_says(program, "the clipboard's bytes show none", menu)
        self.assertFalse(program.area(MAIN).differing(main), "the main picture changed")

    def test_a_large_picture_sent_in_pieces_and_a_chinese_file_name_paste(self):
        session, program = self.start()
        # Noise does not compress: well past what one X request holds, so xclip sends it in pieces.
        big = os.path.join(session.dir, "big.png")
        subprocess.run(["convert", "-size", "1200x1200", "xc:blue", "-attenuate", "0.3", "+noise", "Uniform", big],
                       check=True)
        self.assertGreater(os.path.getsize(big), 1 << 20)
        with open(big, "rb") as f:
            session.offer("image/png", f.read())
        self.choose(session, program, (240, 430), "p")
        self.assert_shows(program, MAIN.inset(4), BLUE, "the large picture")
        self.assertIn("in pieces", program.output())
        named = plain_picture(session.dir, "红色 照片.png", "red")
        session.offer("text/uri-list", b"file://" + urllib.parse.quote(named).encode() + b"\r\n")
        self.choose(session, program, (260, 450), "p")
        self.assert_shows(program, MAIN.inset(4), RED, "the picture named in Chinese")


if __name__ == "__main__":
    xs.main()

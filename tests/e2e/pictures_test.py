#!/usr/bin/env python3
"""Replacing pictures through Qt's own file dialog, driven with real double-clicks and typing."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import re

import xsession as xs
from xsession import COVER_OPEN_PART, CONTROL, plain_picture as fixture, wait_for

SILVER = (0xC0, 0xC0, 0xC0)
MAIN_PICTURE = CONTROL["主图"].inset(2)
AVATARS = {"图片框1": CONTROL["图片框1"].inset(2), "图片框3": CONTROL["图片框3"].inset(2)}


class Pictures(xs.SessionTest):
    def start(self):
        session = self.session(window_manager=True)
        return session, session.start_program()

    def open_dialog(self, session, program, point):
        """Double-clicks a window point and returns the file dialog that opens, once it has the keyboard."""
        program.double_click(*point)
        dialogs = wait_for(program.other_windows, f"a file dialog after double-clicking {point}")
        self.assertEqual(len(dialogs), 1, dialogs)
        dialog = dialogs[0]
        # Qt's own dialog: a window of the program itself, tied to the post window; a native one would belong
        # to another process.
        self.assertEqual(session.prop(dialog, "_NET_WM_PID"), f"_NET_WM_PID(CARDINAL) = {program.pid}\n")
        owner = re.search(r"0x[0-9a-f]+", session.prop(dialog, "WM_TRANSIENT_FOR"))
        self.assertEqual(int(owner.group(0), 16), program.window)
        wait_for(lambda: session.focus() == dialog, "the file dialog to have the keyboard")
        return dialog

    def choose(self, session, program, point, typed):
        self.open_dialog(session, program, point)
        session.type(typed)
        session.key("Return")
        wait_for(lambda: not program.other_windows(), "the file dialog to close")


    def test_a_jpeg_path_typed_into_the_dialog_replaces_the_picture_double_clicked(self):
        for what, point, rect in [("cover 背景图", (100, 100), COVER_OPEN_PART),
                                  ("main picture 主图", (240, 430), MAIN_PICTURE)]:
            with self.subTest(what):
                session, program = self.start()
                red = fixture(session.dir, "red.jpg", "red")
                self.choose(session, program, point, red)
                self.assert_shows(program, rect, (255, 0, 0), what)

    def test_dialog_shows_above_the_always_on_top_post_window(self):
        session, program = self.start()
        dialog = self.open_dialog(session, program, (100, 100))
        stacking = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+",
                                                   session.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING"))]
        self.assertGreater(stacking.index(dialog), stacking.index(program.window), stacking)
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the file dialog to close")

    def test_a_png_typed_by_name_loads_from_the_desktop_folder_the_dialog_starts_in(self):
        session, program = self.start()
        fixture(session.desktop, "blue.png", "blue")
        self.choose(session, program, (100, 100), "blue.png")
        self.assert_shows(program, COVER_OPEN_PART, (0, 0, 255), "the cover")

    def test_a_png_chosen_in_the_list_of_every_picture_loads(self):
        session, program = self.start()
        fixture(session.desktop, "blue.png", "blue")
        self.open_dialog(session, program, (100, 100))
        # The name field has the keyboard and the list of filters comes next: its second entry lists every
        # picture the tool reads, where the first lists JPEG files only. Back past the name field into the files,
        # where the PNG is then the only one: select it and open it. With the JPEG filter the list stays empty,
        # nothing is chosen and the dialog stays open.
        session.key("Tab", "Down", "shift+Tab", "shift+Tab", "Home", "space", "Return")
        wait_for(lambda: not program.other_windows(), "the file dialog to close")
        self.assert_shows(program, COVER_OPEN_PART, (0, 0, 255), "the cover")

    def test_escape_in_the_dialog_cancels_leaving_the_cover_plain_silver_and_the_window_open(self):
        session, program = self.start()
        # A picture chosen earlier makes the cancel's effect visible whatever the built-in cover looks like.
        self.choose(session, program, (100, 100), fixture(session.dir, "red.jpg", "red"))
        self.assert_shows(program, COVER_OPEN_PART, (255, 0, 0), "the cover")
        self.open_dialog(session, program, (100, 100))
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the file dialog to close")
        # A cancel chose no file, so the box is left without a picture, on its silver background.
        self.assert_shows(program, COVER_OPEN_PART, SILVER, "the cover")
        self.assertIsNone(program.proc.poll(), "Esc in the dialog ended the program")
        self.assertIsNotNone(program.geometry(), "Esc in the dialog closed the post window")
        # The window still takes input: the nickname typed in reaches the cover label.
        label = program.area(CONTROL["透明标签5"])
        program.click(270, 247)
        session.type("Z")
        wait_for(lambda: program.area(CONTROL["透明标签5"]).differing(label), "the post window to take typing")

    def test_double_clicking_either_avatar_replaces_both_avatars(self):
        session, program = self.start()
        for name, point, colour_name, colour in [("图片框3", (341, 216), "lime", (0, 255, 0)),
                                                 ("图片框1", (45, 265), "yellow", (255, 255, 0))]:
            with self.subTest(double_clicked=name):
                path = fixture(session.dir, f"{colour_name}.jpg", colour_name)
                self.choose(session, program, point, path)
                for avatar, rect in AVATARS.items():
                    self.assert_shows(program, rect, colour, avatar)


if __name__ == "__main__":
    xs.main()

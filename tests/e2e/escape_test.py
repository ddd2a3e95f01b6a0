#!/usr/bin/env python3
"""Esc closes the window only when pressed deliberately: never through the open dialog, never by key repeat."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import subprocess

import xsession as xs
from xsession import COVER_OPEN_PART, CONTROL, plain_picture, wait_for

NICKNAME_BOX = (150, 247)
COVER_NICKNAME = CONTROL["透明标签5"]
MAIN_PICTURE = (240, 430)
MAIN_PICTURE_AREA = CONTROL["主图"].inset(2)
COVER = (100, 100)
# The program says so on its debug channel the first time it refuses an Esc that is held down.
REFUSED = "Esc held down or still down from an earlier press"


class EscapeBehaviour:
    window_manager = False

    def start(self):
        session = self.session(window_manager=self.window_manager)
        # A key left down by a test ending the program would repeat into the next one.
        self.addCleanup(session.x, "xdotool", "keyup", "Escape", check=False)
        program = session.start_program(extra_env={"QT_LOGGING_RULES": "varo.post.window.debug=true"})
        return session, program

    def edit_nickname(self, session, program):
        """Types into the nickname box and returns the cover nickname as it then shows, the edit's mirror."""
        before = program.area(COVER_NICKNAME)
        program.click(*NICKNAME_BOX)
        session.key("End")
        session.type("Qz")
        wait_for(lambda: program.area(COVER_NICKNAME).differing(before), "the typed nickname to reach the cover")
        return program.area(COVER_NICKNAME)

    def open_dialog(self, session, program, point=MAIN_PICTURE):
        program.double_click(*point)
        dialog = wait_for(program.other_windows, "the file dialog to open")[0]
        wait_for(lambda: session.focus() == dialog, "the file dialog to have the keyboard")
        return dialog

    def choose(self, session, program, point, path, before_typing=lambda: None):
        self.open_dialog(session, program, point)
        before_typing()
        session.type(path)
        session.key("Return")
        wait_for(lambda: not program.other_windows(), "the file dialog to close on Return")

    def escape_to_window(self, session, window):
        """xdotool's key --window: XTEST while the window has the keyboard, a sent event once it has not.

        Returns whether the key was left down: the dialog gone by the release, that went to no keyboard.
        """
        subprocess.run(["xdotool", "key", "--window", str(window), "Escape"], env=session.env, capture_output=True,
                       timeout=xs.TIMEOUT)
        return session.key_down("Escape")

    def take_keyboard(self, program):
        # Where the keyboard goes once the dialog has gone is the window manager's choice, and a busy openbox
        # may leave it on a window of its own; a click hands it to the post window, the key still held.
        program.click(*NICKNAME_BOX)

    def assert_still_there_with(self, program, edited):
        self.assertIsNone(program.proc.poll(), f"the program ended: {program.output()}")
        self.assertIsNotNone(program.geometry(), "the post window is gone")
        # Where the dialog stood, the screen keeps the dialog's pixels until the window has drawn itself again.
        try:
            wait_for(lambda: not program.area(COVER_NICKNAME).differing(edited), "the edited nickname", timeout=10)
        except AssertionError:
            self.assert_unchanged(program.area(COVER_NICKNAME).differing(edited), "the edited nickname")

    def assert_a_fresh_press_still_closes(self, session, program):
        # Without a window manager nobody hands the focus back from the closed dialog; a click takes it.
        program.click(*NICKNAME_BOX)
        session.key("Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())

    def test_escape_sent_to_the_dialogs_own_window_cancels_only_the_dialog(self):
        session, program = self.start()
        edited = self.edit_nickname(session, program)
        dialog = self.open_dialog(session, program)
        sent = subprocess.run(["xdotool", "key", "--window", str(dialog), "Escape"], env=session.env,
                              capture_output=True, timeout=xs.TIMEOUT)
        wait_for(lambda: not program.other_windows(), "the file dialog to close")
        if sent.returncode != 0:
            # xdotool gives up on the release once the window is gone: the key stays down, repeating into
            # the post window, which is how this used to close the program.
            self.take_keyboard(program)
            wait_for(lambda: REFUSED in program.output(), "the stuck key's repeats to reach the post window")
        session.xdotool("keyup", "Escape")
        self.assert_still_there_with(program, edited)
        self.assert_a_fresh_press_still_closes(session, program)

    def wait_for_repeats(self, program, where):
        # As a user takes a moment before the next double-click; a key typed ends the repeating.
        wait_for(lambda: f"{REFUSED}: the {where} stays open" in program.output(),
                 f"the key left down to repeat into the {where}")

    def test_after_a_chosen_file_an_escape_sent_to_a_dialogs_window_leaves_the_later_dialogs_open(self):
        session, program = self.start()
        red, lime, blue = (plain_picture(session.dir, f"{c}.jpg", c) for c in ("red", "lime", "blue"))
        self.choose(session, program, MAIN_PICTURE, red)
        self.assert_shows(program, MAIN_PICTURE_AREA, (255, 0, 0), "the main picture chosen first")
        dialog = self.open_dialog(session, program, COVER)
        held = self.escape_to_window(session, dialog)
        wait_for(lambda: not program.other_windows(), "the file dialog to close on Esc")
        if held:
            self.wait_for_repeats(program, "window")
        # Each later dialog takes the file typed into it, the first while the key, when left down, repeats.
        self.choose(session, program, MAIN_PICTURE, lime,
                    before_typing=lambda: held and self.wait_for_repeats(program, "dialog"))
        self.assert_shows(program, MAIN_PICTURE_AREA, (0, 255, 0), "the main picture chosen after the Esc")
        self.choose(session, program, COVER, blue)
        self.assert_shows(program, COVER_OPEN_PART, (0, 0, 255), "the cover chosen after the Esc")
        session.xdotool("keyup", "Escape")
        self.assertIsNone(program.proc.poll(), f"the program ended: {program.output()}")
        self.assert_a_fresh_press_still_closes(session, program)

    def test_a_dialog_opened_while_escape_is_held_down_stays_open_through_its_repeats(self):
        session, program = self.start()
        lime = plain_picture(session.dir, "lime.jpg", "lime")
        self.open_dialog(session, program)
        session.xdotool("keydown", "Escape")
        try:
            wait_for(lambda: not program.other_windows(), "the file dialog to close")
            self.take_keyboard(program)
            self.wait_for_repeats(program, "window")
            self.choose(session, program, MAIN_PICTURE, lime,
                        before_typing=lambda: self.wait_for_repeats(program, "dialog"))
        finally:
            session.xdotool("keyup", "Escape")
        self.assert_shows(program, MAIN_PICTURE_AREA, (0, 255, 0), "the main picture")
        self.assert_a_fresh_press_still_closes(session, program)

    def test_holding_escape_cancels_the_dialog_and_its_repeats_leave_the_window_open(self):
        session, program = self.start()
        edited = self.edit_nickname(session, program)
        self.open_dialog(session, program)
        session.xdotool("keydown", "Escape")
        try:
            wait_for(lambda: not program.other_windows(), "the file dialog to close")
            self.take_keyboard(program)
            wait_for(lambda: REFUSED in program.output(), "the held key's repeats to reach the post window")
        finally:
            session.xdotool("keyup", "Escape")
        self.assert_still_there_with(program, edited)
        self.assert_a_fresh_press_still_closes(session, program)


class WithoutWindowManager(EscapeBehaviour, xs.SessionTest):
    window_manager = False


class WithOpenbox(EscapeBehaviour, xs.SessionTest):
    window_manager = True


if __name__ == "__main__":
    xs.main()

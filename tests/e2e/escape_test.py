#!/usr/bin/env python3
"""Esc closes the window only when pressed deliberately: never through the open dialog, never by key repeat."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import subprocess

import xsession as xs
from xsession import CONTROL, wait_for

NICKNAME_BOX = (150, 247)
COVER_NICKNAME = CONTROL["透明标签5"]
MAIN_PICTURE = (240, 430)
# The program says so on its debug channel the first time it refuses an Esc that is held down.
REFUSED = "Esc held down or still down from an earlier press"


class EscapeBehaviour:
    window_manager = False

    def start(self):
        session = self.session(window_manager=self.window_manager)
        # A key left down by a test ending the program would repeat into the next one.
        self.addCleanup(session.x, "xdotool", "keyup", "Escape", check=False)
        program = session.start_program(extra_env={"QT_LOGGING_RULES": "default.debug=true"})
        return session, program

    def edit_nickname(self, session, program):
        """Types into the nickname box and returns the cover nickname as it then shows, the edit's mirror."""
        before = program.area(COVER_NICKNAME)
        program.click(*NICKNAME_BOX)
        session.key("End")
        session.type("Qz")
        wait_for(lambda: program.area(COVER_NICKNAME).differing(before), "the typed nickname to reach the cover")
        return program.area(COVER_NICKNAME)

    def open_dialog(self, session, program):
        program.double_click(*MAIN_PICTURE)
        dialog = wait_for(program.other_windows, "the file dialog to open")[0]
        wait_for(lambda: session.focus() == dialog, "the file dialog to have the keyboard")
        return dialog

    def take_keyboard(self, program):
        # Where the keyboard goes once the dialog has gone is the window manager's choice, and a busy openbox
        # may leave it on a window of its own; a click hands it to the post window, the key still held.
        program.click(*NICKNAME_BOX)

    def assert_still_there_with(self, program, edited):
        self.assertIsNone(program.proc.poll(), f"the program ended: {program.output()}")
        self.assertIsNotNone(program.geometry(), "the post window is gone")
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

#!/usr/bin/env python3
"""A session as a user has it (typing, a drag from another program, a paste, the export, Ctrl+S, Esc) prints
nothing on the terminal the tool was started from; QT_LOGGING_RULES brings the tool's diagnostics back."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os

import xsession as xs
from drop_test import DragSource
from xsession import COVER_OPEN_PART, CONTROL, plain_picture, wait_for

RED, BLUE = (255, 0, 0), (0, 0, 255)
COVER, MAIN, NICKNAME, ICON_STRIP = (100, 100), (240, 430), (150, 247), (300, 12)
DROP_SAID = "varo.post.drop: a drop on 背景图 would be taken"


class Quiet(xs.SessionTest):
    def use(self, logging_rules):
        """Starts the tool with the given QT_LOGGING_RULES and uses it as a user would, then closes it; returns
        everything it wrote on its standard output and error."""
        session = self.session(window_manager=True)
        # Whatever the test run's own environment says, as a user's terminal has it: no rules unless given.
        program = session.start_program(extra_env={"QT_LOGGING_RULES": logging_rules, "QT_LOGGING_CONF": "",
                                                   "QT_MESSAGE_PATTERN": ""})

        plain = program.area(CONTROL["编辑框2"])
        program.click(*NICKNAME)
        session.type("Varo")
        wait_for(lambda: program.area(CONTROL["编辑框2"]).differing(plain), "the typed nickname")

        # The source's window lies above and left of the post window, so the way to the cover crosses no other box.
        source = DragSource(session, "--uri", "file://" + plain_picture(session.dir, "red.png", "red"))
        source.drag_to(program, COVER, lambda: "accepted copy" in source.answers(), "the cover to take the drag")
        self.assert_shows(program, COVER_OPEN_PART, RED, "the cover")

        blue = plain_picture(session.dir, "blue.png", "blue")
        with open(blue, "rb") as f:
            session.offer("image/png", f.read())
        before = set(program.other_windows())
        program.click(*MAIN, button=3)
        wait_for(lambda: [w for w in program.other_windows() if w not in before], "the picture menu")
        session.key("p")
        wait_for(lambda: not program.other_windows(), "the menu to close")
        self.assert_shows(program, CONTROL["主图"].inset(2), BLUE, "the pasted main picture")

        # The export takes the clipboard over from the xclip that offered the pasted picture.
        program.double_click(*ICON_STRIP)
        wait_for(lambda: "application/x-qt-image" in session.clipboard_targets(), "the export on the clipboard")

        session.key("ctrl+s")
        dialogs = wait_for(program.other_windows, "the save dialog after Ctrl+S")
        wait_for(lambda: session.focus() == dialogs[0], "the save dialog to have the keyboard")
        session.key("Return")
        wait_for(lambda: [n for n in os.listdir(session.desktop) if n.endswith(".png")], "the saved picture")
        wait_for(lambda: not program.other_windows(), "the save dialog to close")

        session.key("Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())
        # The export outlives the tool in the keeper, which ends once another program copies.
        session.offer_text("copied by another program")
        wait_for(lambda: not session.keepers(), "the keeper to end once another program copied")
        return program.output()


    def test_a_session_of_typing_a_drag_a_paste_an_export_and_a_save_prints_nothing(self):
        self.assertEqual(self.use(""), "")

    def test_the_logging_rules_bring_the_tools_diagnostics_back_and_nothing_else(self):
        output = self.use("varo.*.debug=true")
        self.assertIn(DROP_SAID + "\n", output)
        others = [line for line in output.splitlines() if not line.startswith("varo.")]
        self.assertEqual(others, [], "lines not of the tool's own categories")


if __name__ == "__main__":
    xs.main()

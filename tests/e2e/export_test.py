#!/usr/bin/env python3
"""Exporting the post as a picture on the clipboard, read back by another X client."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os

import xsession as xs
from xsession import CONTROL, WINDOW_H, WINDOW_W, wait_for

ICON_STRIP = (300, 12)
POST_TEXT = CONTROL["编辑框1"]
EARLIER = "text put there before the export"


class Export(xs.SessionTest):
    def start(self):
        session = self.session(window_manager=True)
        return session, session.start_program()

    def export(self, session, program):
        """Double-clicks the icon strip over text offered by xclip and returns the image the clipboard then holds."""
        holder = session.offer_text(EARLIER)
        program.double_click(*ICON_STRIP)
        targets = wait_for(lambda: "image/png" in session.clipboard_targets() and session.clipboard_targets(),
                           "the clipboard to offer image/png")
        # Taking the clipboard over ends the earlier owner's offer.
        wait_for(lambda: holder.poll() is not None, "xclip to lose the clipboard")
        self.assertNotIn("UTF8_STRING", targets)
        self.assertNotEqual(session.clipboard(), EARLIER.encode())
        path = os.path.join(session.dir, f"export{len(os.listdir(session.dir))}.png")
        with open(path, "wb") as out:
            out.write(session.clipboard("image/png"))
        image = xs.Image.from_file(path)
        self.assertEqual((image.width, image.height), (WINDOW_W, WINDOW_H))
        return image

    def assert_same(self, actual, candidates, ignore=(), what="the export"):
        """actual equals one of the candidates outside the ignored rects."""
        self.assert_unchanged(min((actual.differing(c, ignore) for c in candidates), key=len), what)

    def test_left_double_click_on_the_icon_strip_copies_the_window_as_the_screen_shows_it(self):
        session, program = self.start()
        before = session.window_shot(program.window)
        exported = self.export(session, program)
        after = session.window_shot(program.window)
        # The clock may turn a minute during the export; the picture then matches the look before or after.
        self.assert_same(exported, [before, after])

    def test_export_shows_no_caret_or_selection_of_the_focused_box(self):
        session, program = self.start()
        unfocused = self.export(session, program)
        cases = [("caret", []), ("whole text selected", ["ctrl+a"])]
        for what, keys in cases:
            with self.subTest(what):
                plain = program.area(POST_TEXT)
                program.click(230, 280)
                if keys:
                    session.key(*keys)
                wait_for(lambda: program.area(POST_TEXT).differing(plain), f"the post text to show its {what}")
                before = session.window_shot(program.window)
                exported = self.export(session, program)
                after = session.window_shot(program.window)
                # Only the caret and the selection may tell the screen from the export.
                self.assert_same(exported, [before, after], ignore=[POST_TEXT], what=f"the export with a {what}")
                self.assert_same(exported, [unfocused], ignore=[xs.CLOCK], what=f"the export with a {what}")
                self.assert_same(exported.crop(POST_TEXT), [unfocused.crop(POST_TEXT)],
                                 what=f"the post text exported with a {what}")
        # The box is editable again after the export.
        shown = program.area(POST_TEXT)
        session.key("End")
        session.type("Q")
        wait_for(lambda: program.area(POST_TEXT).differing(shown), "typing into the post text after the export")

    def test_right_double_click_and_single_left_click_leave_the_clipboard_alone(self):
        session, program = self.start()
        holder = session.offer_text(EARLIER)
        program.click(*ICON_STRIP)
        program.double_click(*ICON_STRIP, button=3)
        # The program takes events in order: once typing that follows the clicks shows, the clicks were handled.
        label = program.area(CONTROL["透明标签5"])
        program.click(270, 247)
        session.type("Z")
        wait_for(lambda: program.area(CONTROL["透明标签5"]).differing(label), "the typed nickname to show")
        self.assertIsNone(holder.poll(), "xclip lost the clipboard")
        self.assertEqual(session.clipboard(), EARLIER.encode())
        self.assertNotIn("image/png", session.clipboard_targets())


if __name__ == "__main__":
    xs.main()

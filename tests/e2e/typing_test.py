#!/usr/bin/env python3
"""Typing into the post's edit boxes, and into the post's time in place, with real X key events."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os

import xsession as xs
from xsession import CONTROL, wait_for

NICKNAME_BOX = CONTROL["编辑框2"]
COVER_NICKNAME = CONTROL["透明标签5"]
POST_TEXT = CONTROL["编辑框1"]
TIME = CONTROL["透明标签7"]
TIME_POINT = (TIME.x + 20, TIME.y + 14)
DELETE = CONTROL["透明标签1"]
ICON_STRIP = (300, 12)


def text_columns(label, cover_only):
    """The first and last column where the label's text covers the cover."""
    columns = sorted({x for x, _ in label.differing(cover_only)})
    if not columns:
        raise AssertionError("no text in the label")
    return columns[0], columns[-1]


class Typing(xs.SessionTest):
    def start(self):
        session = self.session(window_manager=True)
        program = session.start_program()
        wait_for(lambda: session.focus() == program.window, "the post window to have the keyboard")
        return session, program

    def test_typing_a_nickname_redraws_the_cover_nickname_right_aligned(self):
        session, program = self.start()
        label = lambda: program.area(COVER_NICKNAME)
        varo = label()
        program.click(270, 247)
        session.key("ctrl+a", "BackSpace")
        cover_only = wait_for(lambda: label().differing(varo) and label(), "the cover nickname to go")
        session.type("Varo")
        # The label keeps no trace of earlier text: the same name gives the same picture.
        wait_for(lambda: not label().differing(varo), "the cover nickname to show Varo as at the start")
        session.type("Wu")
        varo_wu = wait_for(lambda: label().differing(varo) and label(), "the cover nickname to change")
        # The text ends at the label's right edge, and the longer name reaches further left.
        left, right = text_columns(varo, cover_only)
        longer_left, longer_right = text_columns(varo_wu, cover_only)
        self.assertGreaterEqual(right, COVER_NICKNAME.w - 6)
        self.assertGreaterEqual(longer_right, COVER_NICKNAME.w - 6)
        self.assertLess(longer_left, left - 10)
        session.key("BackSpace", "BackSpace")
        wait_for(lambda: not label().differing(varo), "the cover nickname to show Varo again")

    def exported(self, session, program):
        """The picture the icon strip's double-click puts on the clipboard."""
        before = session.clipboard("image/png")
        program.double_click(*ICON_STRIP)
        png = wait_for(lambda: session.clipboard("image/png") not in (None, before) and session.clipboard("image/png"),
                       "the export on the clipboard")
        path = os.path.join(session.dir, f"export{len(os.listdir(session.dir))}.png")
        with open(path, "wb") as out:
            out.write(png)
        # Copied over, so no keeper serves the picture once the program has ended.
        session.offer_text("copied after the export")
        return xs.Image.from_file(path)

    def test_the_posts_time_is_edited_in_place(self):
        for end, keeps in [(["Return"], True), ("a click on the page", True), (["Escape"], False)]:
            with self.subTest(end=end):
                session, program = self.start()
                time_label = lambda: program.area(TIME)
                default, delete = time_label(), program.area(DELETE)
                # A double-click opens the editor and selects the word under the pointer, the whole time here.
                program.double_click(*TIME_POINT)
                wait_for(lambda: time_label().differing(default), "the time's editor to show its selection")
                session.type("3h")
                typed = wait_for(lambda: time_label().differing(default) and time_label(), "the typed time")
                if keeps and end != ["Return"]:
                    program.click(*xs.BARE[:2])
                else:
                    session.key(*end)
                if keeps:
                    # The label draws the new time: no caret blinks in it, and the export shows it the same.
                    edited = wait_for(lambda: time_label().differing(default) and time_label(), "the edited time")
                    export = self.exported(session, program).crop(TIME)
                    self.assert_unchanged(export.differing(program.area(TIME)), "the exported time")
                    self.assertTrue(export.differing(default), "the export shows the old time")
                    wait_for(lambda: not program.area(TIME).differing(edited), "the time to stay as edited")
                else:
                    wait_for(lambda: not time_label().differing(default), "the time as it was before the edit")
                    self.assertTrue(typed.differing(default))
                self.assert_unchanged(program.area(DELETE).differing(delete), "the delete link")
                self.assertIsNone(program.proc.poll(), f"the program ended: {program.output()}")
                # A fresh Esc, with no edit open, closes the window as ever.
                session.key("Escape")
                self.assertEqual(program.wait_exit(), 0, program.output())

    def test_tab_in_the_post_text_inserts_nothing(self):
        session, program = self.start()
        inside = (230, 280)

        def focus(point, box):
            # A box shows its caret at once on taking focus, so a change in it says the click was handled.
            before = program.area(box)
            program.click(*point)
            wait_for(lambda: program.area(box).differing(before), f"a caret in the box at {point}")

        def post_text_unfocused():
            # Handing focus to the nickname hides the post text's caret, so the box can be compared whole.
            focus((200, 247), NICKNAME_BOX)
            return program.area(POST_TEXT)

        focus(inside, POST_TEXT)
        plain = post_text_unfocused()

        focus(inside, POST_TEXT)
        session.key("Tab")
        after_tab = post_text_unfocused()
        self.assert_unchanged(after_tab.differing(plain), "Tab changed the post text")

        # The comparison sees a typed character at the same place, so it would have seen a Tab.
        focus(inside, POST_TEXT)
        session.type(" ")
        self.assertNotEqual(post_text_unfocused().differing(plain), [], "a typed space left no mark")


if __name__ == "__main__":
    xs.main()

#!/usr/bin/env python3
"""Making and changing the post's set of pictures with real X input: several files dragged out of another program
as a file manager drags them, several chosen at once in Qt's file dialog, then removed, moved and undone."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os

import xsession as xs
from drop_test import DragSource
from xsession import CONTROL, Rect, plain_picture, wait_for

MAIN = CONTROL["主图"]
RED, GREEN, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
COLOURS = {"red": RED, "lime": GREEN, "blue": BLUE, "yellow": YELLOW}
CELL, GAP = 74, 4
# The menu's accelerators in the desktop's language.
KEYS = ({"add": "a", "remove": "d", "earlier": "f", "later": "b", "undo": "u", "paste new": "n"}
        if xs.LOCALE.startswith("zh")
        else {"add": "a", "remove": "m", "earlier": "o", "later": "l", "undo": "u", "paste new": "n"})


def cell(index, count):
    """The window's rectangle of a cell of `count` pictures, kept off its edges: three to a row, four as two."""
    across = 2 if count == 4 else 3
    row, column = divmod(index, across)
    return Rect(MAIN.x + column * (CELL + GAP), MAIN.y + row * (CELL + GAP), CELL, CELL).inset(3)


def centre(rect):
    return rect.x + rect.w // 2, rect.y + rect.h // 2


class PictureSet(xs.SessionTest):
    def start(self):
        session = self.session(window_manager=True)
        program = session.start_program(extra_env={"QT_LOGGING_RULES": "varo.post.drop.debug=true"})
        return session, program

    def pictures(self, session, *names):
        return [plain_picture(session.dir, f"{name}.png", name) for name in names]

    def assert_cells(self, program, colours):
        for i, colour in enumerate(colours):
            self.assert_shows(program, cell(i, len(colours)), colour, f"cell {i + 1} of {len(colours)}")

    def choose(self, session, program, point, accelerator):
        """Opens the picture menu at a window point with a real right-click and picks an item by its key."""
        before = set(program.other_windows())
        program.click(*point, button=3)
        wait_for(lambda: [w for w in program.other_windows() if w not in before], "the picture menu")
        session.key(accelerator)
        wait_for(lambda: not program.other_windows(), "the menu to close")

    def back_to_the_sample(self, session, program, sample, point):
        """Undoes through the menu until the window shows the sample post again."""
        for _ in range(8):
            if not program.shot().differing(sample, ignore=[xs.CLOCK]):
                return
            self.choose(session, program, point, KEYS["undo"])
            point = (point[0] + 7, point[1]) if point[0] < 300 else (MAIN.x + 20, point[1])
        self.assert_unchanged(program.shot().differing(sample, ignore=[xs.CLOCK]), "the window after the undos")

    def test_several_files_dragged_from_a_file_manager_become_the_set_in_their_order_in_one_step(self):
        session, program = self.start()
        sample = program.shot()
        files = self.pictures(session, "red", "lime", "blue", "yellow")
        source = DragSource(session, "--uri", *["file://" + path for path in files])
        source.drop_on(program, centre(MAIN), "主图")
        self.assertIn("sent text/uri-list", source.lines())
        self.assert_cells(program, [RED, GREEN, BLUE, YELLOW])
        # One undo gives the sample post back, as it was.
        self.choose(session, program, centre(cell(0, 4)), KEYS["undo"])
        wait_for(lambda: not program.shot().differing(sample, ignore=[xs.CLOCK]), "the sample post to come back")

    def test_a_drop_of_more_than_nine_takes_the_first_nine_and_says_how_many_were_left_out(self):
        session, program = self.start()
        names = ["red", "lime", "blue", "yellow"] * 3
        files = [plain_picture(session.dir, f"{i:02}-{name}.png", name) for i, name in enumerate(names)]
        source = DragSource(session, "--uri", *["file://" + path for path in files])
        source.drop_on(program, centre(MAIN), "主图")
        self.assert_cells(program, [COLOURS[name] for name in names[:9]])
        wait_for(lambda: "3 more files were left out" in program.output(), "the program to say how many it left")

    def test_one_file_dragged_onto_a_cell_replaces_only_that_cell(self):
        session, program = self.start()
        files = self.pictures(session, "red", "lime", "blue")
        DragSource(session, "--uri", *["file://" + path for path in files]).drop_on(program, centre(MAIN), "主图")
        self.assert_cells(program, [RED, GREEN, BLUE])
        yellow = plain_picture(session.dir, "yellow.png", "yellow")
        DragSource(session, "--uri", "file://" + yellow).drop_on(program, centre(cell(1, 3)), "主图")
        self.assert_cells(program, [RED, YELLOW, BLUE])

    def test_two_files_chosen_at_once_in_the_dialog_are_added_then_removed_moved_and_undone(self):
        session, program = self.start()
        sample = program.shot()
        for name in ("red", "lime"):
            plain_picture(session.desktop, f"{name}.png", name)
        before = set(program.other_windows())
        program.click(*centre(MAIN), button=3)
        wait_for(lambda: [w for w in program.other_windows() if w not in before], "the picture menu")
        session.key(KEYS["add"])
        dialog = wait_for(lambda: [w for w in program.other_windows() if w not in before], "the file dialog")[0]
        wait_for(lambda: session.focus() == dialog, "the file dialog to have the keyboard")
        # Qt's dialog takes several names in its name field, each in quotes.
        session.type('"red.png" "lime.png"')
        session.key("Return")
        wait_for(lambda: not program.other_windows(), "the file dialog to close")
        # Added after the sample's picture, in the order chosen.
        self.assert_shows(program, cell(1, 3), RED, "the first added picture")
        self.assert_shows(program, cell(2, 3), GREEN, "the second added picture")
        # Moved earlier: red goes first and the sample's picture second.
        self.choose(session, program, centre(cell(1, 3)), KEYS["earlier"])
        self.assert_shows(program, cell(0, 3), RED, "the picture moved earlier")
        # Removed: two pictures are left, lime moves up to the second cell.
        self.choose(session, program, centre(cell(0, 3)), KEYS["remove"])
        self.assert_shows(program, cell(1, 2), GREEN, "the cell after the one removed")
        self.back_to_the_sample(session, program, sample, centre(cell(0, 2)))

    def test_a_file_copied_in_a_gtk_file_manager_is_pasted_as_a_new_picture_after_the_others(self):
        session, program = self.start()
        blue = plain_picture(session.dir, "blue.png", "blue")
        # As Thunar copies files: the action, then one URL a line.
        session.offer("x-special/gnome-copied-files", f"copy\nfile://{blue}".encode())
        self.choose(session, program, centre(MAIN), KEYS["paste new"])
        self.assert_shows(program, cell(1, 2), BLUE, "the picture pasted as a new one")
        # The sample's picture stays first, now a cell cropped to fill.
        self.choose(session, program, centre(cell(1, 2)), KEYS["earlier"])
        self.assert_shows(program, cell(0, 2), BLUE, "the pasted picture moved earlier")


if __name__ == "__main__":
    xs.main()

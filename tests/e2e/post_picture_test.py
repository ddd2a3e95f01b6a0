#!/usr/bin/env python3
"""The post at phone resolution: Ctrl+S into Qt's save dialog and Ctrl+Shift+C, with real keys, read back by
other programs; saving into a folder that vanished, a full and a read-only file system."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import datetime
import errno
import os
import re
import shutil
import struct
import subprocess
import zlib

import xsession as xs
from xsession import CONTROL, wait_for

PICTURE_W, PICTURE_H = 1176, 2124
POST_TEXT_POINT = (230, 280)
EARLIER = "text put there before the picture"
CHINESE = xs.LOCALE.startswith("zh")
# The message's title in the tool's language under the locale the tests run it in.
NOT_SAVED = "图片未保存" if CHINESE else "Picture not saved"


def png_header(data):
    """(width, height, bit depth, colour type) of a PNG whose chunks all check out, else an AssertionError."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("not a PNG signature")
    at, chunks = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length : at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise AssertionError(f"bad CRC in {kind}")
        chunks.append((kind, body))
        at += 12 + length
    if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise AssertionError(f"chunks {[k for k, _ in chunks]}")
    width, height, depth, colour = struct.unpack(">IIBB", chunks[0][1][:10])
    return width, height, depth, colour


class PostPicture(xs.SessionTest):
    def start(self, extra_env=None, window_manager=True):
        session = self.session(window_manager=window_manager)
        program = session.start_program(extra_env=extra_env)
        # The shortcuts are pressed with the keyboard focus in the post text, as a user who just typed has it.
        plain = program.area(CONTROL["编辑框1"])
        program.click(*POST_TEXT_POINT)
        wait_for(lambda: program.area(CONTROL["编辑框1"]).differing(plain), "the caret in the post text")
        return session, program

    def open_save_dialog(self, session, program):
        session.key("ctrl+s")
        dialogs = wait_for(program.other_windows, "the save dialog after Ctrl+S")
        self.assertEqual(len(dialogs), 1, dialogs)
        wait_for(lambda: session.focus() == dialogs[0], "the save dialog to have the keyboard")
        return dialogs[0]

    def save(self, session, program, typed=None):
        """Ctrl+S, then the proposed name (typed None) or a typed one, then Enter."""
        self.open_save_dialog(session, program)
        if typed is not None:
            session.key("ctrl+a")
            session.type(typed)
        session.key("Return")

    def message_box(self, session, program):
        boxes = wait_for(program.other_windows, "a message box")
        self.assertEqual(len(boxes), 1, boxes)
        return boxes[0], session.xdotool("getwindowname", str(boxes[0])).strip()

    def assert_picture_file(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(png_header(data), (PICTURE_W, PICTURE_H, 8, 2), "1176 x 2124, 8-bit RGB")
        # Another decoder reads it whole.
        image = xs.Image.from_file(path)
        self.assertEqual((image.width, image.height), (PICTURE_W, PICTURE_H))
        return image

    def assert_nothing_left(self, folder):
        self.assertEqual([n for n in os.listdir(folder) if n != "lost+found"], [], f"files left in {folder}")

    def test_ctrl_s_saves_under_the_proposed_name_in_the_desktop_folder(self):
        session, program = self.start()
        before = datetime.datetime.now().replace(second=0, microsecond=0)
        self.save(session, program)
        saved = wait_for(lambda: [n for n in os.listdir(session.desktop) if n.endswith(".png")],
                         "a picture on the desktop")
        after = datetime.datetime.now()
        self.assertEqual(len(saved), 1, saved)
        match = re.fullmatch(r"朋友圈_(\d{8}_\d{4})\.png", saved[0])
        self.assertIsNotNone(match, saved)
        stamp = datetime.datetime.strptime(match.group(1), "%Y%m%d_%H%M")
        self.assertTrue(before <= stamp <= after, f"{stamp} not between {before} and {after}")
        wait_for(lambda: not program.other_windows(), "the save dialog to close")
        image = self.assert_picture_file(os.path.join(session.desktop, saved[0]))
        # Brought down to window size it is the window as the screen shows it, but for antialiasing.
        reduced = os.path.join(session.dir, "reduced.png")
        subprocess.run(["convert", os.path.join(session.desktop, saved[0]), "-filter", "box", "-resize",
                        f"{xs.WINDOW_W}x{xs.WINDOW_H}!", reduced], check=True)
        small, screen = xs.Image.from_file(reduced), program.shot()
        # The caret may show on the screen; the clock may have turned a minute.
        for rect in (xs.CLOCK, CONTROL["编辑框1"]):
            for y in range(rect.y, rect.y + rect.h):
                at = (y * xs.WINDOW_W + rect.x) * 3
                screen.data = screen.data[:at] + small.data[at : at + rect.w * 3] + screen.data[at + rect.w * 3 :]
        mean = sum(abs(a - b) for a, b in zip(small.data, screen.data)) / len(small.data)
        self.assertLess(mean, 4.0, "mean difference of the reduced picture from the screen")
        self.assertNotEqual(image.pixel(10, 1000), (0, 0, 0))

    def test_a_name_typed_without_png_gets_it_and_replacing_that_file_is_asked_first(self):
        session, program = self.start()
        self.save(session, program, os.path.join(session.desktop, "chosen.jpg"))
        target = os.path.join(session.desktop, "chosen.jpg.png")
        wait_for(lambda: os.path.exists(target), "chosen.jpg.png on the desktop")
        self.assert_picture_file(target)
        self.assertFalse(os.path.exists(os.path.join(session.desktop, "chosen.jpg")))
        with open(target, "wb") as f:
            f.write(b"kept")
        self.save(session, program, os.path.join(session.desktop, "chosen.jpg"))
        # The dialog asks before replacing the file the name will have; No keeps it and the dialog open.
        wait_for(lambda: len(program.other_windows()) == 2, "the question about replacing chosen.jpg.png")
        session.key("Escape")
        wait_for(lambda: len(program.other_windows()) == 1, "the question to close")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"kept")
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the save dialog to close")

    def test_after_no_to_the_replace_question_the_keyboard_is_back_in_the_save_dialog(self):
        for window_manager, answer in [(True, "Escape"), ("xfwm4", "Escape"), ("xfwm4", "Return")]:
            with self.subTest(window_manager="openbox" if window_manager is True else window_manager, answer=answer):
                session, program = self.start(window_manager=window_manager)
                taken = os.path.join(session.desktop, "taken.png")
                with open(taken, "wb") as f:
                    f.write(b"kept")
                dialog = self.open_save_dialog(session, program)
                session.key("ctrl+a")
                session.type(taken)
                session.key("Return")
                wait_for(lambda: len(program.other_windows()) == 2, "the question about replacing taken.png")
                # Return answers the question's default button, which is No.
                session.key(answer)
                wait_for(lambda: len(program.other_windows()) == 1, "the question to close")
                wait_for(lambda: session.focus() == dialog, "the save dialog to have the keyboard again")
                # Typing goes on in the dialog: a new name, and Return saves under it.
                other = os.path.join(session.desktop, "other.png")
                session.key("ctrl+a")
                session.type(other)
                session.key("Return")
                wait_for(lambda: os.path.exists(other), "other.png on the desktop")
                self.assert_picture_file(other)
                with open(taken, "rb") as f:
                    self.assertEqual(f.read(), b"kept")

    def test_ctrl_shift_c_puts_the_picture_on_the_clipboard_for_other_programs(self):
        session, program = self.start()
        holder = session.offer_text(EARLIER)
        session.key("ctrl+shift+c")
        targets = wait_for(lambda: "image/png" in session.clipboard_targets() and session.clipboard_targets(),
                           "the clipboard to offer image/png")
        wait_for(lambda: holder.poll() is not None, "xclip to lose the clipboard")
        self.assertIn("image/bmp", targets)
        self.assertNotIn("UTF8_STRING", targets)
        data = session.clipboard("image/png")
        width, height, depth, colour = png_header(data)
        self.assertEqual((width, height, depth), (PICTURE_W, PICTURE_H, 8))
        self.assertIn(colour, (2, 6))
        path = os.path.join(session.dir, "copied.png")
        with open(path, "wb") as f:
            f.write(data)
        # Opaque: whatever the format carries, every pixel's alpha is full.
        alpha = subprocess.run(["convert", path, "-alpha", "extract", "-format", "%[fx:minima]", "info:"],
                               check=True, capture_output=True, text=True).stdout
        self.assertEqual(float(alpha or 1), 1.0)
        # The post text kept the focus and takes typing where the caret was.
        shown = program.area(CONTROL["编辑框1"])
        session.type("Q")
        wait_for(lambda: program.area(CONTROL["编辑框1"]).differing(shown), "typing after Ctrl+Shift+C")

    def test_a_folder_removed_while_the_dialog_is_open_gives_a_message_and_no_file(self):
        session, program = self.start()
        folder = os.path.join(session.desktop, "vanishing")
        os.makedirs(folder)
        self.open_save_dialog(session, program)
        session.key("ctrl+a")
        session.type(os.path.join(folder, "post"))
        shutil.rmtree(folder)
        session.key("Return")
        self.expect_failure_message(session, program, os.path.join(folder, "post.png"), [session.desktop],
                                    os.strerror(errno.ENOENT))
        self.assertFalse(os.path.exists(folder))

    def mount_scratch(self, session, options, read_only=False):
        """A small tmpfs of the test's own, unmounted at the end; the test is skipped where mounting is refused."""
        point = os.path.join(session.dir, "mnt")
        os.makedirs(point)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", point], capture_output=True,
                                text=True)
        if result.returncode != 0:
            self.skipTest(f"cannot mount a scratch file system here: {result.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", point], check=False)
        if read_only:
            subprocess.run(["mount", "-o", "remount,ro", point], check=True)
        return point

    def expect_failure_message(self, session, program, path, folders, reason):
        """A message box, and the log line beside it with the reason the box shows (the box's text itself is read
        in the widget tests)."""
        _, title = self.message_box(session, program)
        self.assertEqual(title, NOT_SAVED)
        if not CHINESE:
            self.assertIn(f"picture not saved to {path} : {reason}\n", program.output())
        else:
            # Qt's translation of the error or the C library's, whichever knows it.
            said = re.search(f"picture not saved to {re.escape(path)} : (.+)\n", program.output())
            self.assertIsNotNone(said, program.output())
            self.assertRegex(said.group(1), "[\u4e00-\u9fff]", "the reason in Chinese")
        session.key("Return")
        wait_for(lambda: not program.other_windows(), "the message box to close")
        for folder in folders:
            self.assert_nothing_left(folder)
        self.assertIsNone(program.proc.poll(), "the failure ended the program")

    def test_a_full_file_system_gives_a_message_and_no_partial_file(self):
        session, program = self.start()
        # Smaller than the picture: the first bytes go in, the rest finds the disk full.
        point = self.mount_scratch(session, "size=200k")
        path = os.path.join(point, "post.png")
        self.save(session, program, path)
        self.expect_failure_message(session, program, path, [point], os.strerror(errno.ENOSPC))

    def test_a_read_only_file_system_gives_a_message_and_no_file(self):
        session, program = self.start()
        point = self.mount_scratch(session, "size=4m", read_only=True)
        path = os.path.join(point, "post.png")
        self.save(session, program, path)
        self.expect_failure_message(session, program, path, [point], os.strerror(errno.EROFS))

    def test_the_save_dialog_and_the_message_speak_chinese_under_a_chinese_locale(self):
        session, program = self.start(extra_env={"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"})
        dialog = self.open_save_dialog(session, program)
        self.assertEqual(session.xdotool("getwindowname", str(dialog)).strip(), "保存朋友圈图片")
        session.key("ctrl+a")
        session.type(os.path.join(session.dir, "no", "such", "folder", "post.png"))
        session.key("Return")
        _, title = self.message_box(session, program)
        self.assertEqual(title, "图片未保存")
        session.key("Return")
        wait_for(lambda: not program.other_windows(), "the message box to close")


if __name__ == "__main__":
    xs.main()

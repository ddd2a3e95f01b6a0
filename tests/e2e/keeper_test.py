#!/usr/bin/env python3
"""The exported picture stays pasteable after the tool ends: with no clipboard manager, with one that takes the
picture over through the X11 hand-over protocol, and with one that does not speak it."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import itertools
import os
import select
import shutil
import signal
import subprocess
import time

import xsession as xs
from xsession import CONTROL, WINDOW_H, WINDOW_W, wait_for

ICON_STRIP = (CONTROL["图标框"].x + 70, CONTROL["图标框"].y + 8)
POST_TEXT_POINT = (230, 280)

# Targets that name the owner rather than the picture.
PER_OWNER = {"TIMESTAMP", "MULTIPLE"}
# Careless and dishonest clipboard clients (tests/e2e/selection_client.cpp).
CLIENT = os.environ.get("SELECTION_CLIENT") and os.path.abspath(os.environ["SELECTION_CLIENT"])

# How each manager is started (xfce's need a D-Bus session for their settings), how a test knows it watches the
# clipboard, and whether it answers a request to save (xfce4-clipman 1.6 owns CLIPBOARD_MANAGER but never does:
# the keeper then goes on serving).
MANAGERS = {
    "xfce4-clipman": (["dbus-run-session", "--", "xfce4-clipman"],
                      lambda s: s.selection_owner("CLIPBOARD_MANAGER"), False),
    "xfsettingsd": (["dbus-run-session", "--", "xfsettingsd", "--no-daemon", "--disable-wm-check"],
                    lambda s: s.selection_owner("CLIPBOARD_MANAGER"), True),
    "parcellite": (["parcellite", "-n"], lambda s: "parcellite" in s.clients(), False),
    "copyq": (["copyq"], lambda s: copyq_watches(s), False),
}


def copyq_watches(session, tries=itertools.count(), offered=[]):
    """True once CopyQ's history holds a text copied for the purpose (it shows no X client name to wait for);
    each try copies a new one, as CopyQ may have started watching after the last. CopyQ may take the latest a
    moment after it is offered, so any of them shows it watching."""
    text = f"for copyq {next(tries)}"
    offered.append(text.encode())
    session.offer_text(text)
    read = subprocess.run(["copyq", "read", "0"], env=session.env, capture_output=True, timeout=xs.TIMEOUT)
    return read.returncode == 0 and read.stdout in offered


def program_of(args):
    return args[2] if args[0] == "dbus-run-session" else args[0]


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] == "Z"
    except OSError:
        return True


class Client:
    """A selection_client run, read line by line or byte by byte as it prints; it ends when its input closes."""

    def __init__(self, session, *args):
        if not CLIENT:
            raise AssertionError("SELECTION_CLIENT names the selection_client program")
        self.session = session
        self.proc = session.spawn("selection_client", [CLIENT, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""

    def _more(self, deadline, what):
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError(f"selection_client: no {what} in time; it said {self.buffer[:200]!r}")
        if select.select([self.proc.stdout], [], [], left)[0]:
            chunk = os.read(self.proc.stdout.fileno(), 1 << 20)
            if not chunk:
                raise AssertionError(f"selection_client ended before {what}: {self.session.log('selection_client')}")
            self.buffer += chunk

    def line(self, word, timeout=xs.TIMEOUT):
        """The first line it prints from here on that starts with word."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, _, self.buffer = self.buffer.partition(b"\n")
                if line.split()[:1] == [word.encode()]:
                    return line.decode()
            self._more(deadline, f"line starting {word!r}")

    def read(self, n, timeout=xs.TIMEOUT):
        deadline = time.monotonic() + timeout
        while len(self.buffer) < n:
            self._more(deadline, f"{n} bytes")
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def close(self):
        for pipe in (self.proc.stdin, self.proc.stdout):
            if not pipe.closed:
                pipe.close()

    def output(self, timeout=xs.TIMEOUT):
        """Everything it prints until it ends by itself."""
        out, _ = self.proc.communicate(timeout=timeout)
        if self.proc.returncode != 0:
            raise AssertionError(f"selection_client failed: {self.session.log('selection_client')}")
        return self.buffer + out


class KeptPicture(xs.SessionTest):
    def start(self, manager=None):
        session = self.session(window_manager=True)
        if manager:
            args, ready, _ = MANAGERS[manager]
            if not shutil.which(program_of(args)):
                self.fail(f"{manager} is not installed (scripts/install-deps.sh installs it)")
            proc = session.spawn(manager, args)

            def running():
                if proc.poll() is not None:
                    raise AssertionError(f"{manager} ended: {session.log(manager)}")
                return ready(session)

            wait_for(running, f"{manager} to watch the clipboard")
        return session, session.start_program()

    def export(self, session, program):
        """Double-clicks the icon strip and returns every target's bytes the tool then offers, and the targets."""
        program.double_click(*ICON_STRIP)
        return self.offered(session)

    def copy_3x(self, session, program):
        """Ctrl+Shift+C with the caret in the post text, as a user who just typed has it; the same as export."""
        plain = program.area(CONTROL["编辑框1"])
        program.click(*POST_TEXT_POINT)
        wait_for(lambda: program.area(CONTROL["编辑框1"]).differing(plain), "the caret in the post text")
        before = session.clipboard("image/bmp")
        session.key("ctrl+shift+c")
        wait_for(lambda: session.clipboard("image/bmp") not in (None, before), "the 3x picture on the clipboard")
        return self.offered(session)

    def offered(self, session):
        wait_for(lambda: "image/png" in session.clipboard_targets(), "the clipboard to offer image/png")
        targets = session.clipboard_targets()
        return {t: session.clipboard(t) for t in targets if t not in PER_OWNER}, targets

    def close(self, session, program, by_window_manager=False):
        """Esc (or the window manager's close), then the tool must be gone within a second; returns how long it took."""
        started = time.monotonic()
        if by_window_manager:
            session.x("wmctrl", "-i", "-c", hex(program.window))
        else:
            session.key("Escape")
        wait_for(lambda: program.proc.poll() is not None, "the tool to end after Esc", timeout=1.0, interval=0.005)
        took = time.monotonic() - started
        self.assertEqual(program.proc.returncode, 0)
        self.assertNotIn("clipboard keeper", program.output())
        return took

    def end_by_signal(self, program, signum):
        """A signal to the tool, as `kill` or a closed terminal sends it; the tool must be gone within a second."""
        os.kill(program.pid, signum)
        wait_for(lambda: program.proc.poll() is not None, f"the tool to end after {signum.name}", timeout=1.0,
                 interval=0.005)
        self.assertNotIn("clipboard keeper", program.output())
        return program.proc.returncode

    def assert_keeper_holds_no_folder(self, session):
        # A keeper may serve for hours; in the tool's working folder it would keep that file system from unmounting.
        for pid in session.keepers():
            self.assertEqual(os.readlink(f"/proc/{pid}/cwd"), "/")

    def assert_offers(self, session, offered, targets, what, size=(WINDOW_W, WINDOW_H)):
        """The picture reads as before: every target exactly while our keeper serves it; a manager that took it
        over keeps the formats it chose, which must include PNG and BMP with the same bytes."""
        kept_by_us = bool(session.keepers())
        self.assertLessEqual(len(session.keepers()), 1)
        if kept_by_us:
            self.assertEqual(session.clipboard_targets(), targets, what)
        for target, data in offered.items():
            if not kept_by_us and target not in ("image/png", "image/bmp"):
                continue
            now = session.clipboard(target)
            self.assertIsNotNone(now, f"{what}: {target}")
            self.assertTrue(now == data, f"{what}: {target} differs ({len(now)} bytes, {len(data)} before)")
        for target in ("image/png", "image/bmp"):
            path = os.path.join(session.dir, f"kept.{target[6:]}")
            with open(path, "wb") as out:
                out.write(session.clipboard(target))
            image = xs.Image.from_file(path)
            self.assertEqual((image.width, image.height), size, target)

    def keeps_the_picture(self, manager, picture="export"):
        session, program = self.start(manager)
        offered, targets = (self.copy_3x if picture == "3x" else self.export)(session, program)
        size = (3 * WINDOW_W, 3 * WINDOW_H) if picture == "3x" else (WINDOW_W, WINDOW_H)
        took = self.close(session, program)
        sys.stderr.write(f"[{manager or 'no manager'}: the tool ended {took * 1000:.0f} ms after Esc] ")
        if manager and MANAGERS[manager][2]:
            wait_for(lambda: not session.keepers(), f"the keeper to end once {manager} saved the picture")
        else:
            self.assertEqual(len(session.keepers()), 1, "the keeper serving the picture")
        self.assert_keeper_holds_no_folder(session)
        self.assert_offers(session, offered, targets, f"after the tool ended ({manager or 'no manager'})", size)
        copied = time.monotonic()
        session.offer_text("copied by another program")
        # Promptly, whatever manager it was waiting on: the bound is part of the behaviour.
        wait_for(lambda: not session.keepers(), "the keeper to end once another program copied", timeout=2.0)
        sys.stderr.write(f"[keeper gone {(time.monotonic() - copied) * 1000:.0f} ms after the copy] ")
        self.assertEqual(session.clipboard(), b"copied by another program")

    def test_no_manager(self):
        self.keeps_the_picture(None)

    def test_xfce4_clipman_which_owns_the_manager_selection_but_never_answers(self):
        self.keeps_the_picture("xfce4-clipman")

    def test_xfsettingsd_which_saves_the_picture_through_the_hand_over_protocol(self):
        self.keeps_the_picture("xfsettingsd")

    def test_parcellite_which_does_not_speak_it(self):
        self.keeps_the_picture("parcellite")

    def test_the_3x_picture_of_ctrl_shift_c_is_kept_in_pieces_as_well(self):
        self.keeps_the_picture(None, "3x")

    def test_the_3x_picture_goes_to_xfsettingsd_in_pieces(self):
        self.keeps_the_picture("xfsettingsd", "3x")

    def test_closing_through_the_window_manager_keeps_the_picture_as_esc_does(self):
        session, program = self.start()
        offered, targets = self.export(session, program)
        self.close(session, program, by_window_manager=True)
        self.assert_offers(session, offered, targets, "after the window manager closed the tool")
        session.offer_text("copied by another program")
        wait_for(lambda: not session.keepers(), "the keeper to end once another program copied", timeout=2.0)

    def test_a_termination_signal_is_a_close_and_keeps_the_picture(self):
        for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=signum.name):
                session, program = self.start()
                offered, targets = self.export(session, program)
                self.assertEqual(self.end_by_signal(program, signum), 0, "the exit status of a close")
                self.assertEqual(len(session.keepers()), 1, "the keeper serving the picture")
                self.assert_keeper_holds_no_folder(session)
                self.assert_offers(session, offered, targets, f"after {signum.name}")
                session.offer_text("copied by another program")
                wait_for(lambda: not session.keepers(), "the keeper to end once another program copied", timeout=2.0)

    def test_a_second_signal_while_quitting_ends_the_tool_at_once(self):
        session, program = self.start()
        self.export(session, program)
        os.kill(program.pid, signal.SIGTERM)
        # The first is a close; the second, wherever the close has got to, must not make it wait.
        status = self.end_by_signal(program, signal.SIGTERM)
        self.assertIn(status, (0, -signal.SIGTERM))
        session.offer_text("copied by another program")
        wait_for(lambda: not session.keepers(), "any keeper to end once another program copied", timeout=2.0)

    def test_a_termination_signal_while_the_save_dialog_is_open_closes_both_and_keeps_the_picture(self):
        session, program = self.start()
        offered, targets = self.export(session, program)
        session.key("ctrl+s")
        wait_for(program.other_windows, "the save dialog after Ctrl+S")
        self.assertEqual(self.end_by_signal(program, signal.SIGTERM), 0, "the exit status of a close")
        self.assert_offers(session, offered, targets, "after SIGTERM with the dialog open")
        session.offer_text("copied by another program")
        wait_for(lambda: not session.keepers(), "the keeper to end once another program copied", timeout=2.0)

    def test_a_hang_up_ignored_at_start_stays_ignored(self):
        session = self.session(window_manager=True)
        # As nohup starts it: the user asked for the tool to outlive its terminal.
        wrapper = os.path.join(session.dir, "nohup-varo-post")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\ntrap '' HUP\nexec {xs.PROGRAM}\n")
        os.chmod(wrapper, 0o755)
        program = session.start_program(wrapper)
        os.kill(program.pid, signal.SIGHUP)
        # Still serving its window after the hang-up: an export works, then Esc is the close.
        offered, targets = self.export(session, program)
        self.assertIsNone(program.proc.poll())
        self.close(session, program)
        self.assert_offers(session, offered, targets, "after the hang-up and Esc")
        session.offer_text("copied by another program")
        wait_for(lambda: not session.keepers(), "the keeper to end once another program copied", timeout=2.0)

    def test_copyq_which_does_not_speak_it_either(self):
        self.keeps_the_picture("copyq")

    def test_the_keeper_ends_with_the_x_session(self):
        session, program = self.start()
        self.export(session, program)
        self.close(session, program)
        pid = wait_for(session.keepers, "the keeper")[0]
        xs.stop(session.xvfb)
        wait_for(lambda: not os.path.exists(f"/proc/{pid}") or _zombie(pid), "the keeper to end with the X server")

    def test_a_later_export_replaces_the_kept_picture_and_ends_its_keeper(self):
        session, first = self.start()
        self.export(session, first)
        self.close(session, first)
        kept = wait_for(session.keepers, "the first picture's keeper")
        second = session.start_program()
        first_look = session.clipboard("image/bmp")
        # Something visibly different, so the second picture cannot pass for the first.
        second.click(230, 280)
        session.key("ctrl+a")
        session.type("second")
        offered, targets = self.export(session, second)
        self.assertNotEqual(offered["image/bmp"], first_look)
        wait_for(lambda: kept[0] not in session.keepers(), "the first keeper to end")
        self.close(session, second)
        self.assert_offers(session, offered, targets, "after the second tool ended")
        self.assertEqual(len(session.keepers()), 1)
        session.offer_text("done")
        wait_for(lambda: not session.keepers(), "the second keeper to end")

    def test_every_format_reads_the_same_bytes_each_time(self):
        session, program = self.start()
        offered, targets = self.export(session, program)
        again, _ = self.offered(session)
        for target, data in offered.items():
            self.assertTrue(again[target] == data, f"{target} differs between two reads from the tool")
        self.close(session, program)
        self.assert_offers(session, offered, targets, "from the keeper")
        self.assert_offers(session, offered, targets, "from the keeper, read again")
        session.offer_text("copied by another program")
        wait_for(lambda: not session.keepers(), "the keeper to end once another program copied", timeout=2.0)

    def client(self, session, *args):
        client = Client(session, *args)
        self.addCleanup(client.close)
        return client

    def kept_export(self):
        """The tool's export, kept by the keeper after the tool ended; returns the session and what was offered."""
        session, program = self.start()
        offered, targets = self.export(session, program)
        self.close(session, program)
        self.assertEqual(len(session.keepers()), 1, "the keeper serving the picture")
        return session, offered, targets

    def end_by_copy(self, session, timeout=2.0):
        session.offer_text("copied by another program")
        wait_for(lambda: not session.keepers(), "the keeper to end once another program copied", timeout=timeout)

    def test_a_paste_in_pieces_that_stops_taking_them_is_given_up_after_seconds(self):
        session, offered, targets = self.kept_export()
        client = self.client(session, "abandon", "image/bmp", "GDK_SELECTION")
        client.line("incr")
        dropped = int(client.line("dropped", timeout=15).split()[1])
        sys.stderr.write(f"[given up {dropped} ms after it stalled] ")
        # Not at once: a reader may pause, as the next test's does.
        self.assertGreaterEqual(dropped, 2000)
        self.assert_offers(session, offered, targets, "after a paste was abandoned")
        self.end_by_copy(session)

    def test_a_reader_that_pauses_between_pieces_gets_the_whole_picture(self):
        session, offered, _ = self.kept_export()
        client = self.client(session, "slow", "image/bmp", "GDK_SELECTION", "1500")
        self.assertTrue(client.output() == offered["image/bmp"], "the paste differs from the picture")
        self.end_by_copy(session)

    def test_an_abandoned_paste_does_not_keep_the_keeper_after_another_program_copied(self):
        # The abandoning window changes a property now and then, as toolkits' windows do.
        session, _, _ = self.kept_export()
        client = self.client(session, "abandon", "image/bmp", "GDK_SELECTION", "touch")
        client.line("incr")
        self.end_by_copy(session)

    def test_a_window_destroyed_mid_paste_does_not_keep_the_keeper(self):
        session, _, _ = self.kept_export()
        client = self.client(session, "destroy", "image/bmp", "GDK_SELECTION")
        client.line("destroyed")
        # Well within the second a reader that took a piece just now would get to take the next.
        self.end_by_copy(session, timeout=0.5)

    def test_a_later_paste_into_an_abandoned_property_gets_its_own_bytes(self):
        # GTK pastes everything into GDK_SELECTION: a paste it gave up must not write into the next one.
        session, _, _ = self.kept_export()
        text = b"".join(b"line %07d of the primary selection\n" % i for i in range(150_000))
        primary = session.spawn("xclip", ["xclip", "-quiet", "-selection", "primary", "-i"], stdin=subprocess.PIPE)
        primary.stdin.write(text)
        primary.stdin.close()
        wait_for(lambda: session.selection_owner("PRIMARY"), "xclip to own PRIMARY")
        client = self.client(session, "reuse", "image/bmp", "GDK_SELECTION")
        pasted = client.read(len(text))
        self.assertTrue(pasted == text, f"the paste of PRIMARY differs ({len(pasted)} bytes)")
        self.end_by_copy(session)

    def test_a_multiple_request_of_any_length_has_each_pair_answered_or_refused(self):
        session, _, _ = self.kept_export()
        for pairs in (3, 2049, 6000):
            with self.subTest(pairs=pairs):
                said = self.client(session, "multiple", str(pairs)).output().decode().split()
                refused = pairs // 3
                self.assertEqual(said, ["answered", str(pairs - refused), "refused", str(refused), "wrong", "0"])
        self.end_by_copy(session)

    def test_a_manager_that_says_it_saved_without_reading_the_picture_leaves_it_kept(self):
        # As the X window managers of weston and sway do.
        session = self.session(window_manager=True)
        liar = self.client(session, "liar")
        liar.line("owning")
        program = session.start_program()
        offered, targets = self.export(session, program)
        self.close(session, program)
        liar.line("saved")
        self.assert_offers(session, offered, targets, "after the manager's false answer")
        self.assertEqual(len(session.keepers()), 1, "the keeper serving the picture")
        self.end_by_copy(session)

    def test_a_pipeline_reading_the_tools_output_ends_with_the_tool(self):
        session = self.session(window_manager=True)
        wrapper = os.path.join(session.dir, "piped-varo-post")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\n'{xs.PROGRAM}' 2>&1 | cat > '{session.dir}/piped.log'\n")
        os.chmod(wrapper, 0o755)
        program = session.start_program(wrapper)
        offered, targets = self.export(session, program)
        session.key("Escape")
        wait_for(lambda: program.proc.poll() is not None, "the pipeline to end after Esc", timeout=2.0, interval=0.01)
        self.assertEqual(program.proc.returncode, 0)
        self.assert_offers(session, offered, targets, "after the pipeline ended")
        self.assertEqual(len(session.keepers()), 1, "the keeper serving the picture")
        self.end_by_copy(session)

    def test_nothing_is_kept_when_another_program_copied_after_the_export(self):
        session, program = self.start()
        self.export(session, program)
        holder = session.offer_text("copied after the export")
        self.close(session, program)
        self.assertEqual(session.keepers(), [])
        self.assertIsNone(holder.poll(), "xclip lost the clipboard")
        self.assertEqual(session.clipboard(), b"copied after the export")


if __name__ == "__main__":
    xs.main()

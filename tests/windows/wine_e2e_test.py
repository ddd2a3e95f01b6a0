#!/usr/bin/env python3
"""varo-post.exe under Wine in a private Xvfb, driven with real X input: Wine's windows are X windows, so the
Linux tests' session helpers drive it and X11 clients read what it puts on the clipboard."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import getpass
import os
import shlex
import shutil
import json
import struct
import subprocess
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xsession as xs  # noqa: E402
from xsession import CONTROL, COVER_OPEN_PART, WINDOW_H, WINDOW_W, plain_picture, wait_for  # noqa: E402
from package_test import registry_values  # noqa: E402

# Wine names the X window's class after the executable.
xs.WM_CLASS = "varo-post.exe"
WINE_RUN = None
PREFIX = None
# Windows' scaling is the prefix's (LogPixels): the tests that change it have a prefix of their own.
SCALED_PREFIX = None
INSTALLER = None
ICON_STRIP = (300, 12)
NICKNAME_BOX = (150, 247)
BMP_BYTES = 54 + WINDOW_W * 3 * WINDOW_H  # 24 bits a pixel, rows a multiple of four bytes already
PROGID = "varo-post.post"
# Another program's file type, which the extension names before the tool is installed or after.
OTHER = "Other.Document"
# The state of the user's .varopost before the install, who takes the extension while the tool is installed, and
# what the extension names once the tool is gone.
ASSOCIATIONS = (
    ("a fresh machine", None, None, None),
    ("another program had it before", OTHER, None, OTHER),
    ("another program took it since", None, OTHER, OTHER),
    # An install over an earlier one: the tool's own type is no other program's to give back.
    ("installed again over itself", PROGID, None, None),
)


def windows_path(path, separator="/"):
    """The Unix path as a Windows program sees it through Wine's Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", separator)


def bmp_pixels(data):
    """The RGB rows, top first, of a 24-bit bottom-up BMP with a 40-byte header, checking the header on the way."""
    if data[:2] != b"BM":
        raise AssertionError("not a BMP")
    size, _, offset, header, width, height, planes, bits, compression = struct.unpack_from("<IIIIiiHHI", data, 2)
    if (size, offset, header, planes, bits, compression) != (len(data), 54, 40, 1, 24, 0):
        raise AssertionError(f"unexpected BMP header {size, offset, header, planes, bits, compression}")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        row = data[offset + y * stride: offset + y * stride + width * 3]
        rows.append(bytes(b for i in range(0, len(row), 3) for b in (row[i + 2], row[i + 1], row[i])))
    if height > 0:
        rows.reverse()
    return xs.Image(width, abs(height), b"".join(rows))


def write_launcher(folder, *command, until_wine_ends=False):
    """A Unix program that runs the Windows command under Wine, for the sessions to start as they start varo-post.
    until_wine_ends: for a command that returns once it has started the program, the launcher then lasts until
    the prefix's Wine server, which ends soon after its last program, has ended."""
    launcher = os.path.join(folder, "varo-post")
    words = " ".join(shlex.quote(word) for word in (WINE_RUN,) + command)
    # VARO_TEST_CPUS: the CPUs the program (and the Wine server it starts) may run on.
    run = f'${{VARO_TEST_CPUS:+taskset -c "$VARO_TEST_CPUS"}} {words} "$@"'
    with open(launcher, "w") as out:
        if until_wine_ends:
            out.write(f'#!/bin/sh\n{run} && WINEPREFIX="$VARO_WINEPREFIX" exec /usr/lib/wine/wineserver -w\n')
        else:
            out.write(f"#!/bin/sh\nexec {run}\n")
    os.chmod(launcher, 0o755)
    return launcher


class LinuxProgram(xs.Program):
    """The Linux build of the tool in the same X session, found by its own window class."""

    def _find_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"varo-post ended with {self.proc.returncode}: {self.output()}")
        found = [w for w in self.session.visible_windows("--class", "^varo-post$")
                 if self.session.xdotool("getwindowname", w).rstrip("\n") == xs.TITLE]
        return found[0] if len(found) == 1 else None

    def other_windows(self):
        return [w for w in self.session.visible_windows("--class", "^varo-post$") if w != self.window]


def post_contents(path):
    """A post file's post.json, read as JSON, and its other entries' bytes, by name."""
    with zipfile.ZipFile(path) as archive:
        entries = {name: archive.read(name) for name in archive.namelist()}
    return json.loads(entries.pop("post.json")), entries


def shell_link(data):
    """The working folder and the icon of a Windows shortcut (.lnk) whose strings are in UTF-16."""
    (flags,) = struct.unpack_from("<I", data, 0x14)
    (icon_index,) = struct.unpack_from("<i", data, 0x38)
    if not flags & 0x80:
        raise AssertionError("the shortcut's strings are not Unicode")
    at = 0x4C
    if flags & 0x1:  # the target as a list of shell items
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:  # the target's volume and path, in the system's code page
        at += struct.unpack_from("<I", data, at)[0]
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative path"), (0x10, "working folder"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            (length,) = struct.unpack_from("<H", data, at)
            strings[name] = data[at + 2: at + 2 + 2 * length].decode("utf-16-le").rstrip("\0")
            at += 2 + 2 * length
    return dict(strings, **{"icon index": icon_index})


class Wine(xs.SessionTest):
    def start(self, extra_env=None):
        session = self.wine_session()
        return session, session.start_program(extra_env=extra_env)

    def wine_session(self, prefix=None, width=1280, height=1024):
        prefix = prefix or PREFIX
        session = self.session(width, height, window_manager=True)
        # Wine's own processes follow the first program's display: each session gets a wineserver of its own.
        session.env["VARO_WINEPREFIX"] = prefix
        self.addCleanup(end_wineserver, session)
        self.addCleanup(session.x, "xdotool", "keyup", "Escape", check=False)
        # The Windows desktop folder is the session's, as Wine links it to the user's own.
        desktop = os.path.join(prefix, "drive_c", "users", getpass.getuser(), "Desktop")
        if os.path.islink(desktop):
            os.remove(desktop)
        else:
            shutil.rmtree(desktop, ignore_errors=True)
        os.symlink(session.desktop, desktop)
        return session

    def test_the_window_shows_at_its_size_above_the_others(self):
        session, program = self.start()
        geometry = program.geometry()
        self.assertEqual((geometry.w, geometry.h), (WINDOW_W, WINDOW_H))
        self.assertIn("_NET_WM_STATE_ABOVE", session.prop(program.window, "_NET_WM_STATE"))

    def save_post(self, session, program, path, windows):
        """Ctrl+Shift+S, the path typed (as a Windows path under Wine), then Enter; waits for the file."""
        program.click(*NICKNAME_BOX)
        session.key("ctrl+shift+s")
        dialog = wait_for(program.other_windows, "the post's save dialog")[0]
        wait_for(lambda: session.focus() == dialog, "the post's save dialog to have the keyboard")
        session.key("ctrl+a")
        session.type(windows_path(path) if windows else path)
        session.key("Return")
        wait_for(lambda: os.path.exists(path) and not program.other_windows(), "the post file")

    def export(self, session, program):
        """The double-click export's pixels, from the clipboard."""
        session.offer_text("before the export")
        program.double_click(*ICON_STRIP)
        wait_for(lambda: "image/bmp" in session.clipboard_targets(), "the clipboard to offer image/bmp")
        return bmp_pixels(session.clipboard("image/bmp"))

    def close(self, session, program):
        program.click(*NICKNAME_BOX)
        session.key("Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())
        session.xdotool("keyup", "Escape")

    def test_a_post_saved_under_wine_opens_the_same_on_linux_and_back(self):
        linux = os.environ.get("VARO_LINUX_PROGRAM")
        if not linux or not os.access(linux, os.X_OK):
            self.skipTest("VARO_LINUX_PROGRAM names no Linux build of the tool (scripts/test-windows.sh sets it)")
        session = self.wine_session()
        clock = xs.frozen_clock()
        logs = {"QT_LOGGING_RULES": "varo.app.post.debug=true"}
        program = session.start_program(extra_env=dict(clock, **logs))
        cover = plain_picture(session.dir, "cover.png", "#3366CC", size="90x40")
        program.double_click(100, 100)
        dialog = wait_for(program.other_windows, "the file dialog")[0]
        wait_for(lambda: session.focus() == dialog, "the file dialog to have the keyboard")
        session.type(windows_path(cover))
        session.key("Return")
        wait_for(lambda: not program.other_windows(), "the file dialog to close")
        program.click(*NICKNAME_BOX)
        session.key("End")
        session.type(" Wine trip")
        saved_on_wine = os.path.join(session.dir, "wine post.varopost")
        self.save_post(session, program, saved_on_wine, windows=True)
        shown_on_wine = self.export(session, program)
        self.close(session, program)
        end_wineserver(session)

        # On Linux it opens, and saved again there it is the same post, text for text and byte for byte.
        program = LinuxProgram(session, linux, dict(clock, **logs), [saved_on_wine])
        wait_for(lambda: "opened post file" in program.output(), "the Linux tool to open the post")
        saved_on_linux = os.path.join(session.dir, "linux.varopost")
        self.save_post(session, program, saved_on_linux, windows=False)
        self.close(session, program)
        wine_post, wine_files = post_contents(saved_on_wine)
        linux_post, linux_files = post_contents(saved_on_linux)
        self.assertEqual(linux_post, wine_post)
        self.assertEqual(linux_files, wine_files)
        self.assertIn("Wine trip", json.dumps(linux_post))

        # Back under Wine, the post saved on Linux shows as the one saved there did.
        program = session.start_program(extra_env=dict(clock, **logs), args=[windows_path(saved_on_linux, "\\")])
        # Opened just after the window first shows: the export is asked for until the post is there.
        wait_for(lambda: not shown_on_wine.differing(self.export(session, program)),
                 "the post saved on Linux to show under Wine as it did", interval=1)
        self.close(session, program)
        end_wineserver(session)

    def test_typing_into_the_nickname_reaches_the_cover(self):
        session, program = self.start()
        label = program.area(CONTROL["透明标签5"])
        program.click(*NICKNAME_BOX)
        session.key("End")
        session.type("Qz")
        wait_for(lambda: program.area(CONTROL["透明标签5"]).differing(label), "the typed nickname on the cover")

    def test_a_picture_chosen_in_the_dialog_replaces_the_cover(self):
        session, program = self.start()
        red = plain_picture(session.dir, "red.jpg", "red")
        program.double_click(100, 100)
        dialog = wait_for(program.other_windows, "the file dialog")[0]
        wait_for(lambda: session.focus() == dialog, "the file dialog to have the keyboard")
        session.type(windows_path(red))
        session.key("Return")
        wait_for(lambda: not program.other_windows(), "the file dialog to close")
        self.assert_shows(program, COVER_OPEN_PART, (255, 0, 0), "the cover")

    def test_the_file_dialog_opens_and_cancels_under_a_chinese_locale(self):
        session, program = self.start(extra_env={"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"})
        program.double_click(100, 100)
        dialog = wait_for(program.other_windows, "the file dialog")[0]
        wait_for(lambda: session.focus() == dialog, "the file dialog to have the keyboard")
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the file dialog to close")
        self.assertIsNone(program.proc.poll(), program.output())

    def test_the_double_click_export_reaches_x11_clients_as_the_window_shows(self):
        session, program = self.start()
        holder = session.offer_text("text put there before the export")
        before = session.window_shot(program.window)
        program.double_click(*ICON_STRIP)
        wait_for(lambda: "image/bmp" in session.clipboard_targets(), "the clipboard to offer image/bmp")
        wait_for(lambda: holder.poll() is not None, "xclip to lose the clipboard")
        data = session.clipboard("image/bmp")
        self.assertEqual(len(data), BMP_BYTES)
        exported = bmp_pixels(data)
        after = session.window_shot(program.window)
        self.assert_unchanged(min(exported.differing(before), exported.differing(after), key=len), "the export")

    def save_on_the_desktop(self, session, program, scale=1):
        """Ctrl+S, the dialog's proposal taken; the path of the file saved, once the dialog has closed."""
        desktop = session.desktop
        before = set(os.listdir(desktop))
        program.click(int(230 * scale), int(280 * scale))
        session.key("ctrl+s")
        dialog = wait_for(program.other_windows, "the save dialog")[0]
        wait_for(lambda: session.focus() == dialog, "the save dialog to have the keyboard")
        session.key("Return")
        # Written beside under a passing name, then renamed: the finished file is the one named .png.
        saved = wait_for(lambda: {n for n in set(os.listdir(desktop)) - before if n.endswith(".png")},
                         "the picture on the desktop")
        (name,) = saved
        wait_for(lambda: not program.other_windows(), "the save dialog to close")
        return os.path.join(desktop, name)

    def test_ctrl_s_saves_the_phone_sized_picture_on_the_desktop(self):
        session, program = self.start()
        path = self.save_on_the_desktop(session, program)
        self.assertRegex(os.path.basename(path), r"^朋友圈_\d{8}_\d{4}\.png$")
        with open(path, "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", header[16:24]), (1176, 2124))

    def test_escape_closes_with_status_0(self):
        session, program = self.start()
        program.click(*NICKNAME_BOX)
        session.key("Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())

    def escape_after_a_save_closes_on(self, cpus):
        """The program's worker threads (the PNG's strips, the faces read ahead) are all done with at the exit, on
        as few CPUs as the pools of threads are sized by."""
        allowed = sorted(os.sched_getaffinity(0))
        if len(allowed) < cpus:
            self.skipTest(f"only {len(allowed)} CPUs to run on")
        session, program = self.start(extra_env={"VARO_TEST_CPUS": ",".join(map(str, allowed[:cpus]))})
        self.save_on_the_desktop(session, program)
        program.click(*NICKNAME_BOX)
        session.key("Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())

    def test_escape_after_a_save_closes_on_one_cpu(self):
        self.escape_after_a_save_closes_on(1)

    def test_escape_after_a_save_closes_on_two_cpus(self):
        self.escape_after_a_save_closes_on(2)

    def outputs_at(self, log_pixels):
        """Windows' scaling at log_pixels (96 is 100 %) on a 1920 x 1080 screen whose bottom 40 pixels a taskbar
        keeps: the window's place and size on the screen, the double-click export's BMP and Ctrl+S's PNG."""
        session = self.wine_session(SCALED_PREFIX, 1920, 1080)
        session.reserve(bottom=40)
        subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(log_pixels), "/f"], env=session.env, check=True, capture_output=True,
                       timeout=xs.TIMEOUT * 3)
        scale = log_pixels / 96
        program = xs.ScaledProgram(session, scale, extra_env=xs.frozen_clock())
        geometry = program.geometry()
        program.double_click(int(ICON_STRIP[0] * scale), int(ICON_STRIP[1] * scale))
        wait_for(lambda: "image/bmp" in session.clipboard_targets(), "the clipboard to offer image/bmp")
        exported = session.clipboard("image/bmp")
        with open(self.save_on_the_desktop(session, program, scale), "rb") as f:
            saved = f.read()
        program.click(int(NICKNAME_BOX[0] * scale), int(NICKNAME_BOX[1] * scale))
        session.key("Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())
        # The next session's programs start a server of their own, on that session's display.
        end_wineserver(session)
        return geometry, exported, saved

    def test_at_150_and_200_percent_the_window_starts_on_screen_and_its_pictures_are_those_of_100_percent(self):
        _, exported, saved = self.outputs_at(96)
        self.assertEqual(len(exported), BMP_BYTES)
        # The window's size on the screen, then its place: centred left and right, its top at the screen's top as
        # it is taller than the work area (1062 and 1416 pixels against 1040).
        for log_pixels, expected in ((144, xs.Rect(666, 0, 588, 1062)), (192, xs.Rect(568, 0, 784, 1416))):
            with self.subTest(log_pixels=log_pixels):
                geometry, scaled_export, scaled_save = self.outputs_at(log_pixels)
                self.assertEqual(geometry, expected)
                self.assertTrue(scaled_export == exported, "the export differs from the one at 96")
                self.assertTrue(scaled_save == saved, "the saved picture differs from the one at 96")

    def test_the_installer_puts_the_program_and_its_start_menu_entry_in_place_and_takes_them_away(self):
        session = self.wine_session()
        # A folder with a Chinese name, as a Chinese user's own folder has. Under a Chinese locale, as our users
        # have it: Wine writes and follows a shortcut's path in the system's code page, which elsewhere lacks the
        # characters (Windows itself keeps the path in Unicode too).
        session.env.update(LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
        folder = os.path.join(session.dir, "程序")
        wine = [WINE_RUN]
        # The installer takes /D= unquoted, with backslashes; Wine would quote an argument with a space.
        subprocess.run(wine + [INSTALLER, "/S", "/D=" + windows_path(folder, "\\")], env=session.env, check=True,
                       timeout=xs.TIMEOUT * 3)
        for name in ("varo-post.exe", "Qt6Core.dll", "libstdc++-6.dll", "platforms/qwindows.dll", "qt.conf",
                     "fonts/wqy-microhei.ttc", "translations/qtbase_zh_CN.qm", "LICENSE.txt", "uninstall.exe"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
        programs = os.path.join(PREFIX, "drive_c", "users", getpass.getuser(), "AppData", "Roaming", "Microsoft",
                                "Windows", "Start Menu", "Programs")
        entry = os.path.join(programs, xs.TITLE + ".lnk")
        with open(entry, "rb") as f:
            link = shell_link(f.read())
        exe = windows_path(os.path.join(folder, "varo-post.exe"), "\\")
        self.assertEqual((link["icon"], link["icon index"]), (exe, 0), "the entry's icon is the program's own")
        self.assertEqual(link["working folder"], windows_path(folder, "\\"))

        # Through the Start-menu entry, as a user starts it.
        program = session.start_program(program=write_launcher(session.dir, "start", "/unix", entry,
                                                               until_wine_ends=True))
        geometry = program.geometry()
        self.assertEqual((geometry.w, geometry.h), (WINDOW_W, WINDOW_H))
        program.click(*NICKNAME_BOX)
        session.key("Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())

        mine = os.path.join(folder, "我的.txt")
        open(mine, "w").close()
        subprocess.run(wine + [os.path.join(folder, "uninstall.exe"), "/S"], env=session.env, check=True,
                       timeout=xs.TIMEOUT * 3)
        # The uninstaller runs on from a copy of itself, as the folder's own copy cannot remove itself.
        wait_for(lambda: os.listdir(folder) == ["我的.txt"], "the installed files to be taken away", xs.TIMEOUT * 3)
        wait_for(lambda: not os.path.exists(entry), "the Start-menu entry to be taken away")


    def reg(self, session, *args):
        subprocess.run([WINE_RUN, "reg", *args], env=session.env, check=True, capture_output=True,
                       timeout=xs.TIMEOUT * 3)

    def user_registry(self, session):
        # The server writes the registry out when it ends, a few seconds after its last program.
        subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=dict(session.env, WINEPREFIX=PREFIX), check=True,
                       timeout=60)
        with open(os.path.join(PREFIX, "user.reg"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def claim(self, session, progid):
        """What another program's installer writes for the extension."""
        self.reg(session, "add", rf"HKCU\Software\Classes\{progid}\shell\open\command", "/ve", "/d",
                 r'"C:\windows\notepad.exe" "%1"', "/f")
        self.reg(session, "add", r"HKCU\Software\Classes\.varopost", "/ve", "/d", progid, "/f")

    def test_the_installer_associates_post_files_with_the_tool_and_the_uninstaller_takes_back_only_its_own(self):
        for case, before, since, left in ASSOCIATIONS:
            with self.subTest(case):
                session = self.wine_session()
                session.env.update(LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
                for key in (".varopost", PROGID, OTHER):
                    subprocess.run([WINE_RUN, "reg", "delete", rf"HKCU\Software\Classes\{key}", "/f"],
                                   env=session.env, capture_output=True, timeout=xs.TIMEOUT * 3)
                folder = os.path.join(session.dir, "程序")
                install = [WINE_RUN, INSTALLER, "/S", "/D=" + windows_path(folder, "\\")]
                if before == PROGID:
                    subprocess.run(install, env=session.env, check=True, timeout=xs.TIMEOUT * 3)
                elif before:
                    self.claim(session, before)
                subprocess.run(install, env=session.env, check=True, timeout=xs.TIMEOUT * 3)
                exe = windows_path(os.path.join(folder, "varo-post.exe"), "\\")

                registry = self.user_registry(session)
                self.assertEqual(registry_values(registry, classes_key(".varopost")).get("@"), PROGID)
                self.assertIn(f'"{PROGID}"=hex(0):', registry)
                self.assertEqual(registry_values(registry, classes_key(PROGID)).get("@"), "Varo摄影朋友圈帖子")
                self.assertEqual(registry_values(registry, classes_key(PROGID, "DefaultIcon")).get("@"), exe + ",0")
                command = registry_values(registry, classes_key(PROGID, "shell", "open", "command")).get("@")
                self.assertEqual(command, f'"{exe}" "%1"')

                if case == ASSOCIATIONS[0][0]:
                    # Wine reads file types from the machine's classes only, so the registered command is run as
                    # Windows runs it: the program named first, the file in place of %1.
                    post = windows_path(post_file(os.path.join(session.dir, "客户 帖子.varopost")), "\\")
                    # Wine hands a Windows program the QT_ variables only when given them with a WINE prefix.
                    logging = {"WINEQT_FORCE_STDERR_LOGGING": "1", "WINEQT_LOGGING_RULES": "varo.app.post.debug=true"}
                    program = session.start_program(program=write_launcher(session.dir, exe, post), extra_env=logging)
                    self.assertEqual(windows_arguments(session, exe), [post])
                    wait_for(lambda: f"opened post file {post}\r\n" in chinese_output(session),
                             "the program to open the post file")
                    program.click(*NICKNAME_BOX)
                    session.key("Escape")
                    self.assertEqual(program.wait_exit(), 0, program.output())
                if since:
                    self.claim(session, since)

                subprocess.run([WINE_RUN, os.path.join(folder, "uninstall.exe"), "/S"], env=session.env,
                               check=True, timeout=xs.TIMEOUT * 3)
                wait_for(lambda: not os.path.exists(os.path.join(folder, "varo-post.exe")),
                         "the installed files to be taken away", xs.TIMEOUT * 3)
                registry = self.user_registry(session)
                self.assertNotIn(classes_key(PROGID), registry)
                self.assertNotIn(f'"{PROGID}"=', registry)
                # No other program listed itself there, so the list goes with the tool's entry.
                self.assertNotIn(classes_key(".varopost", "OpenWithProgids"), registry)
                if left:
                    self.assertEqual(registry_values(registry, classes_key(".varopost")).get("@"), left)
                    self.assertIn(classes_key(left, "shell", "open", "command"), registry)
                else:
                    self.assertNotIn(classes_key(".varopost"), registry)
                end_wineserver(session)


def classes_key(*names):
    """A key of the user's file types as the prefix's user.reg heads it."""
    return "[" + "\\\\".join(("Software", "Classes") + names) + "]"


def post_file(path):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("post.json", '{"version": 1}')
    return path


def chinese_output(session):
    """What the program wrote, which Qt writes to a file in the system's code page: GBK under a Chinese locale."""
    with open(session.logs["varo-post"], "rb") as f:
        return f.read().decode("gbk", errors="replace")


def windows_arguments(session, executable):
    """The command line, as Wine splits it, of the session's one Windows process whose program is executable."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                words = [w.decode(errors="replace") for w in f.read().split(b"\0") if w]
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if words and words[0].lower() == executable.lower() and f"DISPLAY={session.display}".encode() in env:
            found.append(words[1:])
    if len(found) != 1:
        raise AssertionError(f"{len(found)} processes of {executable} on the display")
    return found[0]


def end_wineserver(session):
    prefix = session.env["VARO_WINEPREFIX"]
    subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(session.env, WINEPREFIX=prefix), check=False)


def main():
    global WINE_RUN, PREFIX, SCALED_PREFIX, INSTALLER
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} <wine-run.sh> <varo-post.exe> [unittest options]")
    WINE_RUN, exe = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    PREFIX = os.environ.get("VARO_WINEPREFIX") or os.path.join(os.path.dirname(WINE_RUN), "wine-prefix-e2e")
    SCALED_PREFIX = PREFIX + "-scaled"
    INSTALLER = os.environ.get("VARO_WINDOWS_INSTALLER") or ""
    launcher_dir = tempfile.mkdtemp(prefix="varo-wine-")
    xs.PROGRAM = write_launcher(launcher_dir, exe)
    # Made once before the sessions, which then only point its desktop folder at their own.
    for prefix in (PREFIX, SCALED_PREFIX):
        subprocess.run([WINE_RUN, "--boot"], env=dict(os.environ, VARO_WINEPREFIX=prefix), check=True, timeout=300)
    try:
        xs.run([sys.argv[0]] + sys.argv[3:])
    finally:
        shutil.rmtree(launcher_dir, ignore_errors=True)


if __name__ == "__main__":
    main()

"""Private X sessions for the end-to-end and packaging tests: an Xvfb of their own, optionally openbox, the
program, and helpers that drive it with real X input and read the screen, the window properties and the clipboard."""

import ctypes
import glob
import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from typing import NamedTuple

TITLE = "Varo摄影_朋友圈生成器"
WM_CLASS = "varo-post"
WINDOW_W, WINDOW_H = 392, 708
KEEPER = "varo-post-keeper"  # serves the tool's clipboard picture after the tool has ended

# Sessions not yet closed, for the signal handler to end when the test run itself is ended.
LIVE = []

# The locale the programs run under: C.UTF-8 unless the test is registered for another one too.
LOCALE = os.environ.get("VARO_TEST_LOCALE") or "C.UTF-8"

# Set by main() from the command line; the program under test.
PROGRAM = None

# Generous on purpose: a loaded machine running the other tests in parallel must not make these flaky.
TIMEOUT = 20.0
CLIPBOARD_TIMEOUT = 10.0

# Qt takes two presses of a button within 400 ms and a few pixels of each other for a double-click (openbox within
# 500 ms); a press this soon after the last is kept from pairing with it.
DOUBLE_CLICK_SECONDS = 0.7
DOUBLE_CLICK_PIXELS = 8


class Rect(NamedTuple):
    x: int
    y: int
    w: int
    h: int

    def contains(self, x, y):
        return self.x <= x < self.x + self.w and self.y <= y < self.y + self.h

    def inset(self, d):
        return Rect(self.x + d, self.y + d, self.w - 2 * d, self.h - 2 * d)

    def moved(self, dx, dy):
        return Rect(self.x + dx, self.y + dy, self.w, self.h)

    def intersect(self, other):
        x0, y0 = max(self.x, other.x), max(self.y, other.y)
        x1, y1 = min(self.x + self.w, other.x + other.w), min(self.y + self.h, other.y + other.h)
        return Rect(x0, y0, max(x1 - x0, 0), max(y1 - y0, 0))


# The controls' places in window coordinates, as the control table lays them out.
CONTROL = {
    "透明标签5": Rect(195, 183, 104, 32),  # cover nickname label
    "图片框5": Rect(361, 571, 24, 13),
    "透明标签1": Rect(163, 556, 64, 28),
    "编辑框7": Rect(88, 677, 304, 24),
    "编辑框6": Rect(88, 648, 304, 24),
    "编辑框5": Rect(88, 621, 304, 24),
    "图片框4": Rect(87, 613, 304, 1),
    "编辑框4": Rect(112, 588, 280, 24),
    "图片框2": Rect(88, 589, 21, 21),
    "编辑框3": Rect(-5, 2, 72, 20),  # status clock
    "编辑框2": Rect(80, 232, 200, 30),  # nickname
    "编辑框1": Rect(84, 263, 296, 50),  # post text
    "图片框3": Rect(309, 184, 64, 64),  # cover avatar
    "透明标签7": Rect(88, 556, 64, 28),
    "图片框1": Rect(13, 233, 64, 64),  # author avatar
    "主图": Rect(88, 314, 304, 230),
    "图标框": Rect(229, 4, 160, 18),  # status icon strip
    "背景图": Rect(0, 24, 392, 197),  # cover
}

# A stretch of the window no control covers.
BARE = Rect(13, 320, 60, 200)

# The clock rewrites itself with the wall time, so it may legitimately differ between two looks at the window.
CLOCK = Rect(0, 2, 67, 20)


def frozen_clock(at="2026-05-20 09:41:00"):
    """Environment that stops the program's wall clock at a local time (UTC) through libfaketime's library for
    threaded programs, so pictures taken in different runs show the same clock; the monotonic clock, which Qt's
    timers use, runs on."""
    found = glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1")
    if not found:
        raise AssertionError("libfaketime is not installed (scripts/install-deps.sh installs faketime)")
    return {"LD_PRELOAD": found[0], "FAKETIME": at, "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC"}


def control_at(x, y):
    """The topmost control covering a window point, or None for the bare window."""
    for name, rect in CONTROL.items():
        if rect.contains(x, y):
            return name
    return None


def trunc_half(n):
    """n / 2 rounded toward zero, as C++ integer division does."""
    return -((-n) // 2) if n < 0 else n // 2


def wait_for(predicate, what, timeout=TIMEOUT, interval=0.05):
    """Polls predicate until it returns something truthy and returns that; fails naming what was awaited."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = predicate()
        except (subprocess.CalledProcessError, ValueError) as error:
            last = error
        else:
            if last:
                return last
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what} (last seen: {last!r})")
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------------- images


class Image:
    """A packed 8-bit RGB picture."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, bytes(data)
        if len(self.data) != width * height * 3:
            raise ValueError(f"{len(self.data)} bytes for {width}x{height}")

    @staticmethod
    def from_ppm(raw):
        tokens, at = [], 0
        while len(tokens) < 4:
            while raw[at : at + 1].isspace():
                at += 1
            if raw[at : at + 1] == b"#":
                at = raw.index(b"\n", at) + 1
                continue
            start = at
            while at < len(raw) and not raw[at : at + 1].isspace():
                at += 1
            if at >= len(raw):
                raise ValueError(f"PPM header cut short after {tokens}")
            tokens.append(raw[start:at])
        if tokens[0] != b"P6" or tokens[3] != b"255":
            raise ValueError(f"not an 8-bit P6 picture: {tokens}")
        width, height = int(tokens[1]), int(tokens[2])
        return Image(width, height, raw[at + 1 : at + 1 + width * height * 3])

    @staticmethod
    def from_file(path):
        raw = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
        return Image.from_ppm(raw)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.data[at : at + 3])

    def crop(self, rect):
        """The part inside rect, black where rect reaches beyond the picture."""
        rows = []
        for y in range(rect.y, rect.y + rect.h):
            row = bytearray(rect.w * 3)
            x0, x1 = max(rect.x, 0), min(rect.x + rect.w, self.width)
            if 0 <= y < self.height and x1 > x0:
                start = y * self.width
                row[(x0 - rect.x) * 3 : (x1 - rect.x) * 3] = self.data[(start + x0) * 3 : (start + x1) * 3]
            rows.append(row)
        return Image(rect.w, rect.h, b"".join(rows))

    def differing(self, other, ignore=()):
        """Points (x, y) where the two same-sized pictures differ, outside the ignored rects."""
        if (self.width, self.height) != (other.width, other.height):
            raise AssertionError(f"sizes differ: {self.width}x{self.height} and {other.width}x{other.height}")
        points = []
        stride = self.width * 3
        for y in range(self.height):
            a = self.data[y * stride : (y + 1) * stride]
            b = other.data[y * stride : (y + 1) * stride]
            if a == b:
                continue
            for x in range(self.width):
                if a[x * 3 : x * 3 + 3] != b[x * 3 : x * 3 + 3] and not any(r.contains(x, y) for r in ignore):
                    points.append((x, y))
        return points

    def share_of(self, colour, tolerance):
        """The fraction of pixels within tolerance of colour in every channel."""
        n = self.width * self.height
        if n == 0:
            return 0.0
        r, g, b = colour
        hits = 0
        d = self.data
        for i in range(0, n * 3, 3):
            if abs(d[i] - r) <= tolerance and abs(d[i + 1] - g) <= tolerance and abs(d[i + 2] - b) <= tolerance:
                hits += 1
        return hits / n


def bounding_box(points):
    if not points:
        return None
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


# -------------------------------------------------------------------------------------------------- sessions


OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><keepBorder>yes</keepBorder></theme>
  <desktops><number>1</number></desktops>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <doubleClickTime>500</doubleClickTime>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""


class Session:
    """An Xvfb of its own on a free display, with the processes started on it; close() ends them all."""

    def __init__(self, width=1280, height=1024, window_manager=False):
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix="varo-e2e-")
        self.processes = []  # (name, Popen), each the leader of its own process group
        self.last_press = None  # (button, x, y, monotonic time after it) of the last press sent
        self.logs = {}
        LIVE.append(self)
        try:
            self._start_server()
            self._make_home()
            if window_manager == "xfwm4":
                self.start_xfwm4()
            elif window_manager:
                self.start_openbox()
        except BaseException:
            self.close()
            raise

    # -- processes

    def spawn(self, name, args, **kwargs):
        log = open(os.path.join(self.dir, f"{name}.{len(self.processes)}.log"), "wb")
        self.logs[name] = log.name
        kwargs.setdefault("stdout", log)
        kwargs.setdefault("stderr", log)
        if "env" not in kwargs:
            kwargs["env"] = self.env
        proc = subprocess.Popen(args, start_new_session=True, cwd=self.dir, preexec_fn=_die_with_parent, **kwargs)
        log.close()
        self.processes.append((name, proc))
        return proc

    def _start_server(self):
        read_end, write_end = os.pipe()
        try:
            args = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
                    "-nolisten", "tcp", "-noreset"]
            self.xvfb = self.spawn("Xvfb", args, pass_fds=(write_end,), env=self._base_env())
        finally:
            os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + TIMEOUT
            os.set_blocking(read_end, False)
            while not number.endswith(b"\n"):
                if self.xvfb.poll() is not None:
                    raise RuntimeError(f"Xvfb ended with {self.xvfb.returncode}: {self.log('Xvfb')}")
                if time.monotonic() > deadline:
                    raise RuntimeError("Xvfb did not report its display")
                try:
                    chunk = os.read(read_end, 16)
                except BlockingIOError:
                    time.sleep(0.02)
                    continue
                if not chunk:
                    raise RuntimeError(f"Xvfb closed the display pipe: {self.log('Xvfb')}")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = self._base_env()
        self.env["DISPLAY"] = self.display

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME",
                            "QT_STYLE_OVERRIDE", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER",
                            "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "LANGUAGE")}
        home = os.path.join(self.dir, "home")
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=os.path.join(self.dir, "run"), LC_ALL=LOCALE, LANG=LOCALE,
                   QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1",
                   # A bus that is not there: no D-Bus client may autolaunch a daemon that outlives the test.
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.dir, "no-bus"))
        return env

    def _make_home(self):
        os.makedirs(os.path.join(self.env["HOME"], "Desktop"))
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    @property
    def desktop(self):
        return os.path.join(self.env["HOME"], "Desktop")

    def start_openbox(self):
        rc = os.path.join(self.dir, "rc.xml")
        with open(rc, "w") as out:
            out.write(OPENBOX_RC)
        self.openbox = self.spawn("openbox", ["openbox", "--sm-disable", "--config-file", rc])

        def managing():
            if self.openbox.poll() is not None:
                raise AssertionError(f"openbox ended: {self.log('openbox')}")
            return self.managed_by("Openbox")

        wait_for(managing, "openbox to manage the screen")
        self._wait_until_windows_are_managed("openbox")

    def managed_by(self, name):
        """True once a window manager calling itself name manages the screen."""
        check = re.search(r"window id # (0x[0-9a-f]+)",
                          self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))
        return bool(check) and name in self.x("xprop", "-id", check.group(1), "_NET_WM_NAME", check=False)

    def start_xfwm4(self):
        # Xfce's window manager reads its settings over a D-Bus session of its own; the program gets none.
        self.xfwm4 = self.spawn("xfwm4", ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"])

        def managing():
            if self.xfwm4.poll() is not None:
                raise AssertionError(f"xfwm4 ended: {self.log('xfwm4')}")
            return self.managed_by("Xfwm4")

        wait_for(managing, "xfwm4 to manage the screen")
        self._wait_until_windows_are_managed("xfwm4")

    def _wait_until_windows_are_managed(self, name):
        # A window manager names itself on the root window before its event loop runs. Openbox reads a request
        # that comes in between into its queue and then sleeps on the socket: the window waits unmapped until some
        # later event wakes it, which may never come. Ready is a window of ours managed, with a request that
        # changes nothing (go to the desktop already shown) sent again and again to wake the loop.
        display = _xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise AssertionError(f"cannot open {self.display}")
        try:
            probe = _xlib.XCreateSimpleWindow(display, _xlib.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
            _xlib.XMapWindow(display, probe)
            _xlib.XFlush(display)

            def managed():
                self.xdotool("set_desktop", 0)
                return "window state" in self.x("xprop", "-id", str(probe), "WM_STATE", check=False)

            wait_for(managed, f"{name} to manage a window")
            _xlib.XDestroyWindow(display, probe)
            _xlib.XFlush(display)
        finally:
            _xlib.XCloseDisplay(display)
        wait_for(lambda: f"{probe:#x}" not in self.x("xprop", "-root", "_NET_CLIENT_LIST", check=False),
                 f"{name} to let its probe window go")

    def reserve(self, top=0, bottom=0):
        """A panel's window that keeps strips at the top and the bottom of the screen to itself (a strut), as a
        taskbar does; returns once the window manager has left them out of the work area."""
        self.spawn("xmessage", ["xmessage", "-geometry", f"{self.width}x16+0+{self.height - 16}", "panel"])
        window = wait_for(lambda: self.visible_windows("--class", "Xmessage"), "the panel's window")[0]
        strut = [0, 0, top, bottom, 0, 0, 0, 0, 0, self.width - 1, 0, self.width - 1]
        self.x("xprop", "-id", str(window), "-f", "_NET_WM_STRUT_PARTIAL", "32c",
               "-set", "_NET_WM_STRUT_PARTIAL", ",".join(map(str, strut)))
        area = f"= 0, {top}, {self.width}, {self.height - top - bottom}"
        wait_for(lambda: area in self.x("xprop", "-root", "_NET_WORKAREA", check=False),
                 f"the work area to be {area[2:]}")

    def log(self, name):
        try:
            with open(self.logs[name], "rb") as f:
                return f.read().decode(errors="replace")
        except (KeyError, OSError):
            return ""

    def close(self):
        for name, proc in reversed(self.processes):
            stop(proc)
        self.processes.clear()
        shutil.rmtree(self.dir, ignore_errors=True)
        if self in LIVE:
            LIVE.remove(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- X clients

    def x(self, *args, timeout=TIMEOUT, check=True):
        """Runs an X client on this display and returns its standard output as text."""
        result = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise subprocess.CalledProcessError(result.returncode, args, result.stdout, result.stderr)
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args):
        return self.x("xdotool", *[str(a) for a in args])

    def _import(self, window):
        raw = subprocess.run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"], env=self.env,
                             check=True, capture_output=True, timeout=TIMEOUT).stdout
        return Image.from_ppm(raw)

    def screenshot(self):
        """What the whole screen shows."""
        return self._import("root")

    def window_shot(self, window):
        """The window's own contents, as `import -window` reads them."""
        return self._import(window)

    def geometry(self, window):
        """Absolute position and size of a window: (x, y, w, h), or None once it is gone or unmapped."""
        result = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True, timeout=TIMEOUT)
        if result.returncode != 0:
            return None
        info = result.stdout.decode(errors="replace")
        if "IsViewable" not in info:
            return None
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return Rect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def parent(self, window):
        return int(re.search(r"Parent window id: (0x[0-9a-f]+)", self.x("xwininfo", "-tree", "-id", str(window)))
                   .group(1), 16)

    def prop(self, window, name, fmt=None):
        args = ["xprop", "-id", str(window)]
        if fmt:
            args += ["-f", name, fmt]
        return self.x(*args, name)

    def net_wm_icons(self, window):
        """(width, height, ARGB pixels) of every image in the window's _NET_WM_ICON, in the order it holds them."""
        _, _, values = self.prop(window, "_NET_WM_ICON", "32c").partition("=")
        numbers = [int(v) for v in values.replace(",", " ").split()]
        icons, at = [], 0
        while at + 2 <= len(numbers):
            w, h = numbers[at], numbers[at + 1]
            pixels = numbers[at + 2 : at + 2 + w * h]
            if w <= 0 or h <= 0 or len(pixels) != w * h:
                raise AssertionError(f"malformed _NET_WM_ICON at value {at}: {w} x {h}")
            icons.append((w, h, pixels))
            at += 2 + w * h
        return icons

    def active_window(self):
        found = re.search(r"window id # (0x[0-9a-f]+)", self.x("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        return int(found.group(1), 16) if found else None

    def focus(self):
        return int(self.xdotool("getwindowfocus", "-f").strip())

    def visible_windows(self, *criteria):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", *criteria], env=self.env,
                                capture_output=True, timeout=TIMEOUT)
        return [int(w) for w in result.stdout.split()]

    # -- input, in screen coordinates

    def pointer(self):
        found = re.search(r"x:(-?\d+) y:(-?\d+)", self.xdotool("getmouselocation"))
        return int(found.group(1)), int(found.group(2))

    def move_pointer(self, x, y):
        # Not xdotool's --sync: it waits for a motion that never comes when the pointer is there already.
        target = (min(max(x, 0), self.width - 1), min(max(y, 0), self.height - 1))
        self.xdotool("mousemove", *target)
        wait_for(lambda: self.pointer() == target, f"the pointer to reach {target}")

    def _before_press(self, x, y, button, away):
        last = self.last_press
        if (last and last[0] == button and time.monotonic() - last[3] < DOUBLE_CLICK_SECONDS
                and abs(last[1] - x) <= DOUBLE_CLICK_PIXELS and abs(last[2] - y) <= DOUBLE_CLICK_PIXELS):
            # A motion farther than the double-click distance from the last press ends the wait for its second:
            # how soon the test gets here depends on the machine's speed, what the click means must not.
            if away is None:
                away = (x + 2 * DOUBLE_CLICK_PIXELS if x + 2 * DOUBLE_CLICK_PIXELS < self.width
                        else x - 2 * DOUBLE_CLICK_PIXELS, y)
            self.move_pointer(*away)
        self.move_pointer(x, y)

    def _pressed(self, x, y, button):
        self.last_press = (button, x, y, time.monotonic())

    def click(self, x, y, button=1, repeat=1, away=None):
        """Clicks, or with repeat=2 double-clicks, never so soon after the last press that Qt pairs them.

        away: a point on the same window off the double-click distance, where the pointer passes first if need be.
        """
        self._before_press(x, y, button, away)
        try:
            self.xdotool("click", "--repeat", repeat, "--delay", 80, button)
        finally:
            self._pressed(x, y, button)

    def drag(self, x, y, dx, dy, steps=8, until=None):
        """Presses the left button at (x, y), moves in steps by (dx, dy) and releases.

        With until, the first step's motion is repeated, the pointer wobbling by a pixel, until until() holds, and
        only then the drag goes on: a window manager asked to take over the move only follows motions that come
        after it has grabbed the pointer, however long that takes on a busy machine.
        """
        self._before_press(x, y, 1, None)
        self.xdotool("mousedown", 1)
        self._pressed(x, y, 1)
        try:
            for i in range(1, steps + 1):
                at = (x + dx * i // steps, y + dy * i // steps)
                self.xdotool("mousemove", *at)
                if until and i == 1:
                    wobble = itertools.cycle((1, 0))

                    def reached():
                        self.xdotool("mousemove", at[0] + next(wobble), at[1])
                        return until()

                    wait_for(reached, "the drag to take effect")
                    self.xdotool("mousemove", *at)
        finally:
            self.xdotool("mouseup", 1)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def key_down(self, keysym):
        """Whether the X server holds the key down, whichever client pressed it."""
        display = _xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise AssertionError(f"cannot open {self.display}")
        try:
            keys = (ctypes.c_char * 32)()
            _xlib.XQueryKeymap(display, keys)
            code = _xlib.XKeysymToKeycode(display, _xlib.XStringToKeysym(keysym.encode()))
            return bool(keys.raw[code // 8] >> (code % 8) & 1)
        finally:
            _xlib.XCloseDisplay(display)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    # -- clipboard

    def clipboard(self, target=None):
        """The clipboard's content for target (text when None) as bytes, or None when nobody offers it."""
        args = ["xclip", "-selection", "clipboard", "-o"]
        if target:
            args += ["-t", target]
        try:
            result = subprocess.run(args, env=self.env, capture_output=True, timeout=CLIPBOARD_TIMEOUT)
        except subprocess.TimeoutExpired:
            # xclip waits for ever on an owner that never answers; say so, and let a polling caller ask again.
            sys.stderr.write(f"[no answer to a clipboard read of {target or 'text'} within {CLIPBOARD_TIMEOUT} s]\n")
            return None
        return result.stdout if result.returncode == 0 else None

    def clipboard_targets(self):
        data = self.clipboard("TARGETS")
        return data.decode(errors="replace").split() if data is not None else []

    def offer_text(self, text):
        """Puts text on the clipboard from a separate xclip process; returns that process (it ends on losing it)."""
        proc = self.spawn("xclip", ["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE)
        proc.stdin.write(text.encode())
        proc.stdin.close()
        wait_for(lambda: self.clipboard() == text.encode(), "the clipboard to hold the offered text")
        return proc

    def offer(self, target, content):
        """Puts content on the clipboard as target from a separate xclip process, which serves it until another
        program copies; returns that process."""
        proc = self.spawn("xclip", ["xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"],
                          stdin=subprocess.PIPE)
        proc.stdin.write(content)
        proc.stdin.close()
        wait_for(lambda: target in self.clipboard_targets(), f"the clipboard to offer {target}")
        return proc

    def selection_owner(self, selection):
        """The window owning the named selection (such as CLIPBOARD_MANAGER), or 0 when nobody owns it."""
        display = _xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise AssertionError(f"cannot open {self.display}")
        try:
            return _xlib.XGetSelectionOwner(display, _xlib.XInternAtom(display, selection.encode(), False))
        finally:
            _xlib.XCloseDisplay(display)

    def clients(self):
        """The names of the X clients connected to the display, as xlsclients lists them."""
        return [line.split()[-1] for line in self.x("xlsclients", "-a").splitlines() if line.strip()]

    def keepers(self):
        """Process ids of the clipboard keepers running on this display."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.path.basename(os.readlink(f"/proc/{entry}/exe")) != KEEPER:
                    continue
                with open(f"/proc/{entry}/environ", "rb") as f:
                    env = f.read().split(b"\0")
            except OSError:
                continue
            if f"DISPLAY={self.display}".encode() in env:
                found.append(int(entry))
        return found

    def end_keepers(self):
        """Kills the keepers left on this display and returns how many there were."""
        left = self.keepers()
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return len(left)

    # -- the program

    def start_program(self, program=None, extra_env=None, args=()):
        return Program(self, program or PROGRAM, extra_env, args)


_libc = ctypes.CDLL(None, use_errno=True)

_xlib = ctypes.CDLL("libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XGetSelectionOwner.restype = ctypes.c_ulong
_xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
_xlib.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_xlib.XStringToKeysym.restype = ctypes.c_ulong
_xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
_xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
_xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # In a session of their own the children escape a kill of the test's group; this takes them along.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _end_on_signal(signum, _frame):
    for session in list(LIVE):
        session.close()
    os._exit(128 + signum)


def stop(proc):
    """Ends a process and its whole group: politely, then for sure."""
    if proc.poll() is None:
        for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                proc.wait(grace)
                break
            except subprocess.TimeoutExpired:
                continue
    if proc.stdin:
        proc.stdin.close()


class Program:
    """The program under test, running in a session, with its post window found on the screen."""

    def __init__(self, session, program, extra_env=None, args=()):
        self.session = session
        env = dict(session.env)
        env.update(extra_env or {})
        self.proc = session.spawn("varo-post", [program, *args], env=env)
        self.window = wait_for(self._find_window, "the post window to be mapped")
        self.wait_until_painted()

    def _find_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"varo-post ended with {self.proc.returncode}: {self.output()}")
        # By the UTF-8 name: under a locale the C library lacks, Xlib writes WM_NAME mangled, which xdotool's
        # --name matches against.
        found = [w for w in self.session.visible_windows("--class", WM_CLASS)
                 if self.session.xdotool("getwindowname", w).rstrip("\n") == TITLE]
        return found[0] if len(found) == 1 else None

    def wait_until_painted(self):
        # An unpainted X window shows whatever was beneath; painted, the bare page is white and the cover is not.
        def painted():
            shot, seen = self.shot(), self.visible()
            bare, cover = BARE.intersect(seen), CONTROL["背景图"].inset(20).intersect(seen)
            return ((bare.w * bare.h == 0 or shot.crop(bare).share_of((255, 255, 255), 0) == 1.0)
                    and (cover.w * cover.h == 0 or shot.crop(cover).share_of((255, 255, 255), 0) < 0.5))

        wait_for(painted, "the post window's first paint")

    def output(self):
        return self.session.log("varo-post")

    @property
    def pid(self):
        return self.proc.pid

    def geometry(self):
        return self.session.geometry(self.window)

    def origin(self):
        g = self.geometry()
        if g is None:
            raise AssertionError("the post window is not mapped")
        return g.x, g.y

    def at(self, x, y):
        """Screen coordinates of a window point."""
        ox, oy = self.origin()
        return ox + x, oy + y

    def visible(self):
        """The part of the window on the screen, in window coordinates."""
        x, y = self.origin()
        return Rect(0, 0, self.session.width, self.session.height).moved(-x, -y).intersect(
            Rect(0, 0, WINDOW_W, WINDOW_H))

    def shot(self):
        """What the screen shows in the window's rectangle, in window coordinates; black off the screen."""
        x, y = self.origin()
        return self.session.screenshot().crop(Rect(x, y, WINDOW_W, WINDOW_H))

    def area(self, rect):
        return self.shot().crop(rect)

    def click(self, x, y, button=1, repeat=1):
        step = 2 * DOUBLE_CLICK_PIXELS
        away = self.at(x + step if x + step < WINDOW_W else x - step, y)
        self.session.click(*self.at(x, y), button=button, repeat=repeat, away=away)

    def double_click(self, x, y, button=1):
        self.click(x, y, button=button, repeat=2)

    def drag(self, x, y, dx, dy, until=None):
        self.session.drag(*self.at(x, y), dx, dy, until=until)

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"varo-post still running after {timeout:.0f} s") from None

    def other_windows(self):
        """Visible top-level windows of the program other than the post window (its dialogs)."""
        return [w for w in self.session.visible_windows("--class", WM_CLASS) if w != self.window]


class ScaledProgram(Program):
    """The program on a denser screen (QT_SCALE_FACTOR, or Windows' scaling under Wine): its window takes scale
    screen pixels for each of its own; at() and click() take screen pixels from the window's corner."""

    def __init__(self, session, scale, program=None, extra_env=None):
        self.scale = scale
        super().__init__(session, program or PROGRAM, extra_env)

    def wait_until_painted(self):
        def painted():
            x, y = self.origin()
            shot = self.session.screenshot()
            at = lambda px, py: shot.pixel(x + int(px * self.scale), y + int(py * self.scale))
            return at(40, 400) == (255, 255, 255) and at(100, 100) != (255, 255, 255)

        wait_for(painted, "the post window's first paint")


# ------------------------------------------------------------------------------------------------- test runs


# The cover above the nickname label and the avatar that overlap its lower edge.
COVER_OPEN_PART = Rect(0, 24, 392, 159).inset(2)
# JPEG's lossy colour coding and the scaler's rounding land a few steps off a plain colour.
PLAIN_TOLERANCE = 12


def plain_picture(directory, name, colour, size="64x64"):
    """An image file of one colour, its format chosen by the name's extension."""
    path = os.path.join(directory, name)
    subprocess.run(["convert", "-size", size, f"xc:{colour}", path], check=True)
    return path


class SessionTest(unittest.TestCase):
    """Gives each test its sessions and ends them whatever happens."""

    def session(self, width=1280, height=1024, window_manager=False):
        s = Session(width, height, window_manager)
        self.addCleanup(s.close)
        self.addCleanup(self._no_keeper_left, s)
        self.addCleanup(self._report, s)
        return s

    def _no_keeper_left(self, s):
        # A keeper ends when another program copies or the X server goes; one still running here is a fault.
        if s.end_keepers():
            self.fail("a clipboard keeper was still running at the end of the test")

    def assert_shows(self, program, rect, colour, what):
        """Waits until nearly all of rect shows colour; fails naming the share and the centre pixel."""
        share = lambda: program.area(rect).share_of(colour, PLAIN_TOLERANCE)
        try:
            wait_for(lambda: share() > 0.99, f"{what} to show {colour}", timeout=10)
        except AssertionError:
            area = program.area(rect)
            centre = area.pixel(area.width // 2, area.height // 2)
            self.fail(f"{what} shows {share():.0%} {colour}; its centre is {centre}")

    def assert_unchanged(self, points, what):
        """Fails naming how many pixels differ and where, instead of listing them all."""
        if points:
            self.fail(f"{what}: {len(points)} pixels differ within {bounding_box(points)}")

    def _report(self, s):
        # On a failure, the program's own messages are the first thing a developer wants.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        failures = (result.failures + result.errors) if result else []
        failed = any(getattr(test, "test_case", test) is self for test, _ in failures)
        if failed and "varo-post" in s.logs:
            output = s.log("varo-post") or "(none)\n"
            sys.stderr.write(f"\n--- varo-post output ({self.id()}) ---\n{output}")


def main():
    global PROGRAM
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(f"usage: {sys.argv[0]} <path-to-varo-post> [unittest options]")
    PROGRAM = os.path.abspath(sys.argv[1])
    if not os.access(PROGRAM, os.X_OK):
        sys.exit(f"{PROGRAM}: not an executable")
    for tool in ("Xvfb", "xdotool", "xprop", "xwininfo", "xclip", "import", "convert"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/install-deps.sh installs it)")
    run([sys.argv[0]] + sys.argv[2:])


def run(argv=None):
    """Runs the calling script's tests; ending the run ends every session still open."""
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, _end_on_signal)
    unittest.main(argv=argv, verbosity=2)

"""A private Xvfb for one test, and the X queries the packaging tests make of the program's window."""

import os
import select
import subprocess
import tempfile
import time

TITLE = "Varo摄影_朋友圈生成器"


def wait_for(what, probe, timeout=20.0, interval=0.05):
    """Polls probe until it returns something truthy; fails with what was awaited when the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class PrivateX:
    """Xvfb on a display number it picks itself (-displayfd), so parallel tests and the session's display never meet."""

    def __init__(self, screen="1280x1024x24"):
        read_end, write_end = os.pipe()
        self._log = open(os.devnull, "wb")
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=self._log, stderr=self._log)
        os.close(write_end)
        try:
            number = self._read_display(read_end)
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.display = f":{number}"
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
        self.env["DISPLAY"] = self.display

    def _read_display(self, fd, timeout=15.0):
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or self.server.poll() is not None:
                raise AssertionError("Xvfb did not report a display number")
            ready, _, _ = select.select([fd], [], [], remaining)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    raise AssertionError("Xvfb closed -displayfd without a display number")
                data += chunk
        return int(data.strip())

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, check=check, capture_output=True, text=True, timeout=30)

    def visible_window(self, name=TITLE):
        """The id of the mapped window with exactly this name, or None."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", check=False)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def stop(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self._log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def net_wm_icon(x, window):
    """The _NET_WM_ICON entries of a window as {(width, height): [ARGB pixel, ...]}."""
    out = x.run("xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON").stdout
    _, _, values = out.partition("=")
    numbers = [int(v) for v in values.replace(",", " ").split()]
    icons = {}
    i = 0
    while i + 2 <= len(numbers):
        width, height = numbers[i], numbers[i + 1]
        pixels = numbers[i + 2:i + 2 + width * height]
        if width <= 0 or height <= 0 or len(pixels) != width * height:
            raise AssertionError(f"malformed _NET_WM_ICON at value {i}: {width} x {height}")
        icons[(width, height)] = pixels
        i += 2 + width * height
    return icons


class Program:
    """The program started on a private display, with its output kept for the failure message."""

    def __init__(self, x, binary):
        self.x = x
        self._log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([binary], env=x.env, stdout=self._log, stderr=subprocess.STDOUT)

    def window(self, timeout=20.0):
        def probe():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended with {self.process.returncode} before showing its window:\n"
                                     + self.output())
            return self.x.visible_window()
        return wait_for(f"a mapped window named {TITLE}", probe, timeout)

    def press_escape(self, window):
        # No window manager runs, so the keyboard focus is given directly before the key goes through XTEST.
        self.x.run("xdotool", "windowfocus", "--sync", window)
        self.x.run("xdotool", "key", "--clearmodifiers", "Escape")

    def wait_exit(self, timeout=15.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the program did not end within {timeout:.0f} s of Esc:\n" + self.output())

    def output(self):
        self._log.seek(0)
        return self._log.read().decode("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._log.close()

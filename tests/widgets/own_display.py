#!/usr/bin/env python3
"""Runs a window test on an X server of its own: tests side by side on one display would share its clipboard,
its keyboard focus, its pointer and the grabs of their menus and drags."""

import ctypes
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1
PRELOAD = "VARO_TEST_LD_PRELOAD"
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Killed at a time-out, the runner takes the server and the test along.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def start_server(log):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                               "tcp", "-noreset"], pass_fds=(write_end,), stdout=log, stderr=log,
                              start_new_session=True, preexec_fn=_die_with_parent)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or server.poll() is not None:
                break
            if select.select([read_end], [], [], left)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
    finally:
        os.close(read_end)
    if not number.endswith(b"\n"):
        server.kill()
        log.seek(0)
        sys.exit(f"Xvfb reported no display: {log.read().decode(errors='replace')}")
    return server, ":" + number.decode().strip()


def main():
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} <test> [<argument>...]")
    if "LD_PRELOAD" in os.environ:
        # What the test preloads (a stopped clock, whose sleeps fail here) is the test's own: this runner and the
        # server run without it.
        env = dict(os.environ)
        env[PRELOAD] = env.pop("LD_PRELOAD")
        os.execve(sys.executable, [sys.executable, *sys.argv], env)
    with tempfile.TemporaryFile() as log:
        server, display = start_server(log)
        try:
            env = dict(os.environ, DISPLAY=display)
            env.pop("WAYLAND_DISPLAY", None)
            if PRELOAD in env:
                env["LD_PRELOAD"] = env.pop(PRELOAD)
            test = subprocess.Popen(sys.argv[1:], env=env, preexec_fn=_die_with_parent)
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                signal.signal(sig, lambda signum, _frame: test.send_signal(signum))
            code = test.wait()
        finally:
            server.terminate()
            try:
                server.wait(5)
            except subprocess.TimeoutExpired:
                server.kill()
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()

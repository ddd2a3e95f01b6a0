#!/usr/bin/env python3
"""wine-run.sh, which CTest runs every Windows test program through: the program's output ends when the program
does, even when the program started the prefix's wineserver and another program keeps that server running."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

WINE_RUN = None
PROBE = None
TIMEOUT = 60


def windows_path(path):
    return "Z:" + os.path.abspath(path)


def read_until_end(stream, timeout):
    """Everything the stream gives until its end, or None when it has not ended within the timeout."""
    data = b""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select([stream], [], [], left)
        if ready:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                return data
            data += chunk


def read_line(stream, timeout):
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise AssertionError(f"no line within {timeout} s, only {line!r}")
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            raise AssertionError(f"the output ended after {line!r}")
        line += chunk
    return line


class WineRun(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varo-wine-run-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.env = dict(os.environ, WINEPREFIX=os.environ["VARO_WINEPREFIX"])
        subprocess.run([WINE_RUN, "--boot"], env=self.env, check=True, timeout=300)
        # No server of the prefix may be running yet: the program under test is to start it.
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=self.env, check=False)
        subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=self.env, check=False, timeout=TIMEOUT)
        self.addCleanup(subprocess.run, ["/usr/lib/wine/wineserver", "-k"], env=self.env, check=False)

    def start(self, flag):
        proc = subprocess.Popen([WINE_RUN, PROBE, windows_path(os.path.join(self.dir, flag))], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(proc.stdout.close)
        return proc

    def release(self, flag):
        open(os.path.join(self.dir, flag), "w").close()

    def test_the_output_ends_with_the_program_while_another_keeps_the_server(self):
        first = self.start("first-may-end")
        self.assertEqual(read_line(first.stdout, TIMEOUT).rstrip(), b"started")
        holder = self.start("holder-may-end")
        self.addCleanup(self.release, "holder-may-end")
        self.assertEqual(read_line(holder.stdout, TIMEOUT).rstrip(), b"started")
        self.release("first-may-end")
        rest = read_until_end(first.stdout, TIMEOUT)
        self.assertIsNotNone(rest, f"the first program's output had not ended {TIMEOUT} s after it was let go")
        self.assertEqual(rest.rstrip(), b"ending")
        self.assertEqual(first.wait(TIMEOUT), 3)
        self.assertIsNone(holder.poll(), "the other program was to be running still")
        self.release("holder-may-end")
        self.assertEqual((read_until_end(holder.stdout, TIMEOUT) or b"").rstrip(), b"ending")
        self.assertEqual(holder.wait(TIMEOUT), 3)


def main():
    global WINE_RUN, PROBE
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} <wine-run.sh> <wine_run_probe.exe> [unittest options]")
    WINE_RUN, PROBE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])


if __name__ == "__main__":
    main()

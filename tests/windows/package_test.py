#!/usr/bin/env python3
"""The Windows zip and what its installer puts in place, read as a Windows without Wine would meet them: every
DLL a program or DLL imports is shipped where the loader looks or is one of Windows' own (Debian's Wine brings
MinGW DLLs of its own, so running the program there proves nothing), nothing carries debug sections, Qt's
catalogues are the tool's languages only, and the list of installed programs names the publisher and the size."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

OBJDUMP = WINE_RUN = ZIP = INSTALLER = PREFIX = None

# Windows' own DLLs that the program, Qt, the MinGW runtime (msvcrt.dll is its C library) and NSIS import: present
# on every Windows 10 and later.
SYSTEM_DLLS = {name.lower() for name in """
    advapi32.dll authz.dll comctl32.dll comdlg32.dll d3d9.dll d3d11.dll dwmapi.dll dxgi.dll gdi32.dll imm32.dll
    kernel32.dll mpr.dll msvcrt.dll netapi32.dll ole32.dll oleaut32.dll shcore.dll shell32.dll shlwapi.dll
    user32.dll userenv.dll uxtheme.dll version.dll winmm.dll ws2_32.dll wtsapi32.dll
    api-ms-win-core-synch-l1-2-0.dll api-ms-win-core-winrt-l1-1-0.dll api-ms-win-core-winrt-string-l1-1-0.dll
""".split()}
# The languages the tool speaks besides English, which needs no catalogue.
CATALOGUES = {"qtbase_zh_CN.qm", "qtbase_zh_TW.qm"}
PUBLISHER = "Varo摄影"
UNINSTALL_KEY = r"[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\varo-post]"


def objdump(*args):
    return subprocess.run([OBJDUMP, *args], check=True, capture_output=True, text=True).stdout


def imports(path):
    return re.findall(r"^\s*DLL Name: (\S+)$", objdump("-p", path), re.M)


def debug_sections(path):
    return re.findall(r"^\s*\d+ (\.debug\S*|\.zdebug\S*)", objdump("-h", path), re.M)


def files_under(folder):
    for parent, _, names in os.walk(folder):
        for name in names:
            yield os.path.join(parent, name)


def problems_of_folder(folder):
    """What would keep the folder's programs from starting on a stock Windows, or should not be shipped."""
    problems = []
    shipped = {}
    for path in files_under(folder):
        shipped.setdefault(os.path.dirname(path), set()).add(os.path.basename(path).lower())
    for path in sorted(files_under(folder)):
        if not path.lower().endswith((".exe", ".dll")):
            continue
        name = os.path.relpath(path, folder)
        # The loader looks beside the program, and Qt loads a plugin so that its own folder is looked in too.
        beside = shipped[folder] | shipped[os.path.dirname(path)]
        for dll in imports(path):
            if dll.lower() not in beside and dll.lower() not in SYSTEM_DLLS:
                problems.append(f"{name} imports {dll}, which is neither shipped nor part of Windows")
        sections = debug_sections(path)
        if sections:
            problems.append(f"{name} carries debug sections {', '.join(sections)}")
    catalogues = set(os.listdir(os.path.join(folder, "translations")))
    if catalogues != CATALOGUES:
        problems.append(f"translations/ holds {sorted(catalogues)}, not {sorted(CATALOGUES)}")
    return problems


def registry_values(reg_text, key):
    """The values of one key of a Wine registry file, strings unescaped and dwords as numbers; "@" is the default."""
    at = reg_text.find(key)
    if at < 0:
        return {}
    values = {}
    for line in reg_text[at:].splitlines()[1:]:
        if line.startswith("["):
            break
        match = re.match(r'^(?:"([^"]+)"|(@))=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))$', line)
        if not match:
            continue
        name, default, string, dword = match.groups()
        name = name or default
        if dword is not None:
            values[name] = int(dword, 16)
        else:
            values[name] = re.sub(r"\\x([0-9a-fA-F]{1,4})|\\(.)",
                                  lambda m: chr(int(m[1], 16)) if m[1] else m[2], string)
    return values


class Package(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varo-package-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def test_the_zip_runs_on_a_stock_windows_and_ships_only_what_the_program_uses(self):
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(self.dir)
        (top,) = os.listdir(self.dir)
        folder = os.path.join(self.dir, top)
        self.assertTrue(os.path.isfile(os.path.join(folder, "varo-post.exe")))
        problems = problems_of_folder(folder)
        if problems:
            self.fail("\n".join(problems))

    def test_the_installed_folder_runs_on_a_stock_windows_and_its_entry_names_the_publisher_and_size(self):
        folder = os.path.join(self.dir, "installed")
        env = dict(os.environ, VARO_WINEPREFIX=PREFIX)
        server = ["/usr/lib/wine/wineserver"]
        self.addCleanup(subprocess.run, server + ["-k"], env=dict(env, WINEPREFIX=PREFIX), check=False)
        subprocess.run([WINE_RUN, INSTALLER, "/S", "/D=Z:" + folder.replace("/", "\\")], env=env, check=True,
                       timeout=300)
        self.assertTrue(os.path.isfile(os.path.join(folder, "varo-post.exe")))
        self.assertTrue(os.path.isfile(os.path.join(folder, "uninstall.exe")))
        problems = problems_of_folder(folder)
        if problems:
            self.fail("\n".join(problems))

        # The server writes the registry out when it ends, a few seconds after its last program.
        subprocess.run(server + ["-w"], env=dict(env, WINEPREFIX=PREFIX), check=True, timeout=60)
        with open(os.path.join(PREFIX, "user.reg"), encoding="utf-8", errors="replace") as f:
            entry = registry_values(f.read(), UNINSTALL_KEY)
        self.assertEqual(entry.get("Publisher"), PUBLISHER)
        installed = sum(os.path.getsize(p) for p in files_under(folder) if not p.endswith("uninstall.exe"))
        files = sum(1 for _ in files_under(folder))
        # NSIS counts each file in whole KiB.
        self.assertIn("EstimatedSize", entry)
        self.assertGreaterEqual(entry["EstimatedSize"], installed // 1024)
        self.assertLessEqual(entry["EstimatedSize"], installed // 1024 + files)


def main():
    global OBJDUMP, WINE_RUN, ZIP, INSTALLER, PREFIX
    if len(sys.argv) < 6:
        sys.exit(f"usage: {sys.argv[0]} <objdump> <wine-run.sh> <wine prefix> <zip> <installer> [unittest options]")
    OBJDUMP, WINE_RUN, PREFIX, ZIP, INSTALLER = sys.argv[1:6]
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)


if __name__ == "__main__":
    main()

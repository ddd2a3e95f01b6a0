#!/usr/bin/env python3
"""The Windows resource script compiles and carries the icon group, the version block and the manifest."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SKIP = 77
WINDRES = "x86_64-w64-mingw32-windres"
SOURCE = os.environ["VARO_SOURCE_DIR"]
RC = os.path.join(SOURCE, "dist", "windows", "varo-post.rc")
TITLE = "Varo摄影_朋友圈生成器"
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def windres(output_format, out):
    command = [WINDRES, f"--include-dir={SOURCE}/assets", f"--include-dir={SOURCE}/dist/windows",
               "-O", output_format, RC, out]
    # Without the MinGW compiler windres has no preprocessor of its own; the host's C preprocessor does the same.
    if not shutil.which("x86_64-w64-mingw32-gcc"):
        command[1:1] = ["--preprocessor=cpp", "--preprocessor-arg=-DRC_INVOKED"]
    result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if result.returncode != 0 or result.stderr.strip():
        raise AssertionError(f"{' '.join(command)} exited {result.returncode}:\n{result.stderr}")


def read_id(data, pos):
    """A type or name in a .res header: a number after 0xFFFF, or a NUL-terminated UTF-16 string."""
    if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def parse_res(data):
    """{(type, name): bytes} of a 32-bit .res file."""
    resources, pos = {}, 0
    while pos + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, pos)
        kind, at = read_id(data, pos + 8)
        name, _ = read_id(data, at)
        if size:
            resources[(kind, name)] = data[pos + header:pos + header + size]
        pos = (pos + header + size + 3) & ~3
    return resources


def parse_version_node(data, pos=0):
    """One VS_VERSIONINFO-style node: (key, value, children)."""
    length, value_length, text = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key, at = read_id(data, pos + 6)
    at = (at + 3) & ~3
    size = value_length * 2 if text else value_length
    raw = data[at:at + size]
    value = raw.decode("utf-16-le").rstrip("\0") if text else raw
    at = (at + size + 3) & ~3
    children = []
    while at < end:
        child = parse_version_node(data, at)
        children.append(child[:3])
        at = (at + child[3] + 3) & ~3
    return key, value, children, length


class WindowsResourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="varo-rc-")
        res = os.path.join(cls.scratch.name, "varo-post.res")
        windres("res", res)
        with open(res, "rb") as f:
            cls.res = parse_res(f.read())

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_compiles_to_an_x64_object_for_the_linker(self):
        obj = os.path.join(self.scratch.name, "varo-post.o")
        windres("coff", obj)
        with open(obj, "rb") as f:
            self.assertEqual(struct.unpack("<H", f.read(2))[0], 0x8664)

    def test_icon_group_default_icon_holds_64_and_32_pixel_images_with_alpha(self):
        group = self.res[(RT_GROUP_ICON, "DEFAULT_ICON")]
        _, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual(kind, 1)
        entries = {}
        for i in range(count):
            width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            entries[(width or 256, height or 256)] = (bits, icon_id)
        for size in (64, 32):
            with self.subTest(size=size):
                bits, icon_id = entries[(size, size)]
                self.assertEqual(bits, 32)
                image = self.res[(RT_ICON, icon_id)]
                header, width, height, _, depth = struct.unpack_from("<IiiHH", image)
                self.assertEqual((header, width, height, depth), (40, size, 2 * size, 32))
                alphas = set(image[40 + 3:40 + size * size * 4:4])
                self.assertIn(0, alphas)
                self.assertIn(255, alphas)

    def test_version_block_numbers_and_strings(self):
        key, fixed, children = parse_version_node(self.res[(RT_VERSION, 1)])[:3]
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms, file_ls, product_ms, product_ls), (0x00010000, 0, 0x00010000, 0))
        string_info = next(c for c in children if c[0] == "StringFileInfo")
        strings = {k: v for table in string_info[2] for k, v, _ in table[2]}
        expected = {
            "FileVersion": "1.0.0.0",
            "ProductVersion": "1.0.0.0",
            "FileDescription": TITLE,
            "ProductName": TITLE,
            "Comments": TITLE,
            "CompanyName": "www.varo.example",
        }
        for name, value in expected.items():
            with self.subTest(name):
                self.assertEqual(strings.get(name), value)

    def test_manifest_is_resource_1_and_asks_for_common_controls_6(self):
        manifest = self.res[(RT_MANIFEST, 1)]
        with open(os.path.join(SOURCE, "dist", "windows", "varo-post.manifest"), "rb") as f:
            self.assertEqual(manifest, f.read())
        ns = {"a": "urn:schemas-microsoft-com:asm.v1"}
        identities = ET.fromstring(manifest).findall("a:dependency/a:dependentAssembly/a:assemblyIdentity", ns)
        controls = [i for i in identities if i.get("name") == "Microsoft.Windows.Common-Controls"]
        self.assertEqual(len(controls), 1)
        self.assertEqual(controls[0].get("version"), "6.0.0.0")
        self.assertEqual(controls[0].get("publicKeyToken"), "6595b64144ccf1df")


if __name__ == "__main__":
    if not shutil.which(WINDRES):
        print(f"{WINDRES} is not installed (package binutils-mingw-w64-x86-64); skipping")
        sys.exit(SKIP)
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)

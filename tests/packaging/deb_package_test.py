#!/usr/bin/env python3
"""The Debian package built from the current tree: its control fields, its files, and the program it installs."""

import configparser
import os
import re
import subprocess
import tempfile
import xml.etree.ElementTree as ET

import xsession as xs

CPACK = os.environ["VARO_CPACK"]
CPACK_CONFIG = os.environ["VARO_CPACK_CONFIG"]
VERSION = os.environ["VARO_VERSION"]
SOURCE = os.environ["VARO_SOURCE_DIR"]
PACKAGE = "varo-post"
ID = "example.varo.Post"  # desktop entry and metainfo; icons keep the program's name

# Installed path -> the source file it must be a copy of (None: built, not copied).
FILES = {
    "usr/bin/varo-post": None,
    "usr/libexec/varo-post/varo-post-keeper": None,
    f"usr/share/applications/{ID}.desktop": f"dist/{ID}.desktop",
    f"usr/share/metainfo/{ID}.metainfo.xml": f"dist/{ID}.metainfo.xml",
    f"usr/share/icons/hicolor/32x32/apps/{PACKAGE}.png": "assets/app_icon_32.png",
    f"usr/share/icons/hicolor/64x64/apps/{PACKAGE}.png": "assets/app_icon_64.png",
    f"usr/share/icons/hicolor/scalable/apps/{PACKAGE}.svg": "assets/app_icon.svg",
    f"usr/share/mime/packages/{PACKAGE}.xml": "dist/varo-post.mime.xml",
    "usr/share/icons/hicolor/32x32/mimetypes/application-x-varo-post.png": "assets/app_icon_32.png",
    "usr/share/icons/hicolor/64x64/mimetypes/application-x-varo-post.png": "assets/app_icon_64.png",
    "usr/share/icons/hicolor/scalable/mimetypes/application-x-varo-post.svg": "assets/app_icon.svg",
    f"usr/share/doc/{PACKAGE}/copyright": "LICENSE",
}

# Libraries the program calls directly: dpkg-shlibdeps must have found each one's package.
LIBRARY_PACKAGES = {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libjpeg62-turbo", "libpng16-16", "libgif7",
                    "libxcb1"}


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=240, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} exited {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result.stdout


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


class DebPackageTest(xs.SessionTest):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="varo-deb-")
        out = os.path.join(cls.scratch.name, "out")
        run(CPACK, "-G", "DEB", "--config", CPACK_CONFIG, "-B", out)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError(f"expected one .deb in {out}, found {debs}")
        cls.deb = os.path.join(out, debs[0])
        cls.root = os.path.join(cls.scratch.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def installed(self, path):
        return os.path.join(self.root, path)

    def test_file_name_and_identity_fields(self):
        arch = run("dpkg", "--print-architecture").strip()
        self.assertEqual(os.path.basename(self.deb), f"{PACKAGE}_{VERSION}_{arch}.deb")
        self.assertEqual(self.field("Package"), PACKAGE)
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertTrue(self.field("Maintainer"))
        self.assertTrue(self.field("Description"))

    def test_depends_holds_the_found_libraries_and_the_fonts(self):
        depends = {re.split(r"[\s(]", d.strip())[0] for d in self.field("Depends").split(",")}
        self.assertIn("fonts-wqy-microhei", depends)
        self.assertIn("fonts-noto-color-emoji", depends)
        self.assertLessEqual(LIBRARY_PACKAGES, depends)

    def test_start_loads_no_archive_codec_or_crypto_library(self):
        # The post file needs zlib alone; each library more is loaded and relocated at every start.
        unwanted = ("libzip", "libcrypto", "libssl", "libbz2", "libgnutls", "libmbedcrypto")
        depends = {re.split(r"[\s(]", d.strip())[0] for d in self.field("Depends").split(",")}
        for binary in ("usr/bin/varo-post", "usr/libexec/varo-post/varo-post-keeper"):
            loaded = [line.split()[0] for line in run("ldd", self.installed(binary)).splitlines() if line.strip()]
            for name in unwanted:
                with self.subTest(binary=binary, library=name):
                    self.assertFalse([lib for lib in loaded if lib.startswith(name)], loaded)
        for name in unwanted:
            with self.subTest(package=name):
                self.assertFalse([d for d in depends if d.startswith(name)], depends)

    def test_recommends_qts_wayland_plugin_for_a_session_without_xwayland(self):
        recommends = {re.split(r"[\s(]", d.strip())[0] for d in self.field("Recommends").split(",")}
        self.assertIn("qt6-wayland", recommends)

    def test_package_holds_exactly_the_expected_files(self):
        listing = run("dpkg-deb", "-c", self.deb).splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing if not line.startswith("d")}
        self.assertEqual(files, set(FILES))

    def test_installed_files_are_the_source_files(self):
        for path, source in FILES.items():
            with self.subTest(path):
                self.assertTrue(os.path.isfile(self.installed(path)))
                if source:
                    with open(self.installed(path), "rb") as got, open(os.path.join(SOURCE, source), "rb") as want:
                        self.assertEqual(got.read(), want.read())
        for binary in (self.installed("usr/bin/varo-post"), self.installed("usr/libexec/varo-post/varo-post-keeper")):
            self.assertTrue(os.access(binary, os.X_OK))
            with open(binary, "rb") as f:
                self.assertEqual(f.read(4), b"\x7fELF")

    def test_desktop_entry_and_metainfo_name_the_installed_files(self):
        entry = desktop_entry(self.installed(f"usr/share/applications/{ID}.desktop"))
        self.assertEqual(entry["Name"], xs.TITLE)
        self.assertTrue(os.path.isfile(self.installed(f"usr/bin/{entry['Exec'].split()[0]}")))
        for size, ext in (("32x32", "png"), ("64x64", "png"), ("scalable", "svg")):
            self.assertTrue(os.path.isfile(self.installed(f"usr/share/icons/hicolor/{size}/apps/{entry['Icon']}.{ext}")))

        meta = ET.parse(self.installed(f"usr/share/metainfo/{ID}.metainfo.xml")).getroot()
        self.assertEqual(meta.get("type"), "desktop-application")
        self.assertEqual(meta.findtext("id"), ID)
        self.assertEqual(meta.find("launchable").get("type"), "desktop-id")
        self.assertEqual(meta.findtext("launchable"), f"{ID}.desktop")
        self.assertEqual(meta.find("releases/release").get("version"), VERSION)
        self.assertEqual(meta.findtext("provides/binary"), entry["Exec"].split()[0])

    def test_appstream_finds_the_desktop_entry_in_the_installed_tree(self):
        # The component id must match the desktop file main.cpp names, which is not reverse-DNS.
        run("appstreamcli", "validate-tree", "--no-net", self.root)

    def test_installed_program_shows_its_window_and_ends_cleanly_on_escape(self):
        entry = desktop_entry(self.installed(f"usr/share/applications/{ID}.desktop"))
        session = self.session()
        program = session.start_program(self.installed("usr/bin/varo-post"))
        # Desktops match an X11 window to its entry through the WM_CLASS class.
        wm_class = session.prop(program.window, "WM_CLASS")
        self.assertRegex(wm_class, rf'"{re.escape(entry["StartupWMClass"])}"\s*$')
        # No window manager runs, so the keyboard focus is given directly before the key goes through XTEST.
        session.xdotool("windowfocus", "--sync", program.window)
        session.xdotool("key", "--clearmodifiers", "Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())
        self.assertEqual(session.visible_windows("--name", f"^{xs.TITLE}$"), [])

    def test_installed_program_leaves_its_picture_to_the_installed_keeper(self):
        session = self.session()
        program = session.start_program(self.installed("usr/bin/varo-post"))
        program.double_click(300, 12)
        xs.wait_for(lambda: "image/png" in session.clipboard_targets(), "the clipboard to offer image/png")
        exported = session.clipboard("image/png")
        session.xdotool("windowfocus", "--sync", program.window)
        session.xdotool("key", "--clearmodifiers", "Escape")
        self.assertEqual(program.wait_exit(), 0, program.output())
        self.assertNotIn("clipboard keeper", program.output())
        keepers = session.keepers()
        self.assertEqual(len(keepers), 1)
        self.assertEqual(os.readlink(f"/proc/{keepers[0]}/exe"),
                         os.path.realpath(self.installed("usr/libexec/varo-post/varo-post-keeper")))
        self.assertEqual(session.clipboard("image/png"), exported)
        session.offer_text("copied after the tool")
        xs.wait_for(lambda: not session.keepers(), "the keeper to end once another program copied")


if __name__ == "__main__":
    xs.run()

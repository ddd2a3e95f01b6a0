#!/usr/bin/env python3
"""The post file's type and its opener, as a desktop finds them once the tool is installed: by the Debian package
into a throwaway root, and by `cmake --install` into a prefix. The caches are rebuilt as the packaging does, and
the type is asked for through xdg-utils under the desktops it tells apart."""

import configparser
import os
import signal
import subprocess
import tempfile
import zipfile

import xsession as xs

CPACK = os.environ["VARO_CPACK"]
CPACK_CONFIG = os.environ["VARO_CPACK_CONFIG"]
CMAKE = os.environ["VARO_CMAKE"]
BUILD = os.environ["VARO_BUILD_DIR"]
TYPE = "application/x-varo-post"
ENTRY = "example.varo.Post.desktop"
ICON = "application-x-varo-post"

# Debian's shared-mime-info and desktop-file-utils rebuild their caches from dpkg triggers on these folders, so the
# package carries no scripts of its own; the tests run what the triggers run on the package's tree.
TRIGGERS = {
    "mime/packages": ["update-mime-database", "{share}/mime"],
    "applications": ["update-desktop-database", "-q", "{share}/applications"],
}

# xdg-mime asks GIO under GNOME and Xfce, and File::MimeInfo's `mimetype` on any other desktop.
DESKTOPS = ("GNOME", "XFCE", "")

# Archives by their entries: a post file as the tool writes it (its description first, which the type's magic
# looks for), one whose entries another ZIP tool has put in another order, and an archive of something else.
POST = ("post.json", "avatar.jpg")
REORDERED = ("avatar.jpg", "post.json")
OTHER_ZIP = ("photo.txt",)
# File name -> entries -> the type every desktop must give it. The name decides where it has a type of its own.
FILES = (
    ("client.varopost", POST, TYPE),
    ("CLIENT.VAROPOST", POST, TYPE),
    ("工作室 签名.varopost", POST, TYPE),
    ("reordered.varopost", REORDERED, TYPE),
    # As a chat or a browser saves a file under a name without its extension.
    ("朋友圈帖子", POST, TYPE),
    ("reordered", REORDERED, "application/zip"),
    ("photos.zip", OTHER_ZIP, "application/zip"),
    ("photos", OTHER_ZIP, "application/zip"),
    ("client.varopost.zip", POST, "application/zip"),
)


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=240, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} exited {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result.stdout


def write_archive(path, entries):
    with zipfile.ZipFile(path, "w") as archive:
        for name in entries:
            archive.writestr(name, '{"version": 1}' if name == "post.json" else "not a post")


class Opened(xs.Program):
    """The tool as a desktop's opener starts it; the opener may hand it over and end."""

    def __init__(self, session, command, env):
        self.session = session
        self.proc = session.spawn("varo-post", command, env=env)
        self.window = xs.wait_for(self._find_window, "the post window to be mapped")
        self.wait_until_painted()

    def _find_window(self):
        if self.proc.poll() not in (None, 0):
            raise AssertionError(f"the opener ended with {self.proc.returncode}: {self.output()}")
        found = [w for w in self.session.visible_windows("--class", xs.WM_CLASS)
                 if self.session.xdotool("getwindowname", w).rstrip("\n") == xs.TITLE]
        return found[0] if len(found) == 1 else None

    @property
    def pid(self):
        return int(self.session.xdotool("getwindowpid", self.window))

    def executable(self):
        return os.readlink(f"/proc/{self.pid}/exe")

    def arguments(self):
        """What the program was given after its own name."""
        with open(f"/proc/{self.pid}/cmdline", "rb") as f:
            return [a.decode() for a in f.read().split(b"\0")[1:-1]]


class Association:
    """What every install must give, opening a post file as a file manager does included; a subclass installs into
    self.prefix (the folder holding bin/ and share/)."""

    scratch = prefix = None
    # A package leaves the caches to the system's triggers; an install straight into a prefix brings them up to date.
    packaged = True

    @classmethod
    def install(cls):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="varo-assoc-")
        cls.install()
        share = cls.share()
        for folder, command in TRIGGERS.items():
            if not os.path.isdir(os.path.join(share, folder)):
                raise AssertionError(f"nothing installed in {folder}, where the packaging's trigger looks")
            if not cls.packaged:
                continue
            result = subprocess.run([part.format(share=share) for part in command], env=cls.env(),
                                    capture_output=True, text=True, timeout=60)
            # Both say what they skip (a malformed type, an entry they cannot read) and go on.
            if result.returncode != 0 or result.stdout or result.stderr:
                raise AssertionError(f"{command[0]} exited {result.returncode}: {result.stdout}{result.stderr}")
        cls.files = os.path.join(cls.scratch.name, "files")
        os.mkdir(cls.files)
        for name, entries, _ in FILES:
            write_archive(os.path.join(cls.files, name), entries)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    @classmethod
    def share(cls):
        return os.path.join(cls.prefix, "share")

    @classmethod
    def env(cls, desktop="", base=None):
        """base (by default a home of the test's own) with the installed tree found before the system's, as a
        prefix in a user's profile is."""
        if base is None:
            home = os.path.join(cls.scratch.name, "home")
            base = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
            base.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"))
        env = {k: v for k, v in base.items() if k != "XDG_CURRENT_DESKTOP"}
        env.update(XDG_DATA_DIRS=f"{cls.share()}:/usr/share", PATH=f"{cls.prefix}/bin:{os.environ['PATH']}")
        if desktop:
            env["XDG_CURRENT_DESKTOP"] = desktop
        return env

    def xdg_mime(self, desktop, *args):
        return run("xdg-mime", "query", *args, env=self.env(desktop)).strip()

    def test_each_desktop_gives_post_files_their_type_by_name_or_first_entry_and_other_archives_theirs(self):
        for desktop in DESKTOPS:
            for name, _, want in FILES:
                with self.subTest(desktop=desktop or "other", file=name):
                    self.assertEqual(self.xdg_mime(desktop, "filetype", os.path.join(self.files, name)), want)

    def test_each_desktop_names_the_tool_as_the_types_default(self):
        for desktop in DESKTOPS:
            with self.subTest(desktop=desktop or "other"):
                self.assertEqual(self.xdg_mime(desktop, "default", TYPE), ENTRY)

    def test_the_type_is_a_zip_drawn_with_an_installed_icon_of_the_tool(self):
        info = run("gio", "info", "-a", "standard::content-type,standard::icon",
                   os.path.join(self.files, FILES[0][0]), env=self.env("GNOME"))
        self.assertIn(f"standard::content-type: {TYPE}", info)
        self.assertIn(ICON, info)
        for size, ext in (("32x32", "png"), ("64x64", "png"), ("scalable", "svg")):
            with self.subTest(size=size):
                icon = os.path.join(self.share(), f"icons/hicolor/{size}/mimetypes/{ICON}.{ext}")
                tool = os.path.join(self.share(), f"icons/hicolor/{size}/apps/varo-post.{ext}")
                with open(icon, "rb") as got, open(tool, "rb") as want:
                    self.assertEqual(got.read(), want.read())
        self.assertEqual(run("mimetype", "--brief", "--describe", "--language=zh_CN",
                             os.path.join(self.files, FILES[0][0]), env=self.env()).strip(), "Varo摄影朋友圈帖子")

    def test_the_entry_takes_the_file_it_is_given(self):
        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str
        parser.read(os.path.join(self.share(), "applications", ENTRY), encoding="utf-8")
        entry = parser["Desktop Entry"]
        self.assertEqual(entry["Exec"], "varo-post %f")
        self.assertIn(TYPE, entry["MimeType"].split(";"))

    def test_opening_a_post_file_starts_the_installed_tool_with_its_path(self):
        # xdg-open runs the entry's command itself on other desktops, and hands it to GIO under GNOME.
        for desktop in ("", "GNOME"):
            with self.subTest(desktop=desktop or "other"):
                session = self.session()
                path = os.path.join(self.files, "工作室 签名.varopost")
                env = dict(self.env(desktop, session.env), QT_LOGGING_RULES="varo.app.post.debug=true")
                program = Opened(session, ["xdg-open", path], env)
                self.assertEqual(program.executable(), os.path.realpath(os.path.join(self.prefix, "bin", "varo-post")))
                self.assertEqual(program.arguments(), [path])
                xs.wait_for(lambda: f"opened post file {path}\n" in program.output(), "the tool to open the post")
                # Ended from outside, a close whatever the tool shows over its window about the file.
                os.kill(program.pid, signal.SIGTERM)
                xs.wait_for(lambda: not session.visible_windows("--class", xs.WM_CLASS), "the window to close")


class DebianPackage(Association, xs.SessionTest):
    @classmethod
    def install(cls):
        out = os.path.join(cls.scratch.name, "out")
        run(CPACK, "-G", "DEB", "--config", CPACK_CONFIG, "-B", out)
        (deb,) = [os.path.join(out, f) for f in os.listdir(out) if f.endswith(".deb")]
        root, admin = os.path.join(cls.scratch.name, "root"), os.path.join(cls.scratch.name, "dpkg")
        os.mkdir(root)
        for folder in ("updates", "info"):
            os.makedirs(os.path.join(admin, folder))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        # The root's database is empty, so the libraries the package depends on are the host's, not listed there.
        run("dpkg", f"--instdir={root}", f"--admindir={admin}", "--force-depends", "--force-not-root",
            "--install", deb)
        cls.prefix = os.path.join(root, "usr")


class CmakeInstall(Association, xs.SessionTest):
    packaged = False

    @classmethod
    def install(cls):
        cls.prefix = os.path.join(cls.scratch.name, "prefix")
        run(CMAKE, "--install", BUILD, "--prefix", cls.prefix)


if __name__ == "__main__":
    xs.run()

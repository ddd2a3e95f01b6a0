#!/usr/bin/env python3
"""The post drawn alike under the locales its users run and with the Chinese faces Debian's desktops install: the
window, the double-click export and the 1176 x 2124 picture, pixel for pixel, with the clock stopped."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import os

import xsession as xs
from xsession import CONTROL, WINDOW_H, WINDOW_W, wait_for

ICON_STRIP = (300, 12)
POST_TEXT = CONTROL["编辑框1"]
POST_TEXT_POINT = (230, 280)
PICTURE_W, PICTURE_H = 1176, 2124
# Emoji after Chinese text, pasted into the post text.
EMOJI_LINE = "老张：好看😍😍 今天"

LOCALES = ("C.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8")
# A desktop with Noto CJK beside WenQuanYi (Debian's Chinese desktop task), and one with WenQuanYi alone.
FONT_SETS = {
    "with Noto CJK": {},
    "without Noto CJK": {"FONTCONFIG_FILE": os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fonts",
                                                         "without-noto-cjk.conf")},
}
# Two emoji 19 pixels high are mostly their yellow faces.
EMOJI_WARM = 120
# Messages the tool writes when it cannot find the faces it draws with.
FACE_WARNINGS = ("none of the text faces is installed", "the colour emoji face is not installed")


def warm_pixels(image, rect):
    """Pixels of a colour emoji's yellow face and red hearts; no text of the post is warm, an outline emoji is drawn
    in the text colour."""
    count = 0
    for y in range(rect.y, rect.y + rect.h):
        for x in range(rect.x, rect.x + rect.w):
            r, _, b = image.pixel(x, y)
            if r >= 180 and b <= 120 and r - b >= 100:
                count += 1
    return count


class Locales(xs.SessionTest):
    def pictures(self, locale, fonts):
        """What one run shows, the window, the export and the big picture, of the default post and of the post
        with the emoji line in its text; each checked for colour emoji and for warnings about the faces. The run's
        X server ends with it: another test may take its display number next."""
        session = xs.Session(window_manager=True)
        try:
            program = session.start_program(extra_env={"LANG": locale, "LC_ALL": locale, **xs.frozen_clock(), **fonts})
            try:
                return self.look_at(session, program)
            except AssertionError as failure:
                raise AssertionError(f"{failure}\n--- varo-post output ---\n{program.output()}") from None
            finally:
                # Another program takes the clipboard, so no keeper takes the tool's picture over.
                session.offer_text("done")
                program.proc.terminate()
                program.wait_exit()
                self.assertEqual(session.end_keepers(), 0, "a clipboard keeper ran after the tool")
        finally:
            session.close()

    def look_at(self, session, program):
        shown = {"window": session.window_shot(program.window), "export": self.export(session, program),
                 "picture": self.picture(session)}
        session.offer_text(EMOJI_LINE)
        program.click(*POST_TEXT_POINT)
        session.key("ctrl+a", "ctrl+v")
        # The window's post text shows the caret, which blinks: it is checked for colour, not compared.
        text = lambda: program.area(POST_TEXT)
        wait_for(lambda: warm_pixels(text(), xs.Rect(0, 0, POST_TEXT.w, POST_TEXT.h)) >= EMOJI_WARM,
                 "the pasted emoji to show in colour in the window")
        shown["export with emoji"] = self.export(session, program)
        shown["picture with emoji"] = self.picture(session)
        for what, scale in (("export with emoji", 1), ("picture with emoji", 3)):
            area = xs.Rect(POST_TEXT.x * scale, POST_TEXT.y * scale, POST_TEXT.w * scale, POST_TEXT.h * scale)
            self.assertGreaterEqual(warm_pixels(shown[what], area), EMOJI_WARM * scale * scale,
                                    f"colour emoji in the {what}")
        output = program.output()
        for warning in FACE_WARNINGS:
            self.assertNotIn(warning, output)
        return shown

    def export(self, session, program):
        session.offer_text("before the export")
        program.double_click(*ICON_STRIP)
        return self.clipboard_picture(session, (WINDOW_W, WINDOW_H))

    def picture(self, session):
        session.offer_text("before the picture")
        session.key("ctrl+shift+c")
        return self.clipboard_picture(session, (PICTURE_W, PICTURE_H))

    def clipboard_picture(self, session, size):
        wait_for(lambda: "image/png" in session.clipboard_targets(), "the clipboard to offer image/png")
        path = os.path.join(session.dir, f"picture{len(os.listdir(session.dir))}.png")
        with open(path, "wb") as out:
            out.write(session.clipboard("image/png"))
        image = xs.Image.from_file(path)
        self.assertEqual((image.width, image.height), size)
        return image

    def test_every_locale_and_font_set_draws_the_post_as_c_does(self):
        reference = None
        for fonts_name, fonts in FONT_SETS.items():
            for locale in LOCALES:
                with self.subTest(locale=locale, fonts=fonts_name):
                    shown = self.pictures(locale, fonts)
                    reference = reference or shown
                    for what, image in shown.items():
                        self.assert_unchanged(image.differing(reference[what]),
                                              f"the {what} under {locale} {fonts_name}, against C.UTF-8")


if __name__ == "__main__":
    xs.main()

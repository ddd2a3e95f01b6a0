#!/usr/bin/env python3
"""The open dialog follows the desktop's language: Qt's own translations, chosen from the environment."""

import sys

sys.dont_write_bytecode = True  # keeps the source tree free of __pycache__

import xsession as xs
from xsession import wait_for


class DialogLanguage(xs.SessionTest):
    def dialog_title(self, lang):
        session = self.session(window_manager=True)
        # The C library needs no generated locale for this: Qt reads the language from the variables.
        program = session.start_program(extra_env={"LANG": lang, "LC_ALL": lang})
        program.double_click(100, 100)
        dialogs = wait_for(program.other_windows, "the open dialog")
        self.assertEqual(len(dialogs), 1, dialogs)
        title = session.xdotool("getwindowname", str(dialogs[0])).strip()
        session.key("Escape")
        wait_for(lambda: not program.other_windows(), "the open dialog to close")
        return title

    def test_the_dialog_title_is_in_the_desktops_language(self):
        for lang, title in [("zh_CN.UTF-8", "打开"), ("en_US.UTF-8", "Open"), ("C.UTF-8", "Open")]:
            with self.subTest(lang):
                self.assertEqual(self.dialog_title(lang), title)


if __name__ == "__main__":
    xs.main()

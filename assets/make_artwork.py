#!/usr/bin/python3
"""Regenerates every default artwork file in this directory (needs numpy and Pillow).

Usage: ./make_artwork.py [name ...]   names: icons cover avatar main cover3x avatar3x main3x (default: all)

The *3x names draw the same pictures at three times the file's pixels (rendered finer), which the tool uses for its
1176 x 2124 picture.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from artwork import icons  # noqa: E402


def build_icons():
    icons.icon_strip(os.path.join(HERE, "icon_strip.png"))
    icons.heart(os.path.join(HERE, "heart.png"))
    icons.dots(os.path.join(HERE, "dots.png"))
    icons.app_icons(HERE)


def build_cover():
    from artwork import cover
    cover.render(os.path.join(HERE, "cover.jpg"))


def build_avatar():
    from artwork import cat
    cat.render(os.path.join(HERE, "avatar.jpg"))


def build_main():
    from artwork import dog
    dog.render(os.path.join(HERE, "main.jpg"))


def build_cover3x():
    from artwork import cover
    cover.S = 3  # the working resolution must exceed the file's
    cover.render(os.path.join(HERE, "cover_3x.jpg"), scale=3)


def build_avatar3x():
    from artwork import cat
    cat.render(os.path.join(HERE, "avatar_3x.jpg"), scale=3)


def build_main3x():
    from artwork import dog
    dog.S = 3
    dog.RW, dog.RH = dog.W * 3, dog.H * 3
    dog.render(os.path.join(HERE, "main_3x.jpg"), scale=3)


TARGETS = {"icons": build_icons, "cover": build_cover, "avatar": build_avatar, "main": build_main,
           "cover3x": build_cover3x, "avatar3x": build_avatar3x, "main3x": build_main3x}

if __name__ == "__main__":
    names = sys.argv[1:] or list(TARGETS)
    for n in names:
        print("rendering", n, flush=True)
        TARGETS[n]()

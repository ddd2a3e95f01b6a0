#!/usr/bin/python3
"""Regenerates every default artwork file in this directory (needs numpy and Pillow).

Usage: ./make_artwork.py [name ...]   names: icons cover avatar main (default: all)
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


TARGETS = {"icons": build_icons, "cover": build_cover, "avatar": build_avatar, "main": build_main}

if __name__ == "__main__":
    names = sys.argv[1:] or list(TARGETS)
    for n in names:
        print("rendering", n, flush=True)
        TARGETS[n]()

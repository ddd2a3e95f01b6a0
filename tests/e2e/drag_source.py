#!/usr/bin/env python3
"""A drag source in another X client, written with GTK 3 as file managers and browsers are.

    drag_source.py TITLE (--uri URI... | --data MIME-TYPE FILE | --browser-image FILE URL)

Shows a small window named TITLE; a left-button drag started in it offers the URIs as text/uri-list in their
order (as Thunar drags the files selected in it), or the
file's bytes as MIME-TYPE, or a web page's image as Chromium's browsers drag one: the URL as text/x-moz-url
and text/plain, an <img> of it as text/html, XdndDirectSave0, and the file's bytes as application/octet-stream. Reports on standard output, one line each, flushed: "ready" once shown,
"accepted <action>" or "refused" whenever the window under the pointer answers differently, "sent <target>"
when the drop asked for the data, and "end" when the drag is over.
"""

import argparse
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("title")
    offer = parser.add_mutually_exclusive_group(required=True)
    offer.add_argument("--uri", nargs="+")
    offer.add_argument("--data", nargs=2, metavar=("MIME_TYPE", "FILE"))
    offer.add_argument("--browser-image", nargs=2, metavar=("FILE", "URL"))
    args = parser.parse_args()

    window = Gtk.Window(title=args.title)
    window.set_default_size(160, 120)
    window.move(20, 20)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag from here"))
    window.add(area)

    actions = Gdk.DragAction.COPY
    if args.uri:
        targets = Gtk.TargetList.new([])
        targets.add_uri_targets(0)
        payloads = {}
    elif args.data:
        mime, path = args.data
        with open(path, "rb") as f:
            payloads = {mime: f.read()}
    else:
        path, url = args.browser_image
        with open(path, "rb") as f:
            picture = f.read()
        # In the order Chromium lists them; the address goes with the bytes but no image/* and no text/uri-list.
        payloads = {
            "text/x-moz-url": f"{url}\npicture".encode("utf-16-le"),
            "text/plain": url.encode(),
            "text/html": f'<img src="{url}" alt="picture">'.encode(),
            "XdndDirectSave0": b"picture.png",
            "application/octet-stream": picture,
        }
        actions = Gdk.DragAction.COPY | Gdk.DragAction.LINK | Gdk.DragAction.MOVE
    if payloads:
        targets = Gtk.TargetList.new([Gtk.TargetEntry.new(mime, 0, i) for i, mime in enumerate(payloads)])
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], actions)
    area.drag_source_set_target_list(targets)

    def data_get(_widget, _context, selection, _info, _time):
        target = selection.get_target().name()
        if args.uri:
            selection.set_uris(args.uri)
        else:
            selection.set(selection.get_target(), 8, payloads[target])
        say(f"sent {target}")

    answer = {"last": None}

    def watch(context):
        if answer["last"] == "ended":
            return False
        # The destination's answer to the last position: what the pointer shows.
        action = context.get_selected_action()
        line = f"accepted {action.value_nicks[0]}" if action else "refused"
        if context.get_dest_window() is not None and line != answer["last"]:
            answer["last"] = line
            say(line)
        return True

    def begin(_widget, context):
        say("begin")
        GLib.timeout_add(10, watch, context)

    def end(_widget, _context):
        answer["last"] = "ended"
        say("end")

    area.connect("drag-data-get", data_get)
    area.connect("drag-begin", begin)
    area.connect("drag-end", end)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: say("ready"))
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# A GTK window with a text field for the typing tests, the counterpart of key_receiver: prints
# "ready" once the field has the keyboard focus, then every change of its text as one JSON string a
# line and the key symbol of every key press as "key 0x...".
#
#   gtk_key_receiver.py [--multiline] [--busy-after-first-change SECONDS]
#
# --busy-after-first-change keeps the main loop busy once, as a toolkit is while it loads fonts
# for a script it has not shown yet: key events wait unhandled meanwhile.
import argparse
import json
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--multiline", action="store_true")
parser.add_argument("--busy-after-first-change", type=float, default=0)
options = parser.parse_args()

window = Gtk.Window(title="gtk key receiver")
window.set_default_size(800, 120 if options.multiline else 60)
busy = [options.busy_after_first_change]


def report(text):
    sys.stdout.write(json.dumps(text) + "\n")
    sys.stdout.flush()
    if busy[0] > 0:
        time.sleep(busy[0])
        busy[0] = 0


if options.multiline:
    field = Gtk.TextView()
    buffer = field.get_buffer()
    buffer.connect("changed", lambda b: report(b.get_text(b.get_start_iter(), b.get_end_iter(), True)))
else:
    field = Gtk.Entry()
    field.connect("changed", lambda e: report(e.get_text()))


def key_pressed(widget, event):
    sys.stdout.write("key 0x%x\n" % event.keyval)
    sys.stdout.flush()
    return False


field.connect("key-press-event", key_pressed)
window.add(field)
window.connect("destroy", Gtk.main_quit)
window.show_all()


def until_ready():
    if window.is_active() and field.has_focus():
        sys.stdout.write("ready\n")
        sys.stdout.flush()
        return False
    window.present()
    field.grab_focus()
    return True


GLib.timeout_add(20, until_ready)
Gtk.main()

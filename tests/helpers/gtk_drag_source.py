# A native Wayland drag source for the end-to-end tests: a GTK window over the whole output
# that drags the file URLs it is given as soon as the primary button moves it, offering copy
# and move (only move with --move-only), and says on its output what happens ("mapped",
# "drag-begin", "data-asked", "drag-end", "drag-failed <why>", "asked-to-delete").
#
#   python3 gtk_drag_source.py [--move-only] URL...
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


move_only = sys.argv[1:2] == ['--move-only']
urls = sys.argv[2:] if move_only else sys.argv[1:]
window = Gtk.Window(title='drag source')
area = Gtk.EventBox()
area.add(Gtk.Label(label='drag from here'))
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new('text/uri-list', 0, 0)],
                     Gdk.DragAction.MOVE if move_only else Gdk.DragAction.COPY | Gdk.DragAction.MOVE)


def give(widget, context, selection, info, time):
    selection.set_uris(urls)
    say('data-asked')


area.connect('drag-begin', lambda *_: say('drag-begin'))
area.connect('drag-data-get', give)
area.connect('drag-end', lambda *_: say('drag-end'))
area.connect('drag-failed', lambda widget, context, why: (say('drag-failed', int(why)), False)[1])
# A source told to move would delete the file once the drop is done: the test sees it.
area.connect('drag-data-delete', lambda *_: say('asked-to-delete'))
window.connect('map-event', lambda *_: (say('mapped'), False)[1])
window.connect('destroy', Gtk.main_quit)
window.maximize()
window.show_all()
Gtk.main()

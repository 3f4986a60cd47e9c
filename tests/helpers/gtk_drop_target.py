# A native Wayland drop target for the end-to-end tests: a plain GTK window of the given title
# that takes file URLs, copying, and says on its output what happens ("mapped", "motion",
# "dropped URL...").
#
#   python3 gtk_drop_target.py TITLE
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


window = Gtk.Window(title=sys.argv[1])
window.set_default_size(300, 300)
area = Gtk.EventBox()
area.add(Gtk.Label(label='drop here'))
window.add(area)
area.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new('text/uri-list', 0, 0)], Gdk.DragAction.COPY)
motions = 0


def moved(widget, context, x, y, time):
    global motions
    motions += 1
    if motions == 1:
        say('motion')
    return False


def received(widget, context, x, y, selection, info, time):
    say('dropped', *selection.get_uris())


area.connect('drag-motion', moved)
area.connect('drag-data-received', received)
window.connect('map-event', lambda *_: (say('mapped'), False)[1])
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()

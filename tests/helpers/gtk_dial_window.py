# Stands for the app's dial window in the GNOME Shell tests: a plain GTK window with the dial
# window's app id ("org.kestrove.Kestrove.Dial"), 300x300 and undecorated, shown on "show" and
# hidden on "hide" from stdin, saying "mapped" on stdout each time it is shown. With --serve it also holds the app's
# bus name and answers as the app does (Ready, Keys, OpenAt; it shows its window on OpenAt), so
# that the window comes from the process that owns the name.
import sys

import gi

gi.require_version('Gtk', '3.0')
from gi.repository import Gio, GLib, Gtk  # noqa: E402

GLib.set_prgname('org.kestrove.Kestrove.Dial')
INTERFACE = '''<node><interface name="org.kestrove.Dial">
<method name="Ready"><arg type="i" direction="in"/></method>
<method name="Keys"><arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="OpenAt"><arg type="s" direction="in"/><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
<signal name="KeysChanged"><arg type="s"/><arg type="s"/></signal>
</interface></node>'''


def say(*words):
    print(*words, flush=True)


window = Gtk.Window(title='dial')
window.set_decorated(False)
window.set_default_size(300, 300)
window.add(Gtk.Label(label='dial'))
window.connect('map-event', lambda *a: (say('mapped'), False)[1])
window.connect('delete-event', lambda *a: True)


def show():
    window.show_all()


def command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    word = line.strip()
    if word == 'show':
        show()
    elif word == 'hide':
        window.hide()
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.IO_IN | GLib.IO_HUP, command)

if '--serve' in sys.argv:
    keys = sys.argv[sys.argv.index('--serve') + 1:sys.argv.index('--serve') + 3]

    def called(connection, sender, path, iface, method, parameters, invocation):
        say(method, *parameters.unpack())
        if method == 'Keys':
            invocation.return_value(GLib.Variant('(ss)', tuple(keys)))
            return
        invocation.return_value(None)
        if method == 'OpenAt':
            show()

    # The object is there before the name: the extension calls as soon as it sees the name.
    def connected(connection, name):
        node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
        connection.register_object('/org/kestrove/Dial', node.interfaces[0], called, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, 'org.kestrove.Kestrove', Gio.BusNameOwnerFlags.NONE, connected,
                     lambda *a: say('serving'), lambda *a: say('name lost'))

say('started')
Gtk.main()

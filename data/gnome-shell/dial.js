// The dial keys inside GNOME Shell. The form's head before this (imports for GNOME 43 and 44,
// ES modules from 45) gives GLib, Gio, Meta, Shell, Clutter, Main and shellMajor, the shell's
// major version.
//
// The app serves org.kestrove.Dial on the session bus. While it is there this calls Ready with
// the extension's version, asks Keys for the two dials' accelerators and grabs them, following
// KeysChanged; a key pressed calls OpenAt with the pointer's position. From GNOME 46 on, the
// shell tells of a drag in progress, and the file key (Alt unless the settings pick another)
// pressed during it opens the file dial as on X11.
// The window the app shows in answer is placed centred on the pointer and kept above.

const kBusName = 'org.kestrove.Kestrove';
const kObjectPath = '/org/kestrove/Dial';
const kInterface = 'org.kestrove.Dial';
const kVersion = @KESTROVE_GNOME_EXTENSION_VERSION@;
// The Wayland app id of the window the app draws its dial in (kDialWindowAppId in the app);
// its other windows, on XWayland, are never moved.
const kDialWindowClass = 'org.kestrove.Kestrove.Dial';
// How long after a key the app's next window is taken for the dial it opened.
const kPlaceWithinUs = 3 * 1000 * 1000;
const kCallTimeoutMs = 5000;
// The keys the app has by default, grabbed until it says its own, so that a key pressed while
// it is not running says so.
const kDefaultKeys = ['<Alt>z', '<Alt><Super>x'];
const kDials = ['files', 'tools'];

class DialKeys {
    enable() {
        this._cancellable = new Gio.Cancellable();
        this._owner = null;
        this._ownerPid = 0;
        this._keys = this._keys || kDefaultKeys.slice();
        this._actions = new Map();
        this._pending = null;
        this._firstFrames = [];
        this._drag = null;
        this._grab(this._keys);
        this._acceleratorId = global.display.connect('accelerator-activated',
            (display, action) => this._activated(action));
        this._windowId = global.display.connect('window-created', (display, window) => this._created(window));
        this._keysChangedId = Gio.DBus.session.signal_subscribe(kBusName, kInterface, 'KeysChanged', kObjectPath,
            null, Gio.DBusSignalFlags.NONE, (connection, sender, path, iface, signal, parameters) => {
                if (sender === this._owner) this._grab(parameters.deep_unpack());
            });
        this._watchId = Gio.bus_watch_name(Gio.BusType.SESSION, kBusName, Gio.BusNameWatcherFlags.NONE,
            (connection, name, owner) => this._appeared(owner), () => this._vanished());
        if (shellMajor >= 46) this._followDrags();
    }

    disable() {
        this._cancellable.cancel();
        Gio.bus_unwatch_name(this._watchId);
        Gio.DBus.session.signal_unsubscribe(this._keysChangedId);
        global.display.disconnect(this._acceleratorId);
        global.display.disconnect(this._windowId);
        for (const [actor, id] of this._firstFrames) actor.disconnect(id);
        this._firstFrames = [];
        this._stopFollowingDrags();
        this._ungrab();
        this._owner = null;
        this._pending = null;
    }

    _call(method, parameters, replyType, done) {
        Gio.DBus.session.call(this._owner, kObjectPath, kInterface, method, parameters, replyType,
            Gio.DBusCallFlags.NO_AUTO_START, kCallTimeoutMs, this._cancellable, (connection, result) => {
                let reply = null;
                let error = null;
                try {
                    reply = connection.call_finish(result);
                } catch (e) {
                    if (e.matches(Gio.IOErrorEnum, Gio.IOErrorEnum.CANCELLED)) return;
                    error = e;
                }
                if (done) done(reply, error);
                else if (error) console.warn(`Kestrove's ${method} failed: ${error.message}`);
            });
    }

    _appeared(owner) {
        this._owner = owner;
        this._ownerPid = 0;
        // The app's windows are told from another program's of the same class by its process.
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [owner]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, kCallTimeoutMs, this._cancellable, (connection, result) => {
                try {
                    const [pid] = connection.call_finish(result).deep_unpack();
                    if (this._owner === owner) this._ownerPid = pid;
                } catch (e) {
                    if (!e.matches(Gio.IOErrorEnum, Gio.IOErrorEnum.CANCELLED))
                        console.warn(`Kestrove's process is not known: ${e.message}`);
                }
            });
        this._call('Ready', new GLib.Variant('(i)', [kVersion]), null, null);
        this._call('Keys', null, new GLib.VariantType('(ss)'), (reply, error) => {
            if (error) console.warn(`Kestrove did not say its keys: ${error.message}`);
            else if (this._owner === owner) this._grab(reply.deep_unpack());
        });
    }

    _vanished() {
        // The keys stay grabbed: pressed now, they say the app is not running.
        this._owner = null;
        this._ownerPid = 0;
        this._pending = null;
    }

    _grab(keys) {
        this._ungrab();
        this._keys = keys;
        keys.forEach((accelerator, i) => {
            if (!accelerator) return;
            const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
            if (action === Meta.KeyBindingAction.NONE) {
                console.warn(`Kestrove's key ${accelerator} could not be taken`);
                return;
            }
            // NORMAL is also the mode during another program's drag.
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NORMAL);
            this._actions.set(action, kDials[i]);
        });
    }

    _ungrab() {
        for (const action of this._actions.keys()) {
            global.display.ungrab_accelerator(action);
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NONE);
        }
        this._actions.clear();
    }

    _activated(action) {
        const dial = this._actions.get(action);
        if (dial) this._open(dial);
    }

    _open(dial) {
        if (!this._owner) {
            Main.notify('Kestrove is not running', 'Start Kestrove to open its dials.');
            return;
        }
        const [x, y] = global.get_pointer();
        this._pending = {dial, until: GLib.get_monotonic_time() + kPlaceWithinUs};
        this._call('OpenAt', new GLib.Variant('(sii)', [dial, x, y]), null, (reply, error) => {
            if (!error) return;
            this._pending = null;
            console.warn(`Kestrove did not open its dial: ${error.message}`);
            Main.notify('Kestrove did not answer', 'Its dial could not be opened.');
        });
    }

    _ours(window) {
        return this._ownerPid > 0 && window.get_pid() === this._ownerPid &&
            window.get_wm_class() === kDialWindowClass;
    }

    _created(window) {
        if (!this._waiting() || window.get_pid() !== this._ownerPid) return;
        const actor = window.get_compositor_private();
        if (!actor) {
            this._placeIfOurs(window);
            return;
        }
        // A Wayland window has its class and its size once it has drawn.
        const entry = [actor, 0];
        entry[1] = actor.connect('first-frame', () => {
            actor.disconnect(entry[1]);
            this._firstFrames = this._firstFrames.filter(e => e !== entry);
            this._placeIfOurs(window);
        });
        this._firstFrames.push(entry);
    }

    _waiting() {
        return this._pending !== null && GLib.get_monotonic_time() <= this._pending.until;
    }

    _placeIfOurs(window) {
        if (!this._waiting() || !this._ours(window)) return;
        const dial = this._pending.dial;
        this._pending = null;
        this._place(window, dial);
    }

    _place(window, dial) {
        const [x, y] = global.get_pointer();
        const frame = window.get_frame_rect();
        window.make_above();
        window.raise();
        window.move_frame(true, x - Math.floor(frame.width / 2), y - Math.floor(frame.height / 2));
        // The tools dial is clicked and typed in; the file dial only takes the drop.
        if (dial === 'tools') window.activate(global.get_current_time());
    }

    // The file key of the settings, which the file dial's chord carries: the chord is that key
    // and Z, with Alt added to Shift or Control.
    _fileKeyMask() {
        const chord = this._keys[0] || '';
        if (chord.includes('<Shift>')) return Clutter.ModifierType.SHIFT_MASK;
        if (chord.includes('<Control>')) return Clutter.ModifierType.CONTROL_MASK;
        return Clutter.ModifierType.MOD1_MASK;
    }

    _followDrags() {
        const dnd = global.backend.get_dnd();
        const check = () => {
            const alt = (global.get_pointer()[2] & this._fileKeyMask()) !== 0;
            if (alt && !this._drag.alt) this._open('files');
            this._drag.alt = alt;
        };
        this._drag = {dnd, alt: false, poll: 0, ids: []};
        this._drag.ids.push(dnd.connect('dnd-enter', () => {
            this._drag.alt = (global.get_pointer()[2] & this._fileKeyMask()) !== 0;
            // Alt pressed while the pointer rests moves nothing: the drag's own signals don't come.
            if (!this._drag.poll) {
                this._drag.poll = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 50, () => {
                    check();
                    return GLib.SOURCE_CONTINUE;
                });
            }
        }));
        this._drag.ids.push(dnd.connect('dnd-position-change', () => check()));
        this._drag.ids.push(dnd.connect('dnd-leave', () => this._dragEnded()));
    }

    _dragEnded() {
        if (this._drag.poll) GLib.source_remove(this._drag.poll);
        this._drag.poll = 0;
        this._drag.alt = false;
    }

    _stopFollowingDrags() {
        if (!this._drag) return;
        this._dragEnded();
        for (const id of this._drag.ids) this._drag.dnd.disconnect(id);
        this._drag = null;
    }
}

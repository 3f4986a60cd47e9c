// For the tests' own headless shell only, never a user's: the shell answers Eval and takes
// screenshots for any caller on its bus once it runs in unsafe mode, which the test needs to
// read where windows and the pointer are and to picture what the shell shows.
const Main = imports.ui.main;

class Unlock {
    enable() {
        // The shell announces unsafe mode with a banner over the top of the screen; the tests'
        // pictures are of what the app shows, so the banner goes (the panel's indicator stays).
        const before = new Set(Main.messageTray.getSources());
        global.context.unsafe_mode = true;
        for (const source of Main.messageTray.getSources()) {
            if (!before.has(source))
                source.destroy();
        }
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}

function init() {
    return new Unlock();
}

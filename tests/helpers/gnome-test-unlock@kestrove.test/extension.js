// For the tests' own headless shell only, never a user's: the shell answers Eval and takes
// screenshots for any caller on its bus once it runs in unsafe mode, which the test needs to
// read where windows and the pointer are and to picture what the shell shows.
class Unlock {
    enable() {
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}

function init() {
    return new Unlock();
}

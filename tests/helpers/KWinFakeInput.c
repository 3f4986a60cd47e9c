/* Plays a user's pointer and keyboard on a headless KWin through its fake-input protocol, for
   the tests. Reads one command a line from stdin and answers "ok" once KWin has it:
     move X Y     the pointer to X,Y in global logical coordinates
     press BTN    a pointer button down (272 is the left one), release BTN up
     down KEY     a key down by its evdev code (56 left Alt, 44 Z), up KEY up
   Exits when stdin closes, or with 1 when KWin offers no fake input. */

#include "kwin-fake-input-client.h"

#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4);
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

int main(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fprintf(stderr, "the compositor offers no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "kestrove-tests", "the tests play a user");
    wl_display_roundtrip(display);
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        double x = 0, y = 0;
        unsigned code = 0;
        if (sscanf(line, "move %lf %lf", &x, &y) == 2)
            org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(x), wl_fixed_from_double(y));
        else if (sscanf(line, "press %u", &code) == 1)
            org_kde_kwin_fake_input_button(fake, code, 1);
        else if (sscanf(line, "release %u", &code) == 1)
            org_kde_kwin_fake_input_button(fake, code, 0);
        else if (sscanf(line, "down %u", &code) == 1)
            org_kde_kwin_fake_input_keyboard_key(fake, code, 1);
        else if (sscanf(line, "up %u", &code) == 1)
            org_kde_kwin_fake_input_keyboard_key(fake, code, 0);
        else {
            printf("unknown\n");
            continue;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        printf("ok\n");
    }
    wl_display_disconnect(display);
    return 0;
}

#!/bin/bash
# From the dial key to the dial on screen, against a bare program that polls for Alt.
#
#   bench/dial-latency.sh [BUILD_DIR] [TRIES]
#
# Starts the app fresh in a desktop of its own (Xvfb, openbox, a session bus, a fresh home),
# the kestrove_drag_source helper and bench_polling_control, then bench_dial_latency: at TRIES
# (12) places a real XDND drag from the helper, Alt, and the time until the dial's window is
# mapped and until its first pixels show; the control's window for Alt alone at the same places
# in between; at the end the quick keys held alone until the quick dial is mapped (the hold is
# 0.22 s of it). Needs Xvfb, openbox, dbus-daemon and xdotool; the bench targets built
# (-DKESTROVE_BENCH=ON). KESTROVE_APP names another build of the app to measure.
set -euo pipefail
BUILD=${1:-build}
TRIES=${2:-12}
for tool in Xvfb openbox dbus-daemon xdotool; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for ((i=${#PIDS[@]}-1; i>=0; i--)); do kill "${PIDS[i]}" 2>/dev/null || true; wait "${PIDS[i]}" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1280x800x24 2>/dev/null & echo "pid $!")
read -r -u 3 _ XPID; PIDS+=("$XPID")
read -r -u 3 NUMBER
export DISPLAY=:$NUMBER HOME=$WORK XDG_CONFIG_HOME=$WORK/.config XDG_DATA_HOME=$WORK/.local/share \
       XDG_CACHE_HOME=$WORK/.cache XDG_RUNTIME_DIR=$WORK/run QT_QPA_PLATFORM=xcb LANGUAGE=en LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY
mkdir -p "$WORK/run" "$WORK/Pictures" "$WORK/.config/kestrove"; chmod 700 "$WORK/run"
# Not the first start: no welcome window in the way.
echo '{"welcomed": true}' > "$WORK/.config/kestrove/defaults.json"
dbus-daemon --session --nofork --nosyslog --print-address=1 > "$WORK/bus" & PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$WORK/bus")
openbox --sm-disable 2>/dev/null & PIDS+=($!)
sleep 2

"${KESTROVE_APP:-$BUILD/kestrove}" 2> "$WORK/app.log" & PIDS+=($!)
"$BUILD/bench_polling_control" 2> "$WORK/control.log" & PIDS+=($!)
printf 'P3\n2 2\n255\n200 100 50 200 100 50 50 100 200 50 100 200\n' > "$WORK/Pictures/photo.ppm"
"$BUILD/kestrove_drag_source" "$WORK/Pictures/photo.ppm" > "$WORK/source.log" 2>&1 & PIDS+=($!)
sleep 5
WINDOW=$(xdotool search --onlyvisible --name kestrove-drag-source | head -1)
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
"$BUILD/bench_dial_latency" $((X + 100)) $((Y + 75)) kestrove bench_polling_control "$TRIES"

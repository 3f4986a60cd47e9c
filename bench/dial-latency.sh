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
source "$(dirname "$0")/desktop-session.sh"
# Not the first start: no welcome window in the way.
echo '{"welcomed": true}' > "$WORK/.config/kestrove/defaults.json"

"${KESTROVE_APP:-$BUILD/kestrove}" 2> "$WORK/app.log" & PIDS+=($!)
"$BUILD/bench_polling_control" 2> "$WORK/control.log" & PIDS+=($!)
printf 'P3\n2 2\n255\n200 100 50 200 100 50 50 100 200 50 100 200\n' > "$WORK/Pictures/photo.ppm"
"$BUILD/kestrove_drag_source" "$WORK/Pictures/photo.ppm" > "$WORK/source.log" 2>&1 & PIDS+=($!)
sleep 5
WINDOW=$(xdotool search --onlyvisible --name kestrove-drag-source | head -1)
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
"$BUILD/bench_dial_latency" $((X + 100)) $((Y + 75)) kestrove bench_polling_control "$TRIES"

#!/bin/bash
# What the app costs when nothing happens, and what it keeps after jobs.
#
#   bench/rest-and-memory.sh [BUILD_DIR] [SECONDS]
#
# Starts the app in a desktop of its own (Xvfb, openbox, a session bus, a fresh home) and
#  1. with no gesture for SECONDS (60), reads every thread's time on a CPU (schedstat, in ns;
#     /proc/<pid>/stat's user and system ticks as a cross-check) and its voluntary and
#     involuntary context switches (status, a wake-up each) before and after: CPU as a share
#     of one core, wake-ups per second per thread;
#  2. reads the resident memory (VmRSS) fresh, then drags an 18-megapixel photo onto the dial's
#     Convert -> PNG chip once and twice more, as a user does (the kestrove_drag_source helper
#     and xdotool), and reads it 5 s after the first and after the third job.
# Needs Xvfb, openbox, dbus-daemon, xdotool and ImageMagick's convert (for the photo).
set -euo pipefail
BUILD=${1:-build}
SECONDS_IDLE=${2:-60}
APP=${KESTROVE_APP:-$BUILD/kestrove}
SOURCE=$BUILD/kestrove_drag_source
NEEDS=convert
source "$(dirname "$0")/desktop-session.sh"

"$APP" 2> "$WORK/app.log" & APPPID=$!; PIDS+=($APPPID)
sleep 5

# ---- at rest
ticks() { awk '{print $14 + $15}' /proc/$APPPID/stat; }
oncpu() { cat /proc/$APPPID/task/*/schedstat | awk '{s += $1} END {printf "%d", s}'; }
switches() {
    for t in /proc/$APPPID/task/*; do
        local name; name=$(tr ' ' '_' < "$t/comm")
        awk -v n="$name" -v id="${t##*/}" '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {s += $2} END {print id, n, s}' "$t/status"
    done
}
HZ=$(getconf CLK_TCK)
T0=$(ticks); N0=$(oncpu); switches > "$WORK/s0"; START=$(date +%s.%N)
sleep "$SECONDS_IDLE"
T1=$(ticks); N1=$(oncpu); switches > "$WORK/s1"; END=$(date +%s.%N)
ELAPSED=$(echo "$END - $START" | bc -l)
printf 'at rest for %.0f s: %.3f %% of one core (schedstat; %.2f %% by clock ticks)\n' "$ELAPSED" \
    "$(echo "($N1 - $N0) / 10000000 / $ELAPSED" | bc -l)" "$(echo "($T1 - $T0) / $HZ / $ELAPSED * 100" | bc -l)"
join "$WORK/s0" "$WORK/s1" | awk -v e="$ELAPSED" '{w = ($5 - $3) / e; total += w; if (w >= 0.05) printf "  thread %-16s %6.1f wake-ups/s\n", $2, w} END {printf "  all threads      %6.1f wake-ups/s\n", total}'

# ---- memory
rss() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' /proc/$APPPID/status; }
echo "resident fresh: $(rss) MiB"
convert -size 5184x3456 gradient:orange-blue -attenuate 0.3 +noise Gaussian -quality 92 "$WORK/Pictures/photo.jpg"
"$SOURCE" "$WORK/Pictures/photo.jpg" > "$WORK/source.log" 2>&1 & PIDS+=($!)
sleep 2
WINDOW=$(xdotool search --onlyvisible --name kestrove-drag-source | head -1)
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
SX=$((X + 100)); SY=$((Y + 75))
CX=640; CY=400
glide() { # from the pointer's place to $1,$2 in twelve steps
    eval "$(xdotool getmouselocation --shell)"
    for i in $(seq 12); do xdotool mousemove $((X + ($1 - X) * i / 12)) $((Y + ($2 - Y) * i / 12)); sleep 0.015; done
}
# The Convert slice of a one-picture dial is the second (36 degrees clockwise from the top), its
# PNG chip straight out from it on the chips' circle (170 points from the centre).
point() { awk -v a="$1" -v r="$2" -v x=$CX -v y=$CY 'BEGIN {t = a * 3.14159265 / 180; printf "%d %d", x + sin(t) * r, y - cos(t) * r}'; }
convertOnce() {
    local done_before; done_before=$(grep -c dropped "$WORK/source.log" || true)
    xdotool mousemove $SX $SY; sleep 0.1; xdotool mousedown 1; sleep 0.3
    glide $CX $CY; sleep 0.2
    xdotool keydown alt; sleep 0.8
    glide $(point 36 85); sleep 0.2
    glide $(point 36 170); sleep 0.5
    xdotool mouseup 1 keyup alt
    local dropped_at; dropped_at=$(date +%s.%N)
    for _ in $(seq 100); do [ "$(grep -c dropped "$WORK/source.log" || true)" -gt "$done_before" ] && break; sleep 0.1; done
    local results=$1
    for _ in $(seq 600); do [ "$(ls "$WORK/Pictures" | grep -c '\.png$' || true)" -ge "$results" ] && break; sleep 0.1; done
    [ "$(ls "$WORK/Pictures" | grep -c '\.png$' || true)" -ge "$results" ] || { echo "job $results gave no result" >&2; tail "$WORK/source.log" >&2; exit 1; }
    printf '  conversion %d: result after %.1f s\n' "$results" "$(echo "$(date +%s.%N) - $dropped_at" | bc -l)"
}
convertOnce 1; sleep 5
echo "resident 5 s after one conversion: $(rss) MiB"
convertOnce 2; sleep 2; convertOnce 3; sleep 5
echo "resident 5 s after three conversions: $(rss) MiB"

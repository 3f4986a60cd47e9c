#!/bin/bash
# The clipboard history's benchmarks, with the copy of a 4K screenshot by another program read
# through a private X server's selection. Run from the build folder of a build configured
# with -DKESTROVE_BENCH=ON: bash ../bench/clipboard-x11.sh
set -euo pipefail
displayfile=$(mktemp)
Xvfb -displayfd 5 -nolisten tcp -noreset -screen 0 3840x2160x24 5>"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
display=$(head -n 1 "$displayfile")
DISPLAY=":$display" QT_QPA_PLATFORM=xcb KESTROVE_BENCH_X11=1 KESTROVE_CLIP_SOURCE="$PWD/kestrove_clip_source" \
    ./bench_clipboard "$@"

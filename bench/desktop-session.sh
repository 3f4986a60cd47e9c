# Sourced by the desktop benches: a desktop of their own for the app (Xvfb at 1280x800, a
# session bus, openbox, a fresh home with Pictures/ in it), stopped again when the bench
# exits. Set NEEDS to the programs the bench calls besides these, before sourcing.
for tool in Xvfb openbox dbus-daemon xdotool ${NEEDS:-}; do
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
dbus-daemon --session --nofork --nosyslog --print-address=1 > "$WORK/bus" & PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$WORK/bus")
openbox --sm-disable 2>/dev/null & PIDS+=($!)
sleep 2

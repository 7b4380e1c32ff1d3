#!/usr/bin/env bash
# Starts the built program under Xvfb with a private D-Bus session bus and accessibility bus,
# then reads it through AT-SPI as a screen reader does (scripts/a11y-bus-check.py): the menus,
# the fill-in count, the message of a damaged history file. Stops everything it started, by
# pid, and removes its files. Exit 0 passed, 1 failed, 77 skipped (no X server or bus).
# Usage: scripts/a11y-bus-test.sh [path/to/dravelkine]
set -uo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/dravelkine}")
launcher=/usr/libexec/at-spi-bus-launcher

skip() { echo "accessibility bus test skipped: $*"; exit 77; }
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (xvfb)"
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (dbus-x11)"
[ -x "$launcher" ] || skip "at-spi-bus-launcher is not installed (at-spi2-core)"
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || skip "pyatspi is not installed (python3-pyatspi)"

dir=$(mktemp -d /tmp/dravelkine-a11y.XXXXXX)
pids=()
# Each started process and everything it started in turn, children first.
descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do descendants "$child"; done
    echo "$1"
}
cleanup() {
    local all=() pid
    for pid in "${pids[@]}"; do all+=($(descendants "$pid")); done
    for pid in "${all[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${all[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
        kill -9 "$pid" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir/runtime" "$dir/config" "$dir/cache" "$dir/data/dravelkine"
chmod 700 "$dir/runtime"
export XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache
export XDG_DATA_HOME=$dir/data HOME=$dir
# A history file that is no database: the copy check must say so.
head -c 4096 /dev/zero | tr '\0' 'x' > "$dir/data/dravelkine/copy-checks.sqlite"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || { cat "$dir/xvfb.log"; skip "Xvfb did not start"; }
export DISPLAY=:$(head -n1 "$dir/display")

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>"$dir/dbus.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/bus" ] && break; sleep 0.05; done
[ -s "$dir/bus" ] || { cat "$dir/dbus.log"; skip "the D-Bus session bus did not start"; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")

"$launcher" --launch-immediately 2>"$dir/launcher.log" &
pids+=($!)
ready=0
for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.05
done
[ "$ready" = 1 ] || { cat "$dir/launcher.log"; skip "at-spi-bus-launcher did not start"; }

QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    PULSE_SERVER=unix:$dir/no-sound-server QT_LOGGING_RULES="qt.qpa.*=false" \
    "$program" >"$dir/program.log" 2>&1 &
pids+=($!)

status=0
timeout 45 /usr/bin/python3 scripts/a11y-bus-check.py || status=1
if [ "$status" != 0 ]; then echo "--- program output"; cat "$dir/program.log"; fi
exit $status

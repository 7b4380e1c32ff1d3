#!/usr/bin/env bash
# Makes the documentation's pictures of every window and of the command line into OUTDIR
# (default docs/images): scripts/screenshots.sh [OUTDIR]; --list names the pictures.
# Needs the build in build/ (or BUILD_DIR): the program and tools/screenshots' tour. Runs on
# Qt's offscreen platform with fonts, settings and history of its own in a temporary folder,
# so it needs no display and no sound server and never reads or writes the user's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
program="$build/dravelkine"
tour="$build/tools/screenshot_tour"
for binary in "$program" "$tour"; do
    [ -x "$binary" ] || { echo "screenshots: $binary is missing; build first" >&2; exit 1; }
done
# --list: the names of the pictures it makes.
if [ "${1:-}" = --list ]; then
    "$tour" --list
    printf '%s\n' cli-render.png cli-class-broker.png
    exit 0
fi
out="${1:-$root/docs/images}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d)"
broker_pid=""
cleanup() {
    if [ -n "$broker_pid" ] && kill -0 "$broker_pid" 2>/dev/null; then kill "$broker_pid"; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Settings, history and caches of the run's own.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8

# The faces the program installs with (fonts-dejavu-core, fonts-freefont-ttf,
# fonts-liberation) and nothing else, so that other installed fonts change nothing; DejaVu for
# the desktop's sans-serif and monospace faces.
cat > "$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/truetype/freefont</dir>
  <dir>/usr/share/fonts/truetype/liberation</dir>
  <cachedir>$XDG_CACHE_HOME/fontconfig</cachedir>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
EOF
export FONTCONFIG_FILE="$work/fonts.conf"
export QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME="" QT_STYLE_OVERRIDE=Fusion
export QT_SCALE_FACTOR=1 QT_FONT_DPI=96
unset QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING

# The windows. Every wait inside has its own bound; this one is for the whole tour.
timeout 180 "$tour" "$out"

# The command line: real runs, their output drawn as a terminal shows it. The home folder is
# written as ~, as a shell prompt would.
show() { sed "s|$HOME|~|g"; }
cd "$work"
printf 'cq cq de dl2kw dl2kw pse k\nqth berlin, rig 100 w. tnx fer qso 73\n' > practice.txt
render_args=(render practice.txt -o practice.mp3 --wpm 20 --spacing 15 --conditions 'Weak signal')
{
    echo "\$ dravelkine ${render_args[*]:0:9} '${render_args[9]}'"
    # Under a pseudo-terminal, as a user runs it: the progress bar shows.
    timeout 60 script -qec "$(printf '%q ' "$program" "${render_args[@]}")" /dev/null | show
    echo "\$ du -h practice.mp3"
    du -h practice.mp3
} > render.txt
"$tour" --terminal render.txt "$out/cli-render.png"

port=1883
if ! python3 -c 'import socket,sys; s=socket.socket(); s.bind(("127.0.0.1", 1883))' 2>/dev/null; then
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
printf 'anna\nben\nchloe\n' > morse-club.txt
broker_args=(class-broker --class morse-club --learners morse-club.txt --port "$port" --bind 127.0.0.1)
"$program" "${broker_args[@]}" > broker.txt 2>&1 &
broker_pid=$!
for _ in $(seq 100); do
    grep -q 'Ctrl+C' broker.txt && break
    kill -0 "$broker_pid" 2>/dev/null || break
    sleep 0.1
done
kill -INT "$broker_pid" 2>/dev/null || true
for _ in $(seq 100); do
    kill -0 "$broker_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$broker_pid" 2>/dev/null; then kill -KILL "$broker_pid"; fi
wait "$broker_pid" || { echo "screenshots: class-broker failed:" >&2; cat broker.txt >&2; exit 1; }
broker_pid=""
{
    echo "\$ dravelkine ${broker_args[*]}"
    # The terminal echoes Ctrl+C where the broker was stopped. Mosquitto's warning to root
    # is left out: users do not run it as root.
    grep -v 'Mosquitto should not be run as root' broker.txt | sed '/^Broker stopped/i ^C' | show
} > class-broker.txt
"$tour" --terminal class-broker.txt "$out/cli-class-broker.png"

#!/usr/bin/env bash
# Starts a private PulseAudio daemon in directory $1 with a null sink as its default. Prints
# "PULSE_SERVER=unix:..." and "PIDS=..." (to be stopped by that pid) on success; exits 1 with
# the log on stderr when it cannot start.
set -euo pipefail
dir=$1
command -v pulseaudio >/dev/null || { echo "pulseaudio not installed" >&2; exit 1; }
mkdir -p "$dir/home" "$dir/runtime"
chmod 700 "$dir/runtime"
cat > "$dir/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=dravelkine_null sink_properties=device.description=DravelkineNull
set-default-sink dravelkine_null
PA
HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" \
    pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --log-target=file:"$dir/pulse.log" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 50); do
    [ -S "$dir/native" ] && break
    sleep 0.1
done
if [ ! -S "$dir/native" ] || ! kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    cat "$dir/pulse.log" >&2 2>/dev/null || true
    exit 1
fi
echo "PULSE_SERVER=unix:$dir/native"
echo "PIDS=$pid"

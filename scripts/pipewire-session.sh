#!/usr/bin/env bash
# Starts a private PipeWire session in directory $1: pipewire with a null sink, wireplumber
# without any device monitor or portal (so no D-Bus is needed), and pipewire-pulse. Prints
# "PULSE_SERVER=unix:..." and "PIDS=..." (to be stopped by those pids) on success; exits 1
# with the logs on stderr when the session cannot start.
set -euo pipefail
dir=$1
for tool in pipewire wireplumber pipewire-pulse; do
    command -v "$tool" >/dev/null || { echo "$tool not installed" >&2; exit 1; }
done
mkdir -p "$dir/runtime" "$dir/config/pipewire/pipewire.conf.d" \
    "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d" "$dir/state"
chmod 700 "$dir/runtime"
cat > "$dir/config/pipewire/pipewire.conf.d/dravelkine-null-sink.conf" <<'CONF'
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = dravelkine_null
            node.description = DravelkineNull
            media.class      = Audio/Sink
            audio.position   = [ FL FR ]
            priority.session = 2000
            object.linger    = true
        }
    }
]
CONF
cat > "$dir/config/wireplumber/main.lua.d/60-dravelkine-headless.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
LUA
echo 'bluez_monitor.enabled = false' > "$dir/config/wireplumber/bluetooth.lua.d/60-dravelkine-headless.lua"

export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
unset DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE PULSE_SERVER
pids=()
stop() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
pipewire > "$dir/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$dir/runtime/pipewire-0" ] && break; sleep 0.1; done
wireplumber > "$dir/wireplumber.log" 2>&1 &
pids+=($!)
pipewire-pulse > "$dir/pipewire-pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$dir/runtime/pulse/native" ] && break; sleep 0.1; done
# The session is up once the null sink is the default: WirePlumber chooses it.
ok=0
for _ in $(seq 50); do
    if PULSE_SERVER="unix:$dir/runtime/pulse/native" pactl get-default-sink 2>/dev/null \
        | grep -q dravelkine_null; then ok=1; break; fi
    sleep 0.1
done
for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || ok=0; done
if [ $ok != 1 ]; then
    stop
    tail -n 20 "$dir"/*.log >&2
    exit 1
fi
echo "PULSE_SERVER=unix:$dir/runtime/pulse/native"
echo "PIDS=${pids[*]}"

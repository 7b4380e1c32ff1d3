#!/usr/bin/env bash
# Runs the rhythm probe RUNS times at each speed on a private PulseAudio daemon and on a
# private PipeWire session, the two series side by side, and prints the results as a Markdown
# table (largest errors in ms). Usage: bench/rhythm_table.sh [RUNS] [WPM ...]   (3, 12 40)
# Needs build/bench/rhythm_probe; PROBE_ARGS adds options to every probe (--text ...). The probes' full output is kept in the printed directory.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
speeds=("$@")
((${#speeds[@]})) || speeds=(12 40)
probe=build/bench/rhythm_probe
[ -x "$probe" ] || { echo "$probe not built" >&2; exit 1; }

work=$(mktemp -d /tmp/dravelkine-rhythm.XXXXXX)
pids=""
cleanup() { for pid in $pids; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
declare -A server
for name in PulseAudio PipeWire; do
    script=scripts/pulse-daemon.sh
    [ $name = PipeWire ] && script=scripts/pipewire-session.sh
    mkdir -p "$work/$name"
    out=$("$script" "$work/$name") || { echo "$name did not start" >&2; exit 1; }
    pids="$pids $(sed -n 's/^PIDS=//p' <<<"$out")"
    server[$name]=$(sed -n 's/^PULSE_SERVER=//p' <<<"$out")
done
echo "probe output in $work" >&2

# One row from a probe's output.
row() {
    local name=$1 wpm=$2 run=$3 load=$4 log=$5 status=$6
    awk -v name="$name" -v wpm="$wpm" -v run="$run" -v load="$load" -v status="$status" '
        /^tones expected/ { paired = $7 "/" $3; gsub(",", "", paired) }
        /^tones / && NF == 5 { tones = $5 }
        /^element gaps/ { el = $6 }
        /^char gaps/ { ch = $6 }
        /^word gaps/ { wo = $6 }
        /drift\):/ { drift = $NF == "ms" ? $(NF-1) : $NF }
        /^samples (outside|above)/ { strays = $(NF-2) }
        /^first tone after Run/ { first = $5 }
        /^sending took/ { cpu = $(NF-6) }
        /^streams opened/ { streams = $3; sub(",", "", streams); corr = $NF }
        END {
            printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s, %s | %s | %s |\n",
                name, wpm, run, paired, tones, el, ch, wo, drift, first, cpu, strays,
                streams, corr, load, status == 0 ? "passed" : "FAILED"
        }' "$log"
}

echo "| server | wpm | run | paired | tones | element gaps | char gaps | word gaps | drift | first tone | CPU % | strays | streams, corrections | load (1, 5, 15 min) | check |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for wpm in "${speeds[@]}"; do
    for run in $(seq "$runs"); do
        load=$(cut -d' ' -f1-3 /proc/loadavg)
        declare -A job=()
        for name in PulseAudio PipeWire; do
            # shellcheck disable=SC2086
            PULSE_SERVER=${server[$name]} "$probe" --wpm "$wpm" --check ${PROBE_ARGS:-} \
                > "$work/$name-$wpm-$run.log" 2>&1 &
            job[$name]=$!
        done
        for name in PulseAudio PipeWire; do
            status=0
            wait "${job[$name]}" || status=$?
            row "$name" "$wpm" "$run" "$load" "$work/$name-$wpm-$run.log" "$status"
        done
    done
done

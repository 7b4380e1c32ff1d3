#!/usr/bin/env bash
# Installs what is missing, builds, starts what the tests need (Qt's offscreen platform and a
# private PulseAudio daemon with a null sink), runs every test through ctest, then runs the
# tests again under AddressSanitizer/UBSan and the network tests under ThreadSanitizer.
# DRAVELKINE_SKIP_SANITIZERS=1 skips the two sanitizer builds (for a quick local run).
# With clang++ present it also builds the fuzzers of fuzz/ and gives each a short run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="qt.qpa.*=false"

# A PulseAudio daemon of our own, so audio tests never touch (or need) a desktop session.
pulse_dir=$(mktemp -d /tmp/dravelkine-pulse.XXXXXX)
pulse_pid=""
cleanup() {
    if [ -n "$pulse_pid" ] && kill -0 "$pulse_pid" 2>/dev/null; then
        kill "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
    fi
    rm -rf "$pulse_dir"
}
trap cleanup EXIT

start_pulse() {
    if ! command -v pulseaudio >/dev/null; then
        echo "pulseaudio not installed: audio integration tests will skip"
        return
    fi
    mkdir -p "$pulse_dir/home" "$pulse_dir/runtime"
    chmod 700 "$pulse_dir/runtime"
    cat > "$pulse_dir/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native
load-module module-null-sink sink_name=dravelkine_null sink_properties=device.description=DravelkineNull
set-default-sink dravelkine_null
PA
    HOME="$pulse_dir/home" XDG_RUNTIME_DIR="$pulse_dir/runtime" PULSE_RUNTIME_PATH="$pulse_dir/runtime" \
        pulseaudio -n -F "$pulse_dir/default.pa" --daemonize=no --exit-idle-time=-1 \
        --disallow-exit --log-target=file:"$pulse_dir/pulse.log" &
    pulse_pid=$!
    for _ in $(seq 50); do
        [ -S "$pulse_dir/native" ] && break
        sleep 0.1
    done
    if [ -S "$pulse_dir/native" ]; then
        export PULSE_SERVER="unix:$pulse_dir/native"
        echo "PulseAudio test daemon: pid $pulse_pid, $PULSE_SERVER"
    else
        echo "PulseAudio test daemon did not start: audio integration tests will skip"
        cat "$pulse_dir/pulse.log" 2>/dev/null || true
    fi
}
start_pulse

status=0
ctest --test-dir build --output-on-failure -j"$jobs" || status=1

# Every fuzzer for a short fixed number of inputs from its seeds (DRAVELKINE_SKIP_FUZZ=1 skips).
if [ "${DRAVELKINE_SKIP_FUZZ:-0}" != 1 ]; then
    if command -v clang++ >/dev/null; then
        echo "== Fuzzers (libFuzzer, clang++)"
        scripts/fuzz.sh --check 20000 || status=1
    else
        echo "clang++ not installed: fuzzers skipped"
    fi
fi

if [ "${DRAVELKINE_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== AddressSanitizer + UBSan"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDRAVELKINE_SANITIZE=address,undefined \
        -DDRAVELKINE_BUILD_BENCH=OFF > /dev/null
    cmake --build build-asan -j"$jobs"
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j"$jobs" || status=1

    if [ -f tests/net/CMakeLists.txt ] && grep -q network tests/net/CMakeLists.txt; then
        echo "== ThreadSanitizer (network tests)"
        cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DDRAVELKINE_SANITIZE=thread \
            -DDRAVELKINE_BUILD_BENCH=OFF > /dev/null
        cmake --build build-tsan -j"$jobs" --target net_test
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/net/tsan.supp" \
            ctest --test-dir build-tsan -L network --output-on-failure || status=1
    fi
fi
exit $status

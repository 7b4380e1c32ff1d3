#!/usr/bin/env bash
# Installs what is missing, builds, starts what the tests need (Qt's offscreen platform and a
# private PulseAudio daemon with a null sink), runs every test through ctest, then the sound
# integration tests and a short rhythm probe on that daemon and on a private PipeWire session
# (pipewire-pulse), then the tests again under AddressSanitizer/UBSan/LeakSanitizer and the
# network tests and the sound output's thread under ThreadSanitizer.
# DRAVELKINE_SKIP_SANITIZERS=1 skips the two sanitizer builds (for a quick local run).
# With clang++ present it also builds the fuzzers of fuzz/ and gives each a short run.
# CI=true turns warnings into errors in every build.
set -euo pipefail
cd "$(dirname "$0")"
# Minutes and seconds since the start, for the headings: where the time goes.
elapsed() { printf '%d:%02d' $((SECONDS / 60)) $((SECONDS % 60)); }
strict=()
if [ "${CI:-}" = true ]; then strict=(-DDRAVELKINE_WERROR=ON); fi
scripts/setup.sh "${strict[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="qt.qpa.*=false"

# A PulseAudio daemon of our own, so audio tests never touch (or need) a desktop session.
pulse_dir=$(mktemp -d /tmp/dravelkine-pulse.XXXXXX)
pulse_pids=""
pipewire_dir=$(mktemp -d /tmp/dravelkine-pipewire.XXXXXX)
pipewire_pids=""
cleanup() {
    for pid in $pulse_pids $pipewire_pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$pulse_dir" "$pipewire_dir"
}
trap cleanup EXIT

if session=$(scripts/pulse-daemon.sh "$pulse_dir" 2>"$pulse_dir/start.log"); then
    pulse_pids=$(sed -n 's/^PIDS=//p' <<<"$session")
    export PULSE_SERVER=$(sed -n 's/^PULSE_SERVER=//p' <<<"$session")
    echo "PulseAudio test daemon: pid $pulse_pids, $PULSE_SERVER"
else
    echo "PulseAudio test daemon did not start: audio integration tests will skip"
    cat "$pulse_dir/start.log"
fi

status=0

# Every tracked C++ source as clang-format (.clang-format) lays it out.
echo "== clang-format, then every test ($(elapsed) built)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || status=1

# Most tests wait on timers and sockets, so twice the cores keeps them busy; the tests that
# record the sound server run alone, as their timing asks.
ctest --test-dir build --output-on-failure -j"$((jobs * 2))" -LE integration || status=1
ctest --test-dir build --output-on-failure -L integration || status=1

# The built program read through AT-SPI under Xvfb, as a screen reader reads it.
echo "== Accessibility bus ($(elapsed))"
a11y_status=0
env -u QT_QPA_PLATFORM scripts/a11y-bus-test.sh build/dravelkine || a11y_status=$?
if [ "$a11y_status" != 0 ] && [ "$a11y_status" != 77 ]; then status=1; fi

# The sound integration tests ran above on PulseAudio; the rhythm probe (a short text, the
# window keying it) checks the rhythm and that nothing but the tones is heard.
probe() {
    if [ ! -x build/bench/rhythm_probe ]; then
        echo "rhythm probe not built: skipped on $1"
        return
    fi
    echo "== rhythm probe on $1 (load $(cut -d' ' -f1-3 /proc/loadavg), $(elapsed))"
    build/bench/rhythm_probe --wpm 40 --text "paris 73 qso de dravelkine" --check || status=1
}
if [ -n "${PULSE_SERVER:-}" ]; then probe PulseAudio; fi

# The same on a private PipeWire session with its own runtime, config and state directories.
if session=$(scripts/pipewire-session.sh "$pipewire_dir" 2>"$pipewire_dir/start.log"); then
    pipewire_pids=$(sed -n 's/^PIDS=//p' <<<"$session")
    pipewire_server=$(sed -n 's/^PULSE_SERVER=//p' <<<"$session")
    echo "PipeWire test session: pids $pipewire_pids, $pipewire_server"
    PULSE_SERVER="$pipewire_server" ctest --test-dir build -L integration --output-on-failure \
        || status=1
    PULSE_SERVER="$pipewire_server" probe PipeWire
    for pid in $pipewire_pids; do kill "$pid" 2>/dev/null || true; done
    pipewire_pids=""
else
    echo "PipeWire test session did not start: sound integration tests and rhythm probe on PipeWire skipped"
    cat "$pipewire_dir/start.log"
fi

# --- Install into a temporary prefix, check what a desktop reads, build and check the .deb ---
echo "== Install, desktop files, manual page, Debian package ($(elapsed))"
prefix=$(mktemp -d /tmp/dravelkine-install.XXXXXX)
cmake --install build --prefix "$prefix/usr" > /dev/null
appstreamcli validate --no-net \
    "$prefix/usr/share/metainfo/io.github.dravelkine.Dravelkine.metainfo.xml" || status=1
desktop-file-validate "$prefix/usr/share/applications/io.github.dravelkine.Dravelkine.desktop" \
    || status=1
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
    "$prefix/usr/share/man/man1/dravelkine.1.gz" 2>&1 > /dev/null) || status=1
[ -z "$man_warnings" ] || { echo "man: $man_warnings"; status=1; }
rm -rf "$prefix"
rm -f build/dravelkine_*.deb
(cd build && cpack -G DEB > cpack.log 2>&1) || { cat build/cpack.log; status=1; }
lintian_report=$(lintian --fail-on error build/dravelkine_*.deb 2>&1) || status=1
grep -v '^running with root' <<< "$lintian_report" || true
# --- end of install and package ---

# Every fuzzer for a short fixed number of inputs from its seeds (DRAVELKINE_SKIP_FUZZ=1 skips).
if [ "${DRAVELKINE_SKIP_FUZZ:-0}" != 1 ]; then
    if command -v clang++ >/dev/null; then
        echo "== Fuzzers (libFuzzer, clang++) ($(elapsed))"
        scripts/fuzz.sh --check 20000 || status=1
    else
        echo "clang++ not installed: fuzzers skipped"
    fi
fi

if [ "${DRAVELKINE_SKIP_SANITIZERS:-0}" != 1 ]; then
    # clang++ builds these about a third faster than g++, and a second compiler's warnings
    # catch what the first lets pass.
    sanitizer_cxx=$(command -v clang++ || command -v g++)
    # A build folder made by another compiler or generator starts afresh.
    for dir in build-asan build-tsan; do
        if [ -f "$dir/CMakeCache.txt" ] && {
            ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$sanitizer_cxx" "$dir/CMakeCache.txt" \
                || ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"
        }; then
            rm -rf "$dir"
        fi
    done
    echo "== AddressSanitizer + UBSan ($(elapsed))"
    # Reports need files and lines, not variables: line tables alone build faster.
    line_tables=-gline-tables-only
    [[ $sanitizer_cxx == *clang* ]] || line_tables=-g1
    # One unit per target, as build/.
    cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDRAVELKINE_SANITIZE=address,undefined \
        -DCMAKE_CXX_FLAGS_DEBUG="$line_tables" -DCMAKE_UNITY_BUILD=ON \
        -DDRAVELKINE_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER="$sanitizer_cxx" "${strict[@]}" > /dev/null
    cmake --build build-asan -j"$jobs"
    export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    # Most tests wait on timers and sockets, so twice the cores keeps them busy; the tests
    # that record the sound server run alone, as their timing asks.
    ctest --test-dir build-asan --output-on-failure -j"$((jobs * 2))" -LE integration || status=1
    ctest --test-dir build-asan --output-on-failure -L integration || status=1

    echo "== ThreadSanitizer (network tests, the sound output's thread) ($(elapsed))"
    cmake -G Ninja -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DDRAVELKINE_SANITIZE=thread \
        -DCMAKE_CXX_FLAGS_DEBUG="$line_tables" -DCMAKE_UNITY_BUILD=ON -DDRAVELKINE_BUILD_BENCH=OFF \
        -DCMAKE_CXX_COMPILER="$sanitizer_cxx" "${strict[@]}" > /dev/null
    cmake --build build-tsan -j"$jobs" --target net_test net_window_test audio_test
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
    ctest --test-dir build-tsan -L network --output-on-failure || status=1
    # PulseOutput's worker without a server and against the private daemon. The recording
    # tests stay out: under ThreadSanitizer's slowdown their timing says nothing.
    timeout 300 build-tsan/tests/audio/audio_test --gtest_filter='PulseOutput.*' || status=1
fi
echo "== done in $(elapsed), status $status"
exit $status

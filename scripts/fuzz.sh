#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ in build-fuzz/ and runs them.
#   scripts/fuzz.sh TARGET SECONDS   one target for that long, growing build-fuzz/corpus/TARGET
#   scripts/fuzz.sh --check [RUNS]   every target for RUNS inputs (20000; copy_check a fifth) from
#                                    its seeds; fails on the first finding (test.sh runs this)
# Targets: the names of fuzz/*_fuzz.cpp (integer_value, address, ...). The committed seeds in
# fuzz/corpus/ are only read; new inputs go to the working folder, findings to
# build-fuzz/artifacts/. Extra libFuzzer flags can follow, e.g. -jobs=2 or -seed=1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz

targets=()
for source in fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
done

usage() {
    echo "usage: $0 TARGET SECONDS [libFuzzer flags] | $0 --check [RUNS]" >&2
    echo "targets: ${targets[*]}" >&2
    exit 2
}

build_fuzzers() {
    # Configured every time, so that a target added since the last run is known.
    # Line tables are all a report needs; one unit per library builds in half the time.
    if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    cmake -G Ninja -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DCMAKE_UNITY_BUILD=ON \
        -DDRAVELKINE_FUZZ=ON -DDRAVELKINE_BUILD_TESTS=OFF -DDRAVELKINE_BUILD_BENCH=OFF \
        > /dev/null
    cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${@/#/fuzz_}"
}

# The flags every run shares: a dictionary where the target has one, findings kept apart.
common_flags() {
    local name=$1
    mkdir -p "$build/artifacts"
    echo "-artifact_prefix=$build/artifacts/$name- -timeout=10"
    if [ -f "fuzz/$name.dict" ]; then echo "-dict=$root/fuzz/$name.dict"; fi
}

# An input of copy_check costs milliseconds (two alignments of texts that may share nothing,
# one of them a full table), a hundred times one of the others: a fifth of the runs keeps its
# check near the others' time.
check_runs() {
    case $1 in
        copy_check) echo $(($2 / 5)) ;;
        *) echo "$2" ;;
    esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

[ $# -ge 1 ] || usage
if [ "$1" = --check ]; then
    runs=${2:-20000}
    build_fuzzers "${targets[@]}"
    status=0
    for name in "${targets[@]}"; do
        work=$(mktemp -d /tmp/dravelkine-fuzz.XXXXXX)
        start=$(date +%s)
        # shellcheck disable=SC2046
        if "$build/fuzz/fuzz_$name" $(common_flags "$name") -runs="$(check_runs "$name" "$runs")" -seed=1 \
            "$work" "fuzz/corpus/$name" > "$work.log" 2>&1; then
            echo "fuzz $name: $(check_runs "$name" "$runs") runs, no finding ($(( $(date +%s) - start )) s)"
        else
            echo "fuzz $name: FAILED"
            tail -n 40 "$work.log"
            status=1
        fi
        rm -rf "$work" "$work.log"
    done
    exit $status
fi

[ $# -ge 2 ] || usage
name=$1
seconds=$2
shift 2
[[ " ${targets[*]} " == *" $name "* ]] || usage
build_fuzzers "$name"
mkdir -p "$build/corpus/$name"
# shellcheck disable=SC2046
exec "$build/fuzz/fuzz_$name" $(common_flags "$name") -max_total_time="$seconds" \
    -print_final_stats=1 "$@" "$build/corpus/$name" "fuzz/corpus/$name"

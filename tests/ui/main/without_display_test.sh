#!/bin/sh
# Runs the program with options that must be answered without a window, on a display that
# does not exist: had it opened a window, Qt would abort instead of answering.
program=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
failed=0

# matches FILE PATTERN: a line of FILE matches the extended regex PATTERN; "" means FILE is empty.
matches() {
    if [ -z "$2" ]; then [ ! -s "$1" ]; else grep -Eq "$2" "$1"; fi
}

# expect STATUS STDOUT_PATTERN STDERR_PATTERN ARGUMENT...
expect() {
    status=$1 stdout_pattern=$2 stderr_pattern=$3
    shift 3
    "$program" "$@" > "$out" 2> "$err"
    got=$?
    if [ "$got" -ne "$status" ] || ! matches "$out" "$stdout_pattern" ||
        ! matches "$err" "$stderr_pattern"; then
        echo "FAILED: dravelkine $*: status $got (want $status)"
        echo "--- stdout:"; cat "$out"; echo "--- stderr:"; cat "$err"
        failed=1
    fi
}

expect 0 '^Usage: dravelkine \[options\] \[command\]$' '' --help
expect 0 '^  render +Writes a text as Morse audio to a file\.$' '' --help
expect 0 '^ *-v, --version +Show the version and exit\.$' '' -h
expect 0 '^Dravelkine [0-9]+\.[0-9]+(\.[0-9]+)?$' '' --version
expect 2 '' "^dravelkine: Unknown option 'bogus'\.$" --bogus
expect 2 '' "^Try 'dravelkine --help' for more information\.$" --bogus
expect 2 '' "^dravelkine: Unknown command 'nonsense'\\.$" nonsense
# The render command: its help, a mistake, and a file written with no display at all.
expect 0 '^Usage: dravelkine render \[options\] INPUT\|- -o OUTPUT$' '' render --help
expect 2 '' "^dravelkine render: --wpm must be 1 to 99, not 0$" render - -o x.wav --wpm 0
wav=$(mktemp --suffix=.wav)
echo "paris" | "$program" render - -o "$wav" > "$out" 2> "$err"
if [ $? -ne 0 ] || [ ! -s "$wav" ]; then
    echo "FAILED: dravelkine render - -o $wav"; cat "$err"; failed=1
fi
rm -f "$wav"
exit $failed

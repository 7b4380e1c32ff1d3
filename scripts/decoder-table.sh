#!/usr/bin/env bash
# How well an independent decoder copies "dravelkine render" on the band: renders one fixed text
# clean and with band noise only at +20, +10, +3 and 0 dB (fixed seed), decodes each with
# multimon-ng's MORSE_CW demodulator and prints the character error rate against the text
# (edit distance / length, after folding case and blanks). A figure, not a target.
#   scripts/decoder-table.sh [WPM] [SEED]      (defaults 20 and 1; binary: $DRAVELKINE or
#                                               build/dravelkine)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${DRAVELKINE:-build/dravelkine}
wpm=${1:-20}
seed=${2:-1}
command -v multimon-ng > /dev/null || { echo "multimon-ng is not installed" >&2; exit 1; }
[ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/text.txt" << 'EOF'
cq cq cq de dl2abc dl2abc k
the quick brown fox jumps over the lazy dog 1234567890
rst 599 599 name jan jan qth berlin hw cpy
pack my box with five dozen liquor jugs
wx sunny temp 21c rig 100w ant dipole 73 tu ee
EOF

# multimon-ng reads raw signed 16-bit mono at 22050 samples/s: the file is rendered at that rate
# and its data chunk taken out (sox does it where installed).
to_raw() {
    if command -v sox > /dev/null; then
        sox "$1" -t raw -e signed-integer -b 16 -c 1 -r 22050 "$2"
    else
        python3 - "$1" "$2" << 'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 12
while data[at:at + 4] != b"data":
    at += 8 + struct.unpack("<I", data[at + 4:at + 8])[0]
size = struct.unpack("<I", data[at + 4:at + 8])[0]
open(sys.argv[2], "wb").write(data[at + 8:at + 8 + size])
PY
    fi
}

cer() {
    python3 - "$1" "$2" << 'PY'
import sys
def words(path):
    return " ".join(open(path, errors="replace").read().lower().split())
want, got = words(sys.argv[1]), words(sys.argv[2])
row = list(range(len(got) + 1))
for i, a in enumerate(want, 1):
    prev, row[0] = row[0], i
    for j, b in enumerate(got, 1):
        prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (a != b))
print(f"{row[-1]:5d} {len(want):6d} {100.0 * row[-1] / len(want):7.1f}%")
PY
}

echo "text: $(wc -w < "$work/text.txt") words, $wpm wpm, 22050 samples/s, seed $seed"
printf '%-8s %5s %6s %8s\n' "band" "edits" "chars" "CER"
for snr in clean 20 10 3 0; do
    options=()
    [ "$snr" = clean ] || options=(--snr "$snr" --seed "$seed")
    "$binary" render "$work/text.txt" -o "$work/$snr.wav" --rate 22050 --wpm "$wpm" \
        "${options[@]}"
    to_raw "$work/$snr.wav" "$work/$snr.raw"
    multimon-ng -q -t raw -a MORSE_CW "$work/$snr.raw" > "$work/$snr.txt" 2> /dev/null
    label=$([ "$snr" = clean ] && echo clean || echo "${snr} dB")
    printf '%-8s %s\n' "$label" "$(cer "$work/text.txt" "$work/$snr.txt")"
done

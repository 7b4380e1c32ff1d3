#!/bin/sh
# scripts/screenshots.sh runs to its end and writes every picture the tour makes and every
# picture README.md and docs/*.md show, each a PNG with a size.
# Usage: screenshots_test.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

BUILD_DIR=$build_dir "$source_dir/scripts/screenshots.sh" "$out" > "$out.log" 2>&1 || {
    cat "$out.log" >&2; rm -f "$out.log"; echo "screenshots.sh failed" >&2; exit 1; }
rm -f "$out.log"
BUILD_DIR=$build_dir "$source_dir/scripts/screenshots.sh" --list > "$out/expected.txt"

python3 - "$source_dir" "$out" <<'PY'
import glob, os, re, struct, sys
source, out = sys.argv[1], sys.argv[2]
expected = {line.strip() for line in open(os.path.join(out, "expected.txt")) if line.strip()}
if not expected:
    sys.exit("screenshots.sh --list named no picture")
link = re.compile(r'!\[[^\]]*\]\(\s*<?([^)\s>]*images/[^)\s>]+\.png)|<img[^>]*src="([^"]*images/[^"]+\.png)"')
for page in [os.path.join(source, "README.md")] + glob.glob(os.path.join(source, "docs", "*.md")):
    if os.path.exists(page):
        for m in link.finditer(open(page, encoding="utf-8").read()):
            expected.add(os.path.basename(m.group(1) or m.group(2)))
bad = []
for name in sorted(expected):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        bad.append(name + ": not written")
        continue
    data = open(path, "rb").read(33)
    if len(data) < 33 or data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        bad.append(name + ": not a PNG")
        continue
    width, height = struct.unpack(">II", data[16:24])
    if width == 0 or height == 0:
        bad.append(name + ": empty picture")
if bad:
    sys.exit("\n".join(bad))
print(f"{len(expected)} pictures written")
PY

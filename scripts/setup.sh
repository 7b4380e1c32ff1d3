#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs the Debian packages that are missing, then
# configures and builds in build/. Safe to run again; a second run only rebuilds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite
    libpulse-dev pulseaudio pulseaudio-utils
    pipewire wireplumber pipewire-pulse
    libespeak-ng-dev espeak-ng
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core
    # The faces the windows name: FreeSans and Liberation Sans Narrow.
    fonts-freefont-ttf fonts-liberation
    # The contest call list the speed drill reads (its tests read the real file).
    hamradio-files
    # pdftotext, for the printing tests.
    poppler-utils
    clang libclang-rt-14-dev  # the fuzzers (fuzz/, scripts/fuzz.sh)
    # Saving practice as audio: libsndfile (WAV, FLAC, Ogg Vorbis), LAME (MP3).
    libsndfile1-dev libmp3lame-dev
    # Band conditions: filters, oscillators (liquid-dsp).
    libliquid-dev
    multimon-ng  # an independent decoder for scripts/decoder-table.sh
    # Class mode: the MQTT client library and the broker class-broker starts.
    mosquitto libmosquitto-dev
    # test.sh checks the layout of the sources.
    clang-format
    # The accessibility bus test: an X server, a session bus, AT-SPI and its Python client.
    xvfb dbus-x11 at-spi2-core python3-pyatspi
)
# Installing and packaging: gzip'd manual page, Debian package (cpack, dpkg-shlibdeps needs
# dpkg-dev and file), and the checkers test.sh runs on what is installed.
packages+=(gzip dpkg-dev file appstream desktop-file-utils man-db lintian)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages; run as root or install them: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
# A build folder made by another generator starts afresh.
if [ -f build/CMakeCache.txt ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' build/CMakeCache.txt; then
    rm -rf build
fi
# Without debug information: it made the build a fifth slower, and the package strips it.
# -O2, as Debian builds: g++ 12 at -O3 warns falsely of overlapping copies in std::string.
# Ninja, and one unit per target: Qt's headers are read once per library or test program,
# which more than halves a clean build. -DCMAKE_UNITY_BUILD=OFF, given to this script, builds
# file by file (quicker to rebuild after a change to one file).
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_UNITY_BUILD=ON "$@" \
    > build-configure.log 2>&1 \
    || { cat build-configure.log; exit 1; }
rm -f build-configure.log
cmake --build build -j"$jobs"

#!/usr/bin/env bash
# Cross-builds both Windows deliverables and every test program with mingw-w64, then runs the
# tests under Wine on a virtual display of their own.
#   test-windows.sh <build folder> <jobs> [the Linux build's editor_100.png]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$1
jobs=$2
reference=${3:-}

bash scripts/windows-deps.sh "$dir/deps" "$jobs"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DNIVOLA_WINDOWS_DEPS="$PWD/$dir/deps/prefix" \
    -DNIVOLA_LINUX_RENDERING="$reference" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$dir" -j "$jobs"

# Wine's prefix stays inside the build folder; the overrides skip the Mono and Gecko installers.
export WINEPREFIX="$PWD/$dir/wineprefix" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$dir/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
stop() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq 1 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$dir/display")"

# The first Wine process starts Wine's services, which would inherit ctest's output and hold it
# open: they start here, detached.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
# A new prefix links the Windows user's Documents, Desktop and so on to the Linux home; folders of
# the prefix's own take their place, so nothing a test writes reaches the user's files.
find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l -exec sh -c 'rm "$1" && mkdir "$1"' _ {} \;

ctest --test-dir "$dir" --output-on-failure -j "$jobs"

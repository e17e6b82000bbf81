#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: a Release build, then the
# same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)

build_and_test() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

build_and_test build -DCMAKE_BUILD_TYPE=Release
build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug -DNIVOLA_SANITIZE=ON
bash scripts/test-windows.sh build-win "$jobs" "$PWD/build/tests/editor/editor_100.png"

#!/usr/bin/env bash
# Loads the built VST3 bundle into Ardour's headless Lua session tool (Dummy audio backend), with a
# private home and a private VST3 folder: a stereo track whose signal Nivola processes, a program
# chosen and two parameters edited, the session saved and reopened in a new process. The Lua side
# (nivola_session.lua) does the checking and prints what it found.
#   ardour_session.sh <Nivola.vst3 bundle> <output folder>
# Exits 77 (skipped) only when Ardour's Lua session tool is not installed.
set -euo pipefail

bundle=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst3-scanner

if ! command -v ardour7-lua >/dev/null 2>&1 || [ ! -x "$scanner" ]; then
    echo "skipped: Ardour 7 (ardour7-lua and its VST3 scanner) is not installed"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7/scripts" "$out"
rm -f "$out"/*

cp -r "$bundle" "$HOME/.vst3/"
# Ardour trusts its cache entry only when the entry is newer than the module, at a resolution of
# whole seconds; a copy made in the second of the scan would count as changed since.
find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +
cp "$here"/dsp/*.lua "$HOME/.config/ardour7/scripts/"

# Headless Ardour only reads its plug-in cache, so the bundle is indexed first, as the program's
# own scan would do.
LD_LIBRARY_PATH=$ardour_lib "$scanner" -q -f "$HOME/.vst3/$(basename "$bundle")"

run() {
    local step=$1
    echo "== $step"
    # The tool returns 0 even when the script fails, so a step counts only when it says so.
    timeout 120 ardour7-lua "$here/nivola_session.lua" "$step" "$scratch/session" "$out/render-before-saving.f32" \
        2>&1 | grep -v -e '^\[ERROR\]: Ignored format' -e '^Butler drops' | tee "$out/$step.log"
    grep -q "^$step passed$" "$out/$step.log"
}

run save
run reopen

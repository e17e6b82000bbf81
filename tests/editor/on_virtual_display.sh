#!/usr/bin/env bash
# Runs a program on a virtual X display of its own.
#   on_virtual_display.sh <program> [arguments...]
# Exits 77 (skipped) when the X tools are missing.
set -euo pipefail

if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "skipped: xvfb-run is not installed"
    exit 77
fi

export ASAN_OPTIONS=detect_leaks=0
# A common laptop screen: at 150 % the editor is taller than it, and menus must make do with the
# part that shows.
exec timeout 400 xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"

#!/usr/bin/env bash
# Starts the Windows standalone program under Wine on the display the test command provides,
# compares its editor with the Linux build's rendering of the same state, then closes it the
# way a user does and checks that it kept its settings where JUCE keeps them on Windows
# (%APPDATA%\Nivola\Nivola.settings).
#   standalone_on_wine.sh <Nivola.exe> <Linux editor_100.png> <output folder>
# The Linux build writes the areas where the editor draws text next to its rendering, as
# editor_100_text.txt. Exits 77 (skipped) without a display, the X tools or the Linux rendering.
set -euo pipefail

program=$1
reference=$2
out=$3
text_areas=${reference%.png}_text.txt

for tool in wine xdotool import compare convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
    echo "skipped: run by the test command, which provides a display and a Wine prefix"
    exit 77
fi
if [ ! -f "$reference" ] || [ ! -f "$text_areas" ]; then
    echo "skipped: no Linux rendering with its text areas at '$reference'"
    exit 77
fi

source "$(dirname "$0")/standalone_window.sh"
mkdir -p "$out"
appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
settings=$(winepath -u "$appdata\\Nivola\\Nivola.settings" 2>/dev/null)
rm -f "$settings"

wine "$program" </dev/null >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

wait_for_window "$pid"

# The window settles (placement, first frame) before it is measured and captured.
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window ${WIDTH}x${HEIGHT} at ${X},${Y}"
if [ "$WIDTH" -lt 1200 ] || [ "$HEIGHT" -lt 960 ]; then
    echo "FAIL window is smaller than the editor's 1200x960"
    exit 1
fi

# The editor fills the bottom of the window, centred.
border=$(( (WIDTH - 1200) / 2 ))
ox=$(( X + border ))
oy=$(( Y + HEIGHT - border - 960 ))

import -window root "$out/screen.png"
convert "$out/screen.png" -crop "1200x960+${ox}+${oy}" +repage "$out/editor.png"

# Wine takes glyph shapes from GDI and Linux from FreeType: the text areas differ a little, the
# rest only by rounding.
failures=0
if ! bash "$(dirname "$0")/compare_with_rendering.sh" "$reference" "$text_areas" "$out/editor.png" "$out"; then
    failures=$(( failures + 1 ))
fi

# Closing the window as a user does (a close request, not a kill) saves the settings.
wine taskkill /im Nivola.exe </dev/null >/dev/null 2>&1 || true
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -f "$settings" ] && grep -q "filterState" "$settings"; then
    echo "ok   settings kept in $appdata\\Nivola\\Nivola.settings"
else
    echo "FAIL no settings in $appdata\\Nivola\\Nivola.settings"
    failures=$(( failures + 1 ))
fi

[ "$failures" = 0 ]

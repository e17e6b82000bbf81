#!/usr/bin/env bash
# Starts the standalone program on a virtual X display, saves a screenshot of the screen and
# checks pixels of the editor at the places where the design puts a knob pointer, key faces,
# windows and the status text.
#   standalone_screenshot.sh <standalone program> <screenshot.png>
# Exits 77 (skipped) when the X tools are missing.
set -euo pipefail

program=$1
shot=$2

for tool in xvfb-run Xvfb import xdotool convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

source "$(dirname "$0")/private_home.sh"
source "$(dirname "$0")/standalone_window.sh"
run_in_private_home 100 1600x1200 "$program" "$shot"

# Inside the virtual display from here on.
"$program" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

wait_for_window "$pid"

eval "$(xdotool getwindowgeometry --shell "$window")"

# The editor fills the bottom of the window: above it sit only the window's own title bar and,
# while the input is muted, the program's notice about it.
if [ "$WIDTH" -lt 1200 ] || [ "$HEIGHT" -lt 960 ]; then
    echo "window is ${WIDTH}x${HEIGHT}, smaller than the editor's 1200x960"
    exit 1
fi
border=$(( (WIDTH - 1200) / 2 ))
ox=$(( X + border ))
oy=$(( Y + HEIGHT - border - 960 ))
echo "window ${WIDTH}x${HEIGHT} at ${X},${Y}; editor at ${ox},${oy}"

# Accent-coloured pixels in the status window: its text is among the last things painted.
status_pixels() {
    convert "$shot" -crop "700x50+$(( ox + 250 ))+$(( oy + 878 ))" +repage \
        -fx "(r > 0.78 && r - b > 0.27) ? 1 : 0" -format "%[fx:round(mean*w*h)]" info:
}

# A loaded machine may take a while for the first paint.
lit=0
for _ in $(seq 1 20); do
    sleep 1
    import -window root "$shot"
    lit=$(status_pixels)
    [ "$lit" -gt 200 ] && break
done

# Prints "r g b" (0 to 255) of the screenshot pixel at design position x, y.
pixel() {
    convert "$shot" -format "%[fx:round(255*p{$(( ox + $1 )),$(( oy + $2 ))}.r)] %[fx:round(255*p{$(( ox + $1 )),$(( oy + $2 ))}.g)] %[fx:round(255*p{$(( ox + $1 )),$(( oy + $2 ))}.b)]\n" info:
}

failures=0
check() {
    local what=$1 x=$2 y=$3 test=$4 r g b
    read -r r g b < <(pixel "$x" "$y")
    if eval "$test"; then
        echo "ok   $what at $x,$y: $r $g $b"
    else
        echo "FAIL $what at $x,$y: $r $g $b"
        failures=$(( failures + 1 ))
    fi
}

# Highest red value and red-minus-blue in a 3 x 3 patch: a pointer line may fall between pixels.
check_accent() {
    local what=$1 x=$2 y=$3 dx dy r g b found=0
    for dx in -1 0 1; do
        for dy in -1 0 1; do
            read -r r g b < <(pixel $(( x + dx )) $(( y + dy )))
            if [ "$r" -gt 200 ] && [ $(( r - b )) -gt 70 ]; then
                found=1
            fi
        done
    done
    if [ "$found" = 1 ]; then
        echo "ok   $what near $x,$y"
    else
        echo "FAIL $what near $x,$y"
        failures=$(( failures + 1 ))
    fi
}

steel='[ "$r" -gt 90 ] && [ "$g" -gt 90 ] && [ "$b" -gt 90 ] && [ $(( r > b ? r - b : b - r )) -lt 30 ]'
navy='[ "$r" -lt 40 ] && [ "$g" -lt 40 ] && [ "$b" -lt 50 ]'
slate='[ "$r" -lt 70 ] && [ "$g" -lt 80 ] && [ "$b" -lt 90 ] && [ "$b" -ge "$r" ]'

check "brushed steel" 20 480 "$steel"
check "brushed steel" 1190 700 "$steel"
check "preset window" 360 40 "$navy"
check "status window" 250 882 "$navy"
check "depth value window" 914 345 "$navy"
check "room value window" 53 600 "$navy"
check "SAVE key face" 690 34 "$slate"
check "BYPASS key face" 1000 378 "$slate"
check "INSERT key face" 60 378 "$slate"
# Depth at its default 0.3: the pointer points up and to the left, 144 degrees.
check_accent "depth pointer" 943 212
# Room width at its default 10 m of 4 to 30 m: 162.7 degrees.
check_accent "room width pointer" 81 545
# Output at its default -3 dB of -24 to 12 dB: 67.5 degrees, up and to the right.
check_accent "output pointer" 1078 743

# The status line holds its first text.
if [ "$lit" -gt 200 ]; then
    echo "ok   status text ($lit lit pixels)"
else
    echo "FAIL status text ($lit lit pixels)"
    failures=$(( failures + 1 ))
fi

[ "$failures" = 0 ]

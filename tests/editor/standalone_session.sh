#!/usr/bin/env bash
# Drives the standalone program on a virtual X display the way a user would: chooses a factory
# preset from the preset menu, changes the interface size, switches bypass on and off, saves a
# user preset, moves to another preset and loads the saved one back. Checks each outcome on the
# screen and on disk, and leaves a screenshot of every step in the output folder.
#   standalone_session.sh <standalone program> <output folder>
# Exits 77 (skipped) when the X tools are missing.
set -euo pipefail

program=$1
out=$2

for tool in xvfb-run Xvfb import xdotool convert compare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

mkdir -p "$out"
source "$(dirname "$0")/private_home.sh"
run_in_private_home 200 1760x1440 "$program" "$out"

# Inside the virtual display from here on.
presets="$HOME/Documents/DROVASK AUDIO/NIVOLA/Presets"
"$program" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1"; failures=$(( failures + 1 )); }

# Runs a test command every 0.2 s until it succeeds or about `seconds` have passed.
wait_for() {
    local seconds=$1
    shift
    local tries=$(( seconds * 5 ))
    while [ "$tries" -gt 0 ]; do
        if "$@"; then
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the standalone program has ended"
            exit 1
        fi
        sleep 0.2
        tries=$(( tries - 1 ))
    done
    return 1
}

find_window() {
    window=$(xdotool search --onlyvisible --name '^Nivola$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ]
}

# Where the editor sits on the screen at the interface size percent: the window's bottom part,
# under its title bar and the program's notice about the muted input.
percent=100
locate() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local width=$(( 12 * percent )) height=$(( 96 * percent / 10 ))
    [ "$WIDTH" -ge "$width" ] && [ "$HEIGHT" -ge "$height" ] || return 1
    local border=$(( (WIDTH - width) / 2 ))
    ox=$(( X + border ))
    oy=$(( Y + HEIGHT - border - height ))
}

# Screen position of design point x, y at the current size.
sx() { echo $(( ox + $1 * percent / 100 )); }
sy() { echo $(( oy + $1 * percent / 100 )); }

click_at() {
    xdotool mousemove "$(sx "$1")" "$(sy "$2")"
    sleep 0.1
    xdotool click 1
}

shot() {
    import -window root "$out/$1.png"
}

# Saves the part of the screen under design rectangle x y w h (at 100 %) as a picture of its own
# (uncompressed: the checks take many of them).
crop() {
    local name=$1 x=$2 y=$3 w=$4 h=$5
    import -window root -crop "${w}x${h}+$(sx "$x")+$(sy "$y")" +repage "$out/$name.ppm"
}

# How many pixels of two pictures differ noticeably.
differing() {
    compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 >/dev/null | cut -d' ' -f1 || true
}

# Pixels in a picture that have the accent colour of texts and pointers.
accent_pixels() {
    convert "$1" -fx "(r > 0.78 && r - b > 0.27) ? 1 : 0" -format "%[fx:round(mean*w*h)]" info:
}

# Mean brightness (0 to 255) of the screen under design rectangle x y w h.
brightness() {
    crop .patch "$@"
    convert "$out/.patch.ppm" -colorspace Gray -format "%[fx:round(255*mean)]" info:
}

wait_for 30 find_window || { echo "no window named Nivola appeared"; exit 1; }
wait_for 10 locate || { echo "the window is smaller than the editor"; exit 1; }
echo "editor at $ox,$oy"

# The first paint: the status line carries its text.
status_lit() {
    crop .status 250 878 700 50
    [ "$(accent_pixels "$out/.status.ppm")" -gt 200 ]
}
wait_for 20 status_lit || fail "the editor never painted its status line"
shot session_1_start
crop preset_init 354 32 260 50
crop knobs_init 40 440 1120 400

# 1. The preset menu: open it on the preset field and take the fifth preset of the first
#    category with the keyboard (Init, Essentials, into the sub-menu, four entries down):
#    "05 - Behind The Glass", a distant scene far from the defaults.
# The menu opens under the field, over the room display.
crop .below_closed 380 100 200 60
menu_open() {
    crop .below 380 100 200 60
    [ "$(differing "$out/.below.ppm" "$out/.below_closed.ppm")" -gt 2000 ]
}
menu_closed() {
    crop .below 380 100 200 60
    [ "$(differing "$out/.below.ppm" "$out/.below_closed.ppm")" -lt 200 ]
}

# Opens the preset menu, rests on the category row at height y and x0 long enough for its
# sub-menu to open, slides along the row to x1 and clicks there; then closes the menus.
click_category_row() {
    local y=$1 x0=$2 x1=$3 name=$4
    click_at 484 57
    if ! wait_for 10 menu_open; then
        fail "the preset menu did not open"
        return
    fi
    xdotool mousemove "$(sx "$x0")" "$(sy "$y")"
    sleep 0.8
    for x in $(seq "$x0" 20 "$x1") "$x1"; do
        xdotool mousemove "$(sx "$x")" "$(sy "$y")"
        sleep 0.02
    done
    xdotool click 1
    sleep 0.8
    shot "$name"
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    wait_for 10 menu_closed || fail "Escape did not close the preset menu"
}

# First clicks on category rows: on the first category where the pointer rests, and on the
# last one's arrow after a slide along the row. They only open the sub-menus, and no preset is
# chosen.
click_category_row 199 484 484 session_2_category_clicked
click_category_row 426 484 930 session_2_arrow_clicked
# The open sub-menu covers the knobs: they are compared once the menus are gone.
crop .knobs 40 440 1120 400
crop .preset 354 32 260 50
if [ "$(differing "$out/.knobs.ppm" "$out/knobs_init.ppm")" -lt 50 ] \
    && [ "$(differing "$out/.preset.ppm" "$out/preset_init.ppm")" -lt 50 ]; then
    pass "clicks on category rows, an arrow included, changed no setting"
else
    fail "a click on a category row chose a preset"
fi
click_at 484 57
if wait_for 10 menu_open; then
    pass "the preset menu opened"
    shot session_2_preset_menu
    for key in Down Down Right Down Down Down Down; do
        xdotool key "$key"
        sleep 0.3
    done
    shot session_3_preset_submenu
    xdotool key Return
else
    fail "the preset menu did not open"
fi

preset_changed() {
    crop .preset 354 32 260 50
    [ "$(differing "$out/.preset.ppm" "$out/preset_init.ppm")" -gt 50 ]
}
if wait_for 10 preset_changed; then
    pass "choosing a preset changed the preset name"
else
    fail "the preset name did not change"
fi
sleep 0.5
crop knobs_first_preset 40 440 1120 400
crop preset_first 354 32 260 50
if [ "$(differing "$out/knobs_first_preset.ppm" "$out/knobs_init.ppm")" -gt 200 ]; then
    pass "the knobs moved to the preset's values"
else
    fail "the knobs did not move"
fi
shot session_4_preset_chosen

# 2. The interface size: 125 % resizes the window, 100 % brings it back.
click_at 1082 50
window_width_is() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -ge "$1" ] && [ "$WIDTH" -lt $(( $1 + 60 )) ]
}
if wait_for 10 window_width_is 1500; then
    pass "size 125 made the window 1500 wide"
    percent=125
    sleep 0.5
    locate
    shot session_5_size_125
    click_at 1026 50
    if wait_for 10 window_width_is 1200; then
        pass "size 100 made it 1200 wide again"
    else
        fail "size 100 did not restore the width"
    fi
else
    fail "size 125 did not resize the window"
fi
percent=100
sleep 0.5
locate

# 3. Bypass: everything but the bypass key darkens; a second click undoes it.
steel_before=$(brightness 10 460 20 40)
click_at 988 390
darker() { [ "$(brightness 10 460 20 40)" -lt $(( steel_before * 80 / 100 )) ]; }
if wait_for 10 darker; then
    pass "bypass dimmed the interface (steel $steel_before -> $(brightness 10 460 20 40))"
    shot session_6_bypassed
else
    fail "bypass did not dim the interface"
fi
click_at 988 390
brighter() { [ "$(brightness 10 460 20 40)" -ge $(( steel_before - 3 )) ]; }
wait_for 10 brighter && pass "a second click ended the bypass" || fail "the bypass stayed on"

# 4. Save: the overlay opens with the keyboard in its name field. Escape while a name is typed
#    there closes it without saving; the next time the name is typed and Return saves it into
#    the preset folder.
overlay_open() { [ "$(brightness 10 460 20 40)" -lt $(( steel_before * 60 / 100 )) ]; }
closed() { [ "$(brightness 10 460 20 40)" -ge $(( steel_before - 3 )) ]; }
click_at 722 57
if wait_for 10 overlay_open; then
    sleep 0.3
    xdotool type --delay 40 "Escaped"
    sleep 0.3
    xdotool key Escape
    if wait_for 10 closed; then
        pass "Escape in the name field closed the save overlay"
    else
        fail "Escape in the name field left the save overlay open"
        xdotool mousemove "$(sx 388)" "$(sy 744)" click 1
        wait_for 10 closed || true
    fi
    [ -e "$presets/Escaped.nivola" ] && fail "Escape saved a preset"
else
    fail "the save overlay did not open"
fi

click_at 722 57
if wait_for 10 overlay_open; then
    pass "the save overlay opened"
    sleep 0.3
    xdotool type --delay 40 "Session Test"
    sleep 0.3
    shot session_7_save_overlay
    xdotool key Return
else
    fail "the save overlay did not open"
fi
saved() { [ -f "$presets/Session Test.nivola" ]; }
if wait_for 10 saved; then
    pass "the preset was saved as $presets/Session Test.nivola"
    if head -c 4 "$presets/Session Test.nivola" | grep -q 'VC2!' && grep -aq 'NIVOLA_STATE' "$presets/Session Test.nivola"; then
        pass "the file holds the plug-in state"
    else
        fail "the file does not hold the plug-in state"
    fi
else
    fail "no preset file appeared"
fi
wait_for 10 closed && pass "the save overlay closed" || fail "the save overlay stayed open"

# 5. Another preset, then load the saved one back from the list.
click_at 640 57
moved_on() {
    crop .knobs 40 440 1120 400
    [ "$(differing "$out/.knobs.ppm" "$out/knobs_first_preset.ppm")" -gt 200 ]
}
wait_for 10 moved_on && pass "the next preset changed the knobs" || fail "the next preset changed nothing"

click_at 806 57
if wait_for 10 overlay_open; then
    pass "the load overlay opened"
    shot session_8_load_overlay
    xdotool mousemove "$(sx 600)" "$(sy 296)"
    sleep 0.2
    xdotool click --repeat 2 --delay 80 1
else
    fail "the load overlay did not open"
fi
wait_for 10 closed && pass "the load overlay closed" || fail "the load overlay stayed open"

restored() {
    crop .knobs 40 440 1120 400
    [ "$(differing "$out/.knobs.ppm" "$out/knobs_first_preset.ppm")" -lt 50 ]
}
if wait_for 10 restored; then
    pass "loading restored the saved knob values"
else
    fail "the knobs differ from the saved ones"
fi
named() {
    crop .preset 354 32 260 50
    [ "$(differing "$out/.preset.ppm" "$out/preset_first.ppm")" -gt 50 ]
}
wait_for 10 named && pass "the preset field shows the file's name" || fail "the preset field did not change"
shot session_9_loaded

rm -f "$out"/*.ppm "$out"/.*.ppm
[ "$failures" = 0 ]

#!/usr/bin/env bash
# Compares a picture of the editor at its design size with the Linux build's rendering of the same
# state. Each platform's font engine draws the same text with slightly different glyphs, so inside
# the areas where the editor writes text the two are compared loosely; everywhere else (art,
# pointers, windows, the room drawing) they must agree to a few pixels.
#   compare_with_rendering.sh <Linux rendering> <its text areas> <picture> <output folder>
# The text areas file has one "name x y width height" line per area, in design units.
set -euo pipefail

reference=$1
areas=$2
picture=$3
out=$4
mkdir -p "$out"
failures=0

# Outside the text. The fuzz lets through only rounding: the art resampled at the window's edge
# comes out one step of 255 apart. A knob pointer alone covers dozens of pixels.
allowed_outside=8
rectangles=""
while read -r _ x y w h; do
    rectangles+="rectangle $x,$y $((x + w - 1)),$((y + h - 1)) "
done <"$areas"
convert "$reference" -fill magenta -draw "$rectangles" "$out/reference_without_text.png"
convert "$picture" -fill magenta -draw "$rectangles" "$out/picture_without_text.png"
outside=$(compare -metric AE -fuzz 3% "$out/reference_without_text.png" "$out/picture_without_text.png" \
    "$out/difference_without_text.png" 2>&1 || true)
echo "pixels differing outside the text areas: $outside (at most $allowed_outside)"
if ! [[ "$outside" =~ ^[0-9]+$ ]] || [ "$outside" -gt "$allowed_outside" ]; then
    echo "FAIL the picture differs from the Linux rendering outside the text"
    failures=$(( failures + 1 ))
fi

# Inside each text area, two measures that glyph shapes hardly move but a missing, added or
# misplaced text or window does:
# - the share of pixels that differ beyond the colour shifts of anti-aliasing (glyph edges give
#   up to about a fifth of a value window, a changed background nearly all of it);
# - the contrast (the standard deviation of the grey levels): narrower glyphs lower it by up to
#   about 15 %, a missing text by 35 % or more even on the keys, whose art has contrast of its own.
compare -fuzz 25% "$reference" "$picture" -compose src -highlight-color white -lowlight-color black \
    "$out/difference.png" 2>/dev/null || true

# One value per area and line, in the order of the areas file.
measure() {
    local image=$1 formula=$2 crops=()
    while read -r _ x y w h; do
        crops+=( "(" -clone 0 -crop "${w}x${h}+${x}+${y}" +repage ")" )
    done <"$areas"
    convert "$image" "${crops[@]}" -delete 0 -colorspace gray -format "$formula\n" info:
}

measure "$out/difference.png" "%[fx:mean]" >"$out/differing_share.txt"
measure "$reference" "%[fx:standard_deviation]" >"$out/reference_contrast.txt"
measure "$picture" "%[fx:standard_deviation]" >"$out/picture_contrast.txt"

if ! paste -d " " "$areas" "$out/differing_share.txt" "$out/reference_contrast.txt" "$out/picture_contrast.txt" | awk '
    {
        name = $1; share = $6; ratio = ($7 > 0) ? $8 / $7 : 1
        if (NR == 1 || share > worstShare) { worstShare = share; worstShareName = name }
        if (NR == 1 || ratio < lowRatio) { lowRatio = ratio; lowName = name }
        if (NR == 1 || ratio > highRatio) { highRatio = ratio; highName = name }
        if (share > 1 / 3 || ratio < 0.75 || ratio > 1.25) {
            printf "FAIL text area %s: %.0f %% of its pixels differ (at most 33), contrast %.2f of the Linux rendering (0.75 to 1.25)\n", name, 100 * share, ratio
            failed++
        }
    }
    END {
        printf "text areas: at most %.0f %% of the pixels differ (%s), contrast %.2f (%s) to %.2f (%s) of the Linux rendering\n", 100 * worstShare, worstShareName, lowRatio, lowName, highRatio, highName
        exit failed > 0
    }'; then
    failures=$(( failures + 1 ))
fi

[ "$failures" = 0 ]

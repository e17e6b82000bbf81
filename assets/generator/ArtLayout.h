#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where the windows, key faces and knobs of the editor's face sit, in its 1200 x 960 design
// units. The art is rendered at two pixels per unit; the editor places its widgets on these
// same rectangles, so they must not drift.
namespace art
{
using Rect = juce::Rectangle<float>;
using Pt = juce::Point<float>;

inline constexpr int scale = 2;
inline constexpr int faceWidth = 1200, faceHeight = 960, stripHeight = 424;

struct KnobPlace { float cx, cy; const char* caption; };

inline const KnobPlace smallKnobs[] = {
    { 96, 550, "ROOM WIDTH" }, { 214, 550, "SOURCE WIDTH" }, { 332, 550, "ABSORPTION" },
    { 476, 550, "EARLY" }, { 600, 550, "TAIL" }, { 724, 550, "AIR" },
    { 868, 550, "DECAY" }, { 986, 550, "DAMPING" }, { 1104, 550, "MOTION" },
    { 96, 758, "TRANSIENTS" }, { 214, 758, "LOW CUT" }, { 332, 758, "BASS FOCUS" },
    { 476, 758, "POSITION" }, { 600, 758, "WET WIDTH" }, { 724, 758, "LEVEL COMP." },
    { 900, 758, "PLACEMENT" }, { 1072, 758, "OUTPUT" } };

inline constexpr Pt depthCentre { 988.0f, 245.0f };
inline constexpr float depthFaceRadius = 63, depthRimRadius = 71, smallFaceRadius = 22, smallRimRadius = 29;

enum class KeyKind { arrow, plain, bar, lamp };
struct KeyFace { Rect face; KeyKind kind; float barWidth; };

inline std::vector<KeyFace> keyFaces()
{
    std::vector<KeyFace> keys { { { 306, 32, 44, 50 }, KeyKind::arrow, 0 },
                                { { 618, 32, 44, 50 }, KeyKind::arrow, 0 } };
    for (int i = 0; i < 3; ++i)
        keys.push_back ({ { 684.0f + 84.0f * (float) i, 26, 76, 62 }, KeyKind::plain, 0 });
    for (int i = 0; i < 4; ++i)
        keys.push_back ({ { 944.0f + 56.0f * (float) i, 30, 52, 40 }, KeyKind::plain, 0 });
    for (int i = 0; i < 2; ++i)
        keys.push_back ({ { 52.0f + 118.0f * (float) i, 372, 108, 36 }, KeyKind::bar, 52 });
    for (int j = 0; j < 4; ++j)
        keys.push_back ({ { 310.0f + 118.0f * (float) j, 372, 112, 36 }, KeyKind::bar, 56 });
    keys.push_back ({ { 848, 372, 280, 36 }, KeyKind::lamp, 0 });
    return keys;
}

inline constexpr Pt lampCentre { 872.0f, 390.0f };

inline Rect smallValueWindow (const KnobPlace& k) { return { k.cx - 46, k.cy + 37, 92, 26 }; }

inline std::vector<Rect> windows()
{
    std::vector<Rect> list { { 52, 136, 724, 200 }, { 354, 32, 260, 50 }, { 244, 876, 712, 54 }, { 911, 332, 154, 26 } };
    for (auto& k : smallKnobs)
        list.push_back (smallValueWindow (k));
    return list;
}


// Verifies written art in folder; prints what fails and returns a process exit code.
int checkArt (const juce::File& folder);
} // namespace art

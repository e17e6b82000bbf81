#pragma once

#include "InterfaceSizes.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the knobs, keys and windows of the editor's face sit, in design units. The art generator
// paints the face at these places and the editor lays its widgets over them, so keeping one copy
// keeps the two registered. The knob table is also the editor's one list of its knobs.
namespace nivola::layout
{
// The face is laid out once at this size and scaled as a whole to an interface size.
inline constexpr int designWidth = 1200;
inline constexpr int designHeight = 960;

//==============================================================================
struct KnobPlace
{
    const char* id; // of the parameter the knob controls
    int centreX, centreY;
    const char* caption;     // printed on the face above the knob
    const char* description; // the knob's tooltip, shown on the status line
};

// The knobs in the editor's order: the depth knob, then the small knobs row by row from the left.
inline constexpr std::array<KnobPlace, 18> knobPlaces {{
    { "depth",      988,  245, "DEPTH",        "DEPTH  -  place the source from front to back" },
    { "room",       96,   550, "ROOM WIDTH",   "ROOM WIDTH  -  room size in metres; also changes reflection timing" },
    { "spread",     214,  550, "SOURCE WIDTH", "SOURCE WIDTH  -  spacing between the two virtual sources" },
    { "absorption", 332,  550, "ABSORPTION",   "ABSORPTION  -  higher values soften the wall reflections" },
    { "early",      476,  550, "EARLY",        "EARLY  -  level of the early reflections, up to 200%" },
    { "tail",       600,  550, "TAIL",         "TAIL  -  level of the diffuse reverb field, up to 150%" },
    { "air",        724,  550, "AIR",          "AIR  -  distance-dependent high-frequency softening" },
    { "decay",      868,  550, "DECAY",        "DECAY  -  low-frequency reverb decay time" },
    { "damping",    986,  550, "DAMPING",      "DAMPING  -  high-frequency damping of the reverb tail" },
    { "motion",     1104, 550, "MOTION",       "MOTION  -  slow movement inside the diffuse field" },
    { "protect",    96,   758, "TRANSIENTS",   "TRANSIENTS  -  preserve attacks by reducing early and tail energy" },
    { "lowcut",     214,  758, "LOW CUT",      "LOW CUT  -  remove low frequencies from the wet signal" },
    { "lowfocus",   332,  758, "BASS FOCUS",   "BASS FOCUS  -  reduce stereo spread below this frequency" },
    { "pan",        476,  758, "POSITION",     "POSITION  -  move the virtual source left or right" },
    { "width",      600,  758, "WET WIDTH",    "WET WIDTH  -  stereo width of the processed signal" },
    { "levellock",  724,  758, "LEVEL COMP.",  "LEVEL COMP.  -  static energy compensation; not a loudness meter" },
    { "mix",        900,  758, "PLACEMENT",    "PLACEMENT  -  blend from unprocessed input to the placed scene" },
    { "output",     1072, 758, "OUTPUT",       "OUTPUT  -  final output trim in decibels" },
}};

inline const KnobPlace& depthKnob = knobPlaces.front();

//==============================================================================
// Key faces as drawn; a key reacts a little beyond its face.
inline const juce::Rectangle<int> previousKey { 306, 32, 44, 50 };
inline const juce::Rectangle<int> nextKey { 618, 32, 44, 50 };

// SAVE, LOAD and MENU.
inline juce::Rectangle<int> fileKey (int index) { return { 684 + 84 * index, 26, 76, 62 }; }

// One per interface size, in the order of interfaceSizes, each with a dash under it that marks
// the size shown.
inline juce::Rectangle<int> sizeKey (int index) { return { 944 + 56 * index, 30, 52, 40 }; }
inline juce::Rectangle<float> sizeMarker (int index) { return { 956.0f + 56.0f * (float) index, 76.0f, 28.0f, 3.5f }; }

// INSERT and SEND, then FULL, DIRECT, EARLY and TAIL.
inline juce::Rectangle<int> routingKey (int index) { return { 52 + 118 * index, 372, 108, 36 }; }
inline juce::Rectangle<int> listenKey (int index) { return { 310 + 118 * index, 372, 112, 36 }; }

inline const juce::Rectangle<int> bypassKey { 848, 372, 280, 36 };

//==============================================================================
// The dark windows of the face that the editor writes or draws into.
inline const juce::Rectangle<int> presetWindow { 354, 32, 260, 50 };
inline const juce::Rectangle<int> roomDisplayWindow { 52, 136, 724, 200 };
// Inside the display window's frame: where the room is drawn, on the face and live.
inline const juce::Rectangle<int> roomDrawingClip = roomDisplayWindow.reduced (2);
inline const juce::Rectangle<int> statusWindow { 244, 876, 712, 54 };
// What the editor writes onto the face itself: the source's distance in the top right corner of
// the display window, and the version beside the status window.
inline const juce::Rectangle<int> distanceArea { 630, 144, 122, 28 };
inline const juce::Rectangle<int> versionArea { 984, 885, 176, 36 };
inline const juce::Rectangle<int> depthValueWindow { 911, 332, 154, 26 };

inline juce::Rectangle<int> smallValueWindow (const KnobPlace& knob)
{
    return { knob.centreX - 46, knob.centreY + 37, 92, 26 };
}
} // namespace nivola::layout

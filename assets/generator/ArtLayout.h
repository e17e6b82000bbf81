#pragma once

#include "FaceLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The face's layout (FaceLayout.h, shared with the editor) as the art draws it, in floating-point
// design units, with what only the art needs: knob radii, key kinds and the lamp. The art is
// rendered at two pixels per unit.
namespace art
{
using Rect = juce::Rectangle<float>;
using Pt = juce::Point<float>;
namespace layout = nivola::layout;

inline constexpr int scale = 2;
inline constexpr int faceWidth = layout::designWidth, faceHeight = layout::designHeight, stripHeight = 424;

struct KnobPlace { float cx, cy; const char* caption; Rect valueWindow; };

// Every knob but the depth knob, in the editor's order.
inline std::vector<KnobPlace> smallKnobPlaces()
{
    std::vector<KnobPlace> knobs;
    for (size_t i = 1; i < layout::knobPlaces.size(); ++i)
    {
        const auto& k = layout::knobPlaces[i];
        knobs.push_back ({ (float) k.centreX, (float) k.centreY, k.caption, layout::smallValueWindow (k).toFloat() });
    }
    return knobs;
}

inline const std::vector<KnobPlace> smallKnobs = smallKnobPlaces();

inline const Pt depthCentre { (float) layout::depthKnob.centreX, (float) layout::depthKnob.centreY };
inline constexpr float depthFaceRadius = 63, depthRimRadius = 71, smallFaceRadius = 22, smallRimRadius = 29;

enum class KeyKind { arrow, plain, bar, lamp };
struct KeyFace { Rect face; KeyKind kind; float barWidth; };

inline std::vector<KeyFace> keyFaces()
{
    std::vector<KeyFace> keys { { layout::previousKey.toFloat(), KeyKind::arrow, 0 },
                                { layout::nextKey.toFloat(), KeyKind::arrow, 0 } };
    for (int i = 0; i < 3; ++i)
        keys.push_back ({ layout::fileKey (i).toFloat(), KeyKind::plain, 0 });
    for (int i = 0; i < (int) layout::interfaceSizes.size(); ++i)
        keys.push_back ({ layout::sizeKey (i).toFloat(), KeyKind::plain, 0 });
    for (int i = 0; i < 2; ++i)
        keys.push_back ({ layout::routingKey (i).toFloat(), KeyKind::bar, 52 });
    for (int j = 0; j < 4; ++j)
        keys.push_back ({ layout::listenKey (j).toFloat(), KeyKind::bar, 56 });
    keys.push_back ({ layout::bypassKey.toFloat(), KeyKind::lamp, 0 });
    return keys;
}

inline constexpr Pt lampCentre { 872.0f, 390.0f };

inline std::vector<Rect> windows()
{
    std::vector<Rect> list { layout::roomDisplayWindow.toFloat(), layout::presetWindow.toFloat(),
                             layout::statusWindow.toFloat(), layout::depthValueWindow.toFloat() };
    for (auto& k : smallKnobs)
        list.push_back (k.valueWindow);
    return list;
}

// Verifies written art in folder; prints what fails and returns a process exit code.
int checkArt (const juce::File& folder);
} // namespace art

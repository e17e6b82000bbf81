#pragma once

#include "FaceLayout.h"
#include "Settings.h"

#include <juce_graphics/juce_graphics.h>

namespace nivola::ui
{
// The small schematic of the room above the keys, in design units. The floor is drawn in
// perspective: the near edge spans the whole drawing, the far edge only 23 % of it.
inline const juce::Rectangle<int>& roomDrawingClip = layout::roomDrawingClip;
// The clip plus the strokes' overhang: what a change of the drawing repaints.
inline const juce::Rectangle<int>& roomDrawingArea = layout::roomDisplayWindow;
inline const juce::Point<float> listenerPoint { 414.0f, 320.0f };

// Where a point at lateral position u (-1 left to +1 right) and depth d (0 near to 1 far) is drawn.
juce::Point<float> roomPoint (float u, float d) noexcept;

// The placed source: pan reaches only 0.7 of the field's half-width.
juce::Point<float> sourcePoint (const Settings& settings) noexcept;

// Where the caption is written above the placed source.
juce::Rectangle<int> sourceCaptionArea (const Settings& settings) noexcept;

// The distance from the listener to the source, in metres with two decimals and the unit.
juce::String distanceText (const Settings& settings);

// Draws the reflection paths, the direct line, the two virtual sources, the ring and the caption,
// clipped to roomDrawingClip.
void drawRoom (juce::Graphics& g, const Settings& settings, const juce::Font& captionFont);
} // namespace nivola::ui

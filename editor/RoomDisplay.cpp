/*
 * Draws the room diagram in design-space pixels. roomPoint maps a position across the room (u) and
 * into it (d) onto a trapezoid that narrows with depth. The sound source is placed from pan and
 * depth, and its caption box is derived from that same point, so the caption follows the source.
 */
#include "RoomDisplay.h"

#include "Assets.h"
#include "EarlyReflectionBank.h"

#include <array>

namespace nivola::ui
{
namespace
{
// Four walls the reflections bounce off, as (u, d): left and right, near and far.
constexpr std::array<std::array<float, 2>, 4> wallPoints {{ { -1.0f, 0.2f }, { 1.0f, 0.3f }, { -1.0f, 0.65f }, { 1.0f, 0.7f } }};

const juce::Colour reflectionColour { 0xffb58a49 };
} // namespace

juce::Point<float> roomPoint (float u, float d) noexcept
{
    // Depth narrows the width and raises the point: at d 0, u ±1 spans 414 ± 295 at y 310; at d 1
    // it spans 414 ± 67.85 at y 197.
    return { (1.0f - d * 0.77f) * (u * 295.0f) + 414.0f, 310.0f - d * 113.0f };
}

juce::Point<float> sourcePoint (const Settings& settings) noexcept
{
    // Scaling pan by 0.7 keeps a full pan of ±1 inside the side walls at u ±1.
    return roomPoint (settings.pan * 0.7f, settings.depth);
}

juce::Rectangle<int> sourceCaptionArea (const Settings& settings) noexcept
{
    const auto source = sourcePoint (settings);
    // The box is 110 wide, centred on the source, and runs from 46 to 22 above it, clear of the
    // ring of radius 19.
    return { (int) (source.x - 55.0f), (int) (source.y - 46.0f), 110, 24 };
}

juce::String distanceText (const Settings& settings)
{
    return juce::String (sourceDistance (settings), 2) + " m";
}

void drawRoom (juce::Graphics& g, const Settings& settings, const juce::Font& captionFont)
{
    const auto source = sourcePoint (settings);

    juce::Graphics::ScopedSaveState saved (g);
    // The saved state puts the clip and colour back when drawing returns.
    g.reduceClipRegion (roomDrawingClip);

    g.setColour (reflectionColour);

    for (const auto& wall : wallPoints)
    {
        juce::Path path;
        path.startNewSubPath (source);
        path.lineTo (roomPoint (wall[0], wall[1]));
        path.lineTo (listenerPoint);
        g.strokePath (path, juce::PathStrokeType (0.8f));
    }

    g.setColour (ACCENT);
    g.drawLine ({ listenerPoint, source }, 1.6f);

    for (const float side : { -1.0f, 1.0f })
        g.fillEllipse (side * settings.spread * 14.0f + source.x - 4.2f, source.y - 4.2f, 8.4f, 8.4f);

    g.drawEllipse (source.x - 19.0f, source.y - 19.0f, 38.0f, 38.0f, 1.2f);

    g.setFont (captionFont);
    g.drawText ("SOURCE", sourceCaptionArea (settings), juce::Justification::centred, true);
}
} // namespace nivola::ui

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace nivola::ui
{
// The only named colours of the editor; every other colour is written where it is used.
inline const juce::Colour ACCENT { 0xffffca89 };
inline const juce::Colour MUTED { 0xffc7a06c };
inline const juce::Colour DEEP { 0xff030610 };

// Indices into Assets::images.
enum AssetImage
{
    buttonUpImage = 0,
    buttonDownImage = 1,
    panelFrameImage = 2,
    faceImage = 3,
    keysOffImage = 4,
    keysOnImage = 5,
    keysPressedImage = 6,
    keysBypassedImage = 7
};

// The pre-rendered art (two pixels per design unit) and the one typeface every text uses. Made
// only by getAssets and never changed afterwards, so every open editor can share one copy.
struct Assets
{
    Assets() = default;

    // Declared before the typeface so that the typeface is released first and the images last,
    // in reverse index order.
    std::array<juce::Image, 8> images;
    // The embedded typeface, with stand-ins for the characters it lacks (FallbackTypeface).
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE (Assets)
    JUCE_DECLARE_NON_MOVEABLE (Assets)
};

// The assets shared by every open editor of the process; made when the first editor asks for
// them, freed when the last holder lets go. Never empty.
std::shared_ptr<Assets> getAssets();

juce::Font makeFont (const Assets& assets, float height);

// Draws an image rendered at twice the design scale as a frame filling area: corners keep their
// size, edges stretch along their length and the centre both ways. area and border are in design
// units.
void drawNineSlice (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, int border);
} // namespace nivola::ui

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nivola::ui
{
// A typeface that draws every character it can with its main typeface and each character that
// one lacks with the first stand-in that has it, so a preset name typed in Greek, Chinese or
// with emoji reads as typed rather than as boxes. JUCE 7 loads a character missing from an
// embedded font as that font's box glyph, so its own fallback never takes over.
// Name, style and vertical metrics are the main typeface's; text it covers lays out and draws
// exactly as with the main typeface alone. A stand-in is drawn at the size that gives its
// capitals the main typeface's cap height, so a name in Greek or Cyrillic is as tall as one in
// Latin.
class FallbackTypeface : public juce::Typeface
{
public:
    FallbackTypeface (juce::Typeface::Ptr mainTypeface, juce::Array<juce::Typeface::Ptr> standIns);
    ~FallbackTypeface() override;

    // The installed typefaces that stand in for missing characters, in the order they are tried:
    // those of the fonts that scripts/setup.sh installs, and none where they are absent.
    static juce::Array<juce::Typeface::Ptr> installedStandIns();

    //==============================================================================
    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    // Index into typefaces of the one that draws c: the main typeface unless it lacks c and a
    // stand-in has it.
    int typefaceFor (juce::juce_wchar c);
    int typefaceIndexOfGlyph (int glyphNumber) const;

    // typefaces[0] is the main typeface, the stand-ins follow.
    juce::Array<juce::Typeface::Ptr> typefaces;
    // What each typeface draws for a character it does not have.
    juce::Array<juce::Path> missingGlyphOutlines;
    // How much each typeface's glyphs are enlarged so that its capitals stand as tall as the
    // main typeface's: typefaces made for other scripts draw their Latin letters, and with them
    // their own letters, at other sizes for the same font height.
    juce::Array<float> scales;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};
} // namespace nivola::ui

#include "EditorTestSupport.h"
#include "EditorWidgets.h"
#include "FallbackTypeface.h"
#include "PresetFiles.h"
#include "PresetOverlay.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

using nivola::ui::FallbackTypeface;

namespace
{
juce::Typeface::Ptr embeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::SpaceGroteskMedium_ttf,
                                                    (size_t) BinaryData::SpaceGroteskMedium_ttfSize);
}

struct Name
{
    const char* script;
    juce::String text;
};

// Preset names in scripts the embedded typeface does not have.
const Name foreignNames[] = {
    { "Greek", juce::CharPointer_UTF8 ("\xce\x91\xce\xaf\xce\xb8\xce\xbf\xcf\x85\xcf\x83\xce\xb1") },
    { "Chinese", juce::CharPointer_UTF8 ("\xe5\xa4\xa7\xe5\x8e\x85\xe5\x90\x88\xe5\x94\xb1") },
    { "Korean", juce::CharPointer_UTF8 ("\xec\x9e\x91\xec\x9d\x80\xeb\xb0\xa9") },
   #if ! JUCE_WINDOWS
    // JUCE 7 draws text on Windows through GDI, which maps no character beyond U+FFFF.
    { "emoji", juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9\xf0\x9f\x8e\xbb") },
   #endif
};

// As many characters as text of a code point that no font maps (U+0378 is unassigned): boxes,
// which is what a name outside the typeface showed.
juce::String boxesLike (const juce::String& text)
{
    return juce::String::repeatedString (juce::String::charToString (0x378), text.length());
}

juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

class FallbackTypefaceTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::shared_ptr<nivola::ui::Assets> assets = nivola::ui::getAssets();
};

TEST_F (FallbackTypefaceTest, TextTheEmbeddedTypefaceHasKeepsItsGlyphsAndSpacing)
{
    const auto embedded = embeddedTypeface();
    FallbackTypeface typeface (embedded, FallbackTypeface::installedStandIns());

    for (const juce::String text : { "The Placement", "AV To Wa", "VER. 1.1.2", "12.5 kHz  -  30 %" })
    {
        juce::Array<int> glyphs, expectedGlyphs;
        juce::Array<float> offsets, expectedOffsets;
        typeface.getGlyphPositions (text, glyphs, offsets);
        embedded->getGlyphPositions (text, expectedGlyphs, expectedOffsets);

        EXPECT_EQ (glyphs, expectedGlyphs) << text;
        EXPECT_EQ (offsets, expectedOffsets) << text;
        EXPECT_EQ (typeface.getStringWidth (text), embedded->getStringWidth (text)) << text;
    }

    EXPECT_EQ (typeface.getName(), embedded->getName());
    EXPECT_EQ (typeface.getAscent(), embedded->getAscent());
}

TEST_F (FallbackTypefaceTest, CharactersTheEmbeddedTypefaceLacksGetRealGlyphs)
{
    auto& typeface = *assets->typeface;

    juce::Path box;
    juce::Array<int> boxGlyph;
    juce::Array<float> boxOffsets;
    typeface.getGlyphPositions (juce::String::charToString (0x378), boxGlyph, boxOffsets);
    ASSERT_TRUE (typeface.getOutlineForGlyph (boxGlyph.getFirst(), box));
   #if ! JUCE_WINDOWS
    // FreeType draws a box for a missing character; Windows' GDI draws nothing.
    ASSERT_FALSE (box.isEmpty());
   #endif

    for (const auto& name : foreignNames)
    {
        // Mixed with Latin, as names are typed: each character keeps its place in the line.
        const auto text = "Hall " + name.text;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface.getGlyphPositions (text, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), text.length()) << name.script;

        for (int i = 5; i < glyphs.size(); ++i)
        {
            juce::Path outline;
            EXPECT_TRUE (typeface.getOutlineForGlyph (glyphs[i], outline)) << name.script << " " << i;
            EXPECT_FALSE (outline.isEmpty()) << name.script << " " << i;
            EXPECT_NE (outline, box) << name.script << " " << i;
            EXPECT_GT (offsets[i + 1], offsets[i]) << name.script << " " << i;
        }

        EXPECT_FLOAT_EQ (typeface.getStringWidth (text), offsets.getLast()) << name.script;
    }
}

TEST_F (FallbackTypefaceTest, ForeignNamesReadAsTypedInTheNameFieldTheListAndThePresetButton)
{
    const auto folder = nivola::ui::getPresetFolder();
    ASSERT_TRUE (editortest::presetFolderIsPrivate());
    ASSERT_TRUE (folder.createDirectory());

    nivola::ui::PresetButton presetButton (assets.get());
    presetButton.setBounds (0, 0, 260, 50);

    // A save overlay listing one preset of that name, its name field holding the name too.
    const auto overlayShowing = [&] (const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".nivola");
        EXPECT_TRUE (file.replaceWithText ("x"));
        auto overlay = std::make_unique<nivola::ui::PresetOverlay> (*assets, true, [] (const juce::File&) { return false; });
        file.deleteFile();
        overlay->nameEditor.setText (name, false);
        return overlay;
    };

    struct Place
    {
        const char* what;
        std::function<juce::Image (const juce::String&)> draw;
    };

    const Place places[] = {
        { "name field", [&] (const juce::String& name) { return snapshotOf (overlayShowing (name)->nameEditor); } },
        { "list", [&] (const juce::String& name) { return snapshotOf (overlayShowing (name)->presetList); } },
        { "preset button", [&] (const juce::String& name)
          {
              presetButton.setButtonText (name);
              return snapshotOf (presetButton);
          } },
    };

    // Each place drawn once with the name and once with as many boxes: the two must differ.
    for (const auto& name : foreignNames)
        for (const auto& place : places)
            EXPECT_FALSE (samePixels (place.draw (name.text), place.draw (boxesLike (name.text))))
                << name.script << " in the " << place.what;
}

TEST_F (FallbackTypefaceTest, CapitalsOfOtherScriptsStandAsTallAsTheEmbeddedOnes)
{
    // Rows of pixels the text inks, drawn at sizes the editor uses at 100 % and 150 %.
    const auto inkedRows = [this] (const juce::String& text, float fontHeight)
    {
        juce::Image image (juce::Image::ARGB, 400, 80, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (nivola::ui::makeFont (*assets, fontHeight));
            g.drawSingleLineText (text, 10, 60);
        }

        int rows = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 127)
                {
                    ++rows;
                    break;
                }

        return rows;
    };

    // Capitals shaped like the Latin H: Greek Eta, Cyrillic En.
    const Name capitals[] = {
        { "Greek", juce::CharPointer_UTF8 ("\xce\x97\xce\x97\xce\x97") },
        { "Cyrillic", juce::CharPointer_UTF8 ("\xd0\x9d\xd0\x9d\xd0\x9d") },
    };

    for (const float fontHeight : { 18.0f, 22.0f, 36.0f, 54.0f })
    {
        const int latin = inkedRows ("HHH", fontHeight);
        ASSERT_GT (latin, 0);

        for (const auto& capital : capitals)
            EXPECT_NEAR (inkedRows (capital.text, fontHeight), latin, 1) << capital.script << " at " << fontHeight;
    }
}

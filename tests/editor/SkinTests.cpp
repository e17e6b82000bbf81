/*
 * Tests the Skin look-and-feel by drawing controls offscreen and reading pixels and sizes. Knobs
 * are drawn through a slider snapshot with the skin attached; menu items are painted straight into
 * a cleared image; size queries are compared with fixed numbers. accentNear searches a 3×3
 * neighbourhood, so anti-aliasing cannot move a pointer off its expected pixel.
 */
#include "EditorTestSupport.h"
#include "Skin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nivola::ui;
using editortest::looksLikeAccent;

namespace
{
class SkinTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::shared_ptr<Assets> assets = getAssets();
    // assets is declared before skin, so the pointer handed to Skin is valid when skin is built,
    // and the shared_ptr keeps it alive while skin exists.
    Skin skin { assets.get() };

    // A rotary knob of the given ID and size drawn at a proportional position, on transparency.
    juce::Image renderKnob (const juce::String& componentId, int size, double position)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setComponentID (componentId);
        slider.setLookAndFeel (&skin);
        slider.setRange (0.0, 1.0);
        // The range 0 to 1 makes position the knob's proportion; no notification is needed with no
        // listeners.
        slider.setValue (position, juce::dontSendNotification);
        slider.setSize (size, size);
        // Scale 1 makes image pixels match component coordinates, and clearing the image first
        // leaves unpainted pixels transparent.
        auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
        slider.setLookAndFeel (nullptr);
        return image;
    }

    juce::Image renderMenuItem (const juce::String& text, bool isActive, bool isHighlighted, int width = 340, int height = 38)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // Flags in order: not a separator, active, highlighted, not ticked, no submenu; then no
        // shortcut text, icon or text colour.
        skin.drawPopupMenuItem (g, { 0, 0, width, height }, false, isActive, isHighlighted, false, false,
                                text, {}, nullptr, nullptr);
        return image;
    }

    // Assumes both images have the same size; it compares only within a's bounds.
    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // The pointer's colour somewhere within one pixel of (x, y).
    static bool accentNear (const juce::Image& image, float x, float y)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (looksLikeAccent (image.getPixelAt ((int) std::floor (x) + dx, (int) std::floor (y) + dy)))
                    return true;

        return false;
    }
};
} // namespace

TEST_F (SkinTest, MenuItemSizesFollowTheNumberOfLines)
{
    struct Case { const char* text; bool separator; int width, height; };
    // Two or more lines give the same size, and a separator is 12 high; the standard height of 99
    // passed below does not change any of these sizes.
    const Case cases[] = {
        { "Reset to Init", false, 340, 38 },
        { "Title\nDetail", false, 580, 74 },
        { "Title\nDetail\nMore", false, 580, 74 },
        { "", true, 340, 12 },
    };

    for (const auto& c : cases)
    {
        int width = 0, height = 0;
        skin.getIdealPopupMenuItemSize (c.text, c.separator, 99, width, height);
        EXPECT_EQ (width, c.width) << c.text;
        EXPECT_EQ (height, c.height) << c.text;
    }

    EXPECT_EQ (skin.getPopupMenuBorderSize(), 12);
}

TEST_F (SkinTest, OnlyAnActiveMenuItemLightsUpUnderTheMouse)
{
    EXPECT_TRUE (sameImage (renderMenuItem ("Disabled", false, true), renderMenuItem ("Disabled", false, false)));
    EXPECT_FALSE (sameImage (renderMenuItem ("Enabled", true, true), renderMenuItem ("Enabled", true, false)));
}

TEST_F (SkinTest, AMenuItemsDetailTakesAThirdLineWhereTheItemIsNarrowerAndTaller)
{
    const juce::String text ("44 - Small Room Return\nSEND / Wet-only short room return for shared ambience; dose with the DAW send.");
    // A detail pixel is more than half opaque and close to MUTED.
    const auto isDetail = [] (juce::Colour c) { return c.getAlpha() > 128 && editortest::colourDistance (c, MUTED) < 40; };

    // Below the title's 28 units and two detail lines of 19.
    const auto narrow = renderMenuItem (text, true, false, 286, 93);
    // The band starts at 3 + 28 + 38 = 69, below the title and two detail lines, and spans one
    // 19-unit line: the third line, drawn only when the item is narrow.
    EXPECT_GT (editortest::countPixels (narrow, { 0, 3 + 28 + 38, 286, 19 }, isDetail), 20);

    const auto full = renderMenuItem (text, true, false, 580, 74);
    // At full width the two detail lines fill the 38 units under the title.
    EXPECT_GT (editortest::countPixels (full, { 0, 3 + 28, 580, 38 }, isDetail), 20);
}

TEST_F (SkinTest, DepthPointerRunsOnTheLargeFace)
{
    // Straight up at the middle of the range: from radius 52 to 60 above the centre (80, 80).
    const auto image = renderKnob ("depth", 160, 0.5);
    // 53 and 59 lie inside the 52-to-60 pointer; 46 and 66 lie outside it, and 16 is where the
    // small face's pointer would be.
    EXPECT_TRUE (accentNear (image, 80.0f, 80.0f - 53.0f));
    EXPECT_TRUE (accentNear (image, 80.0f, 80.0f - 59.0f));
    EXPECT_FALSE (accentNear (image, 80.0f, 80.0f - 46.0f));
    EXPECT_FALSE (accentNear (image, 80.0f, 80.0f - 66.0f));
    EXPECT_FALSE (accentNear (image, 80.0f, 80.0f - 16.0f));
}

TEST_F (SkinTest, EveryOtherKnobUsesTheSmallFaceWhateverTheCase)
{
    for (const auto* id : { "room", "Depth" })
    {
        const auto image = renderKnob (id, 160, 0.5);
        // "Depth" with a capital is not "depth", so the ID match is case-sensitive.
        EXPECT_TRUE (accentNear (image, 80.0f, 80.0f - 16.0f)) << id;
        EXPECT_FALSE (accentNear (image, 80.0f, 80.0f - 56.0f)) << id;
    }

    // At the start of the range the pointer lies towards the lower left, radius 14 to 18.
    const auto atStart = renderKnob ("room", 78, 0.0);
    // d ≈ 11.31, so the start point (27.69, 50.31) lies at radius 16 towards the lower left; lower
    // right and straight up must show no pointer.
    const float d = 16.0f / std::sqrt (2.0f);
    EXPECT_TRUE (accentNear (atStart, 39.0f - d, 39.0f + d));
    EXPECT_FALSE (accentNear (atStart, 39.0f + d, 39.0f + d));
    EXPECT_FALSE (accentNear (atStart, 39.0f, 39.0f - 16.0f));
}

TEST_F (SkinTest, TextEditorsShowTheirOwnFillWhateverTheirBackgroundColour)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&skin);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::red);
    editor.setSize (120, 30);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    editor.setLookAndFeel (nullptr);

    // The centre pixel shows the skin's own fill, not the red that was set.
    EXPECT_EQ (image.getPixelAt (60, 15), juce::Colour (0xff101820));
}

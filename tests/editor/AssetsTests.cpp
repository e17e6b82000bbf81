/*
 * Tests the shared asset bundle and the nine-slice drawing that uses it. getAssets hands out one
 * shared Assets while any holder keeps it, and builds a new one after the last holder lets go.
 * Images are looked up in the bundle by AssetImage index, and makeFont builds fonts from its
 * embedded typeface. Through renderNineSlice, drawNineSlice is checked in three ways: against the
 * art scaled down, against its own output at another size, and by whether it leaves the Graphics
 * context's clip and opacity untouched.
 */
#include "Assets.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace nivola::ui;

namespace
{
class AssetsTest : public ::testing::Test
{
protected:
    // Held for each test's whole run, so image, font and graphics calls happen with JUCE
    // initialised.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

// The average of the 2 x 2 source pixels that one design unit covers.
juce::Colour averageOfBlock (const juce::Image::BitmapData& source, int x, int y)
{
    // Integer sums of four channel values, at most 4 × 255 = 1020; dividing by 4 truncates, so
    // reds 10, 11, 11, 11 give 43 / 4 = 10.
    int r = 0, g = 0, b = 0;

    for (int dy = 0; dy < 2; ++dy)
    {
        for (int dx = 0; dx < 2; ++dx)
        {
            const auto c = source.getPixelColour (2 * x + dx, 2 * y + dy);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    }

    // Alpha is dropped: the average is an opaque colour, compared only by colour distance.
    return juce::Colour ((juce::uint8) (r / 4), (juce::uint8) (g / 4), (juce::uint8) (b / 4));
}

juce::Image renderNineSlice (const juce::Image& art, juce::Rectangle<int> area, int border)
{
    // Cleared to transparent, so any pixel the drawing leaves alone reads alpha 0.
    juce::Image target (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (target);
    drawNineSlice (g, art, area, border);
    return target;
}
} // namespace

TEST_F (AssetsTest, SharedWhileHeldAndFreedWithTheLastHolder)
{
    auto first = getAssets();
    auto second = getAssets();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);

    // The weak pointer watches without holding, so it expires only once both strong holders are
    // reset.
    std::weak_ptr<Assets> watcher = first;
    first.reset();
    EXPECT_FALSE (watcher.expired());
    second.reset();
    EXPECT_TRUE (watcher.expired());

    // After expiry a fresh bundle has to be built, typeface included.
    auto third = getAssets();
    ASSERT_NE (third, nullptr);
    EXPECT_NE (third->typeface, nullptr);
}

TEST_F (AssetsTest, ImagesSitAtTheirIndices)
{
    struct Expected { int width, height; };
    // Expected pixel sizes in index order; several entries share a size, so the pixel check below
    // is what tells the key strips apart.
    const Expected sizes[] = { { 480, 112 }, { 480, 112 }, { 800, 640 }, { 2400, 1920 },
                               { 2400, 848 }, { 2400, 848 }, { 2400, 848 }, { 2400, 848 } };

    const auto assets = getAssets();

    for (size_t i = 0; i < assets->images.size(); ++i)
    {
        EXPECT_TRUE (assets->images[i].isValid()) << i;
        EXPECT_EQ (assets->images[i].getWidth(), sizes[i].width) << i;
        EXPECT_EQ (assets->images[i].getHeight(), sizes[i].height) << i;
    }

    // The key strips differ from each other, so a wrong index would show the wrong state.
    const auto pixel = [&assets] (AssetImage image) { return assets->images[(size_t) image].getPixelAt (2 * 106, 2 * 403); };
    EXPECT_NE (pixel (keysOffImage), pixel (keysOnImage));
}

TEST_F (AssetsTest, FontsUseTheEmbeddedTypefaceAtTheAskedHeight)
{
    const auto assets = getAssets();
    const auto font = makeFont (*assets, 18.0f);

    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);
    EXPECT_EQ (font.getTypefaceName(), assets->typeface->getName());
    EXPECT_EQ (font.getTypefaceStyle(), assets->typeface->getStyle());
    EXPECT_TRUE (font.getTypefaceName().containsIgnoreCase ("Space Grotesk"));
}

TEST_F (AssetsTest, NineSliceAtHalfThePixelSizeReproducesTheImage)
{
    const auto assets = getAssets();
    const auto& art = assets->images[panelFrameImage];
    // Half the art's pixel size, so each drawn unit covers a 2 × 2 source block.
    const auto target = renderNineSlice (art, { 0, 0, art.getWidth() / 2, art.getHeight() / 2 }, 12);

    const juce::Image::BitmapData source (art, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData drawn (target, juce::Image::BitmapData::readOnly);
    // Largest colour distance over the interior; the outer ring is skipped because the resampler
    // leaves the area's edge partly transparent.
    int worst = 0;

    // Every unit, corners, edges and centre alike, is its 2 x 2 source block scaled down.
    for (int y = 1; y < target.getHeight() - 1; ++y)
        for (int x = 1; x < target.getWidth() - 1; ++x)
            worst = std::max (worst, editortest::colourDistance (drawn.getPixelColour (x, y), averageOfBlock (source, x, y)));

    EXPECT_LE (worst, 24);
}

TEST_F (AssetsTest, NineSliceStretchesOnlyTheMiddleBands)
{
    const auto assets = getAssets();
    const auto& art = assets->images[buttonUpImage];
    const int border = 16;
    // Both renders keep 16-unit corners. The wide one's right corner starts at 400 − 16 = 384, the
    // natural one's at 240 − 16 = 224.
    const auto natural = renderNineSlice (art, { 0, 0, 240, 56 }, border);
    const auto wide = renderNineSlice (art, { 0, 0, 400, 120 }, border);

    // The four corners come out in exactly the colours of the natural size, wherever the far edges
    // lie. (Along the area's own edge the resampler leaves the art a little transparent, and how
    // much shows through there depends on the neighbouring bands drawn under a corner.)
    const auto colourAt = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).withAlpha ((juce::uint8) 255); };

    for (int y = 0; y < border; ++y)
    {
        for (int x = 0; x < border; ++x)
        {
            EXPECT_EQ (colourAt (wide, x, y), colourAt (natural, x, y));
            EXPECT_EQ (colourAt (wide, 400 - border + x, y), colourAt (natural, 240 - border + x, y));
            EXPECT_EQ (colourAt (wide, x, 120 - border + y), colourAt (natural, x, 56 - border + y));
            EXPECT_EQ (colourAt (wide, 400 - border + x, 120 - border + y), colourAt (natural, 240 - border + x, 56 - border + y));
        }
    }
}

TEST_F (AssetsTest, NineSliceLeavesTheGraphicsStateAsItFoundIt)
{
    const auto assets = getAssets();
    juce::Image target (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (target);

    // Clip, colour and opacity are set before drawNineSlice; the fillRect after it shows whether
    // they survived.
    g.reduceClipRegion (0, 0, 150, 100);
    g.setColour (juce::Colours::white);
    g.setOpacity (0.5f);
    drawNineSlice (g, assets->images[panelFrameImage], { 0, 0, 100, 100 }, 12);
    g.fillRect (100, 0, 100, 100);

    // Half-transparent white inside the clip, nothing outside it.
    EXPECT_NEAR (target.getPixelAt (120, 50).getAlpha(), 128, 2);
    EXPECT_EQ (target.getPixelAt (170, 50).getAlpha(), 0);
}

TEST_F (AssetsTest, KeyStripOffIsTheTopOfTheFace)
{
    const auto assets = getAssets();
    const auto& face = assets->images[faceImage];
    const auto& strip = assets->images[keysOffImage];

    // Samples every 7th row and 13th column; ASSERT stops at the first mismatch rather than
    // reporting thousands.
    for (int y = 0; y < strip.getHeight(); y += 7)
        for (int x = 0; x < strip.getWidth(); x += 13)
            ASSERT_EQ (strip.getPixelAt (x, y), face.getPixelAt (x, y)) << x << ", " << y;
}

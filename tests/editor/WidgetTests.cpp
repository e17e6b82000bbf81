/*
 * Tests Key, the editor's drawn button. It checks the key's bounds and focus settings, which strip
 * image it draws for each mix of bypass look, "bypassed" property, toggle state and pressed state,
 * how its arrows are drawn, and that its caption drops one unit while pressed. Each test gets a
 * JUCE GUI initialiser and the shared assets from the fixture. Drawings are judged from snapshots
 * taken at scale 1, by the colour distance of their pixels to reference images or to the caption
 * and accent colours.
 */
#include "EditorTestSupport.h"
#include "EditorWidgets.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace nivola::ui;

namespace
{
class KeyTest : public ::testing::Test
{
protected:
    // Declared before assets so JUCE is set up before the assets load and torn down only after
    // they are released.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Keys get the raw pointer from assets.get(); this shared_ptr keeps the assets alive for the
    // whole test.
    std::shared_ptr<Assets> assets = getAssets();

    static juce::Image snapshot (juce::Component& c)
    {
        // At scale 1 each snapshot pixel covers one design unit.
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // Which key strip the drawn key shows: the strip whose pixels under the key's bounds are
    // closest to the drawing (the caption adds the same error to every candidate).
    int stripShown (Key& key) const
    {
        const auto drawn = snapshot (key);
        const auto bounds = key.getBounds();
        int best = -1;
        auto bestError = std::numeric_limits<juce::int64>::max();

        // The candidates are every image index from keysOffImage to keysBypassedImage inclusive,
        // so the strip indices must stay consecutive in that range.
        for (int strip = keysOffImage; strip <= keysBypassedImage; ++strip)
        {
            juce::Image reference (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
            {
                juce::Graphics g (reference);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                // The strips hold two pixels per design unit, so the source rectangle is the key's
                // bounds doubled; a key at (543, 369) sized 118 x 42 samples (1086, 738, 236, 84)
                // and scales it down to the key's size.
                g.drawImage (assets->images[(size_t) strip], 0, 0, bounds.getWidth(), bounds.getHeight(),
                             2 * bounds.getX(), 2 * bounds.getY(), 2 * bounds.getWidth(), 2 * bounds.getHeight());
            }

            // The sum is kept in 64 bits, since it runs over every pixel of the key.
            juce::int64 error = 0;

            for (int y = 0; y < bounds.getHeight(); ++y)
                for (int x = 0; x < bounds.getWidth(); ++x)
                    error += editortest::colourDistance (drawn.getPixelAt (x, y), reference.getPixelAt (x, y));

            // Strictly less, so on a tie the earlier strip wins.
            if (error < bestError)
            {
                bestError = error;
                best = strip;
            }
        }

        return best;
    }
};
} // namespace

TEST_F (KeyTest, ReactsThreeUnitsBeyondItsFaceAndRefusesTheKeyboard)
{
    Key key (assets.get(), "listen2", "EARLY", { 546, 372, 112, 36 });

    // The bounds are the face grown by 3 on each side: 546 - 3 = 543 and 112 + 6 = 118.
    EXPECT_EQ (key.getBounds(), juce::Rectangle<int> (543, 369, 118, 42));
    EXPECT_EQ (key.getComponentID(), "listen2");
    EXPECT_EQ (key.getName(), "EARLY");
    EXPECT_FALSE (key.getWantsKeyboardFocus());
    EXPECT_FALSE (key.getMouseClickGrabsKeyboardFocus());
}

TEST_F (KeyTest, ShowsTheStripOfItsState)
{
    struct Case
    {
        bool usesBypassLook;
        std::optional<bool> bypassed; // the "bypassed" property; unset when empty
        bool on, down;
        int expected;
    };

    // With the bypass look, a key that is on and has bypassed set shows the bypassed strip whether
    // pressed or not. Without the bypass look the property is ignored and the key shows its on or
    // pressed strip.
    const Case cases[] = {
        { true, std::nullopt, false, false, keysOffImage },
        { true, std::nullopt, true, false, keysOnImage },
        { true, false, true, false, keysOnImage },
        { true, true, false, false, keysOffImage },
        { true, true, false, true, keysPressedImage },
        { true, true, true, false, keysBypassedImage },
        { true, true, true, true, keysBypassedImage },
        { false, true, true, false, keysOnImage },
        { false, true, true, true, keysPressedImage },
        { false, std::nullopt, false, true, keysPressedImage },
    };

    for (const auto& c : cases)
    {
        // A fresh key for each case, so no state carries over from the case before.
        Key key (assets.get(), "routing0", "INSERT", { 52, 372, 108, 36 });
        key.usesBypassLook = c.usesBypassLook;

        if (c.bypassed.has_value())
            key.getProperties().set ("bypassed", *c.bypassed);

        key.setToggleState (c.on, juce::dontSendNotification);
        key.setState (c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);

        EXPECT_EQ (stripShown (key), c.expected)
            << "bypass look " << c.usesBypassLook << ", bypassed " << (c.bypassed.has_value() ? (int) *c.bypassed : -1)
            << ", on " << c.on << ", down " << c.down;
    }
}

TEST_F (KeyTest, ArrowsPointTheirWayInTheCaptionColour)
{
    // Face 44 x 50 at offset (3, 3): centre (25, 28). Left of the centre the triangle is tall
    // when it points right and short when it points left, and the other way round on the right.
    const juce::Point<int> leftOfCentre (25 - 4, 28 + 5), rightOfCentre (25 + 4, 28 + 5);
    const auto isMuted = [] (juce::Colour c) { return editortest::colourDistance (c, MUTED) < 40; };

    Key previous (assets.get(), "prev", "Previous preset", { 306, 32, 44, 50 });
    // A previous key with arrow -1 must show caption-coloured pixels only right of centre; a next
    // key with arrow 1 shows them only left of centre.
    previous.arrow = -1;
    auto image = snapshot (previous);
    EXPECT_TRUE (isMuted (image.getPixelAt (rightOfCentre.x, rightOfCentre.y)));
    EXPECT_FALSE (isMuted (image.getPixelAt (leftOfCentre.x, leftOfCentre.y)));

    Key next (assets.get(), "next", "Next preset", { 618, 32, 44, 50 });
    next.arrow = 1;
    image = snapshot (next);
    EXPECT_TRUE (isMuted (image.getPixelAt (leftOfCentre.x, leftOfCentre.y)));
    EXPECT_FALSE (isMuted (image.getPixelAt (rightOfCentre.x, rightOfCentre.y)));

    // While pressed, the arrow is drawn in the accent colour instead.
    next.setState (juce::Button::buttonDown);
    image = snapshot (next);
    EXPECT_TRUE (editortest::looksLikeAccent (image.getPixelAt (leftOfCentre.x, leftOfCentre.y)));
}

TEST_F (KeyTest, CaptionMovesDownOneUnitWhilePressed)
{
    Key key (assets.get(), "save", "SAVE", { 684, 26, 76, 62 });

    // The lowest row holding caption ink (the pressed face is dark as well, so only the caption
    // is as bright as the accent).
    const auto lowestCaptionRow = [] (const juce::Image& image)
    {
        // Scans from the bottom row up and returns the first row with any accent pixel, or -1 when
        // there is none.
        for (int y = image.getHeight() - 1; y >= 0; --y)
            if (editortest::countPixels (image, { 0, y, image.getWidth(), 1 }, editortest::looksLikeAccent) > 0)
                return y;

        return -1;
    };

    // Both snapshots are taken with the key on, so the pressed state is the only difference
    // between them.
    key.setToggleState (true, juce::dontSendNotification);
    const int released = lowestCaptionRow (snapshot (key));
    key.setState (juce::Button::buttonDown);
    const int pressed = lowestCaptionRow (snapshot (key));

    // Guards the comparison below: -1 would mean no caption ink was found at all.
    ASSERT_GT (released, 0);
    EXPECT_EQ (pressed, released + 1);
}

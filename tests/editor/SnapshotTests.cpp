#include "Assets.h"
#include "EditorTestSupport.h"
#include "FaceLayout.h"
#include "RoomDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

using editortest::countPixels;
using editortest::looksLikeAccent;
using nivola::layout::KnobPlace;
using nivola::layout::knobPlaces;
namespace layout = nivola::layout;

namespace
{
const juce::File snapshotFolder { NIVOLA_SNAPSHOT_DIR };

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Where the editor writes text at the given settings, one "name x y width height" line each, in
// design units. Other platforms' font engines draw the same text a little differently, so a
// rendering from one of them is compared with this one loosely there and strictly elsewhere.
juce::String textAreas (const Settings& settings)
{
    juce::StringArray lines;
    const auto add = [&lines] (const juce::String& name, juce::Rectangle<int> r)
    {
        lines.add (name + " " + juce::String (r.getX()) + " " + juce::String (r.getY()) + " "
                   + juce::String (r.getWidth()) + " " + juce::String (r.getHeight()));
    };

    add ("preset", layout::presetWindow);

    for (int i = 0; i < 3; ++i)
        add ("fileKey" + juce::String (i), layout::fileKey (i));

    for (int i = 0; i < (int) layout::interfaceSizes.size(); ++i)
        add ("sizeKey" + juce::String (i), layout::sizeKey (i));

    for (int i = 0; i < 2; ++i)
        add ("routingKey" + juce::String (i), layout::routingKey (i));

    for (int i = 0; i < 4; ++i)
        add ("listenKey" + juce::String (i), layout::listenKey (i));

    add ("bypassKey", layout::bypassKey);
    add ("depthValue", layout::depthValueWindow);

    for (const auto& k : knobPlaces)
        if (&k != &layout::depthKnob)
            add (juce::String (k.id) + "Value", layout::smallValueWindow (k));

    add ("status", layout::statusWindow);
    add ("distance", layout::distanceArea);
    add ("version", layout::versionArea);
    add ("sourceCaption", nivola::ui::sourceCaptionArea (settings));
    return lines.joinIntoString ("\n") + "\n";
}

// The face image's colour under one design unit: the average of its 2 x 2 pixels.
juce::Colour faceColour (const juce::Image& face, int x, int y)
{
    int r = 0, g = 0, b = 0;

    for (int dy = 0; dy < 2; ++dy)
    {
        for (int dx = 0; dx < 2; ++dx)
        {
            const auto c = face.getPixelAt (2 * x + dx, 2 * y + dy);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    }

    return juce::Colour ((juce::uint8) (r / 4), (juce::uint8) (g / 4), (juce::uint8) (b / 4));
}

// Whether the line of pixels at position `line` across area (a column when alongColumns, else a
// row) stands out from the lines on both sides over most of its length: the mark a frame leaves
// where two of its slices meet between device pixels and the background shows through. Text and
// the art's own texture differ from their neighbours only here and there along a line.
bool isSeam (const juce::Image& image, juce::Rectangle<int> area, int line, bool alongColumns)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int length = alongColumns ? area.getHeight() : area.getWidth();
    int standsOut = 0;

    for (int i = 0; i < length; ++i)
    {
        const auto at = [&] (int offset)
        {
            return alongColumns ? data.getPixelColour (line + offset, area.getY() + i)
                                : data.getPixelColour (area.getX() + i, line + offset);
        };

        if (editortest::colourDistance (at (0), at (-1)) > 3 && editortest::colourDistance (at (0), at (1)) > 3)
            ++standsOut;
    }

    return standsOut * 5 > length * 4;
}

// Every seam along the sides of a frame drawn into designArea at scale, as "x 123" or "y 45" in
// device pixels; empty when there is none. Slices meet 12 or 16 units inside each side, so the
// bands from the steel rim to 20 units inside are scanned, each line across the whole frame.
juce::String seamsAlongTheSides (const juce::Image& image, juce::Rectangle<int> designArea, float scale)
{
    const auto toDevice = [scale] (juce::Rectangle<int> r)
    {
        return r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
    };

    const auto insideRim = toDevice (designArea.reduced (5));
    const auto middle = toDevice (designArea.reduced (20));
    juce::StringArray seams;

    for (int x = insideRim.getX() + 1; x < insideRim.getRight() - 1; ++x)
        if ((x < middle.getX() || x >= middle.getRight()) && isSeam (image, insideRim, x, true))
            seams.add ("x " + juce::String (x));

    for (int y = insideRim.getY() + 1; y < insideRim.getBottom() - 1; ++y)
        if ((y < middle.getY() || y >= middle.getBottom()) && isSeam (image, insideRim, y, false))
            seams.add ("y " + juce::String (y));

    return seams.joinIntoString (", ");
}
} // namespace

// The editor as a user first sees it, rendered without a screen; the pictures are written next to
// the test program for a look.
class EditorSnapshotTest : public EditorTest
{
protected:
    juce::Image render (int percent)
    {
        auto& ed = openEditor();
        ed.setUiScale (percent);
        return ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
    }

    // The pointer of a knob at its parameter's current position: halfway along its stroke.
    juce::Point<float> pointerMiddle (const KnobPlace& k) const
    {
        const bool isDepth = juce::String (k.id) == "depth";
        const float radius = isDepth ? 56.0f : 16.0f;
        const float angle = juce::degreesToRadians (225.0f - parameter (k.id).getValue() * 270.0f);
        return { (float) k.centreX + radius * std::cos (angle), (float) k.centreY - radius * std::sin (angle) };
    }

    static bool accentAround (const juce::Image& image, juce::Point<float> p)
    {
        const auto area = juce::Rectangle<int> ((int) p.x - 1, (int) p.y - 1, 3, 3);
        return countPixels (image, area, looksLikeAccent) > 0;
    }
};

TEST_F (EditorSnapshotTest, DesignSizeShowsTheFaceWithPointersKeysAndTexts)
{
    const auto image = render (100);
    savePng (image, "editor_100.png");
    ASSERT_TRUE (snapshotFolder.getChildFile ("editor_100_text.txt")
                     .replaceWithText (textAreas (processor->buildSettings()), false, false, "\n"));
    ASSERT_EQ (image.getWidth(), layout::designWidth);
    ASSERT_EQ (image.getHeight(), layout::designHeight);

    const auto assets = nivola::ui::getAssets();
    const auto& face = assets->images[nivola::ui::faceImage];

    // The face fills the window: plain steel and a window of the art come out where drawn.
    for (const auto p : { juce::Point<int> (20, 480), juce::Point<int> (600, 640), juce::Point<int> (1190, 950),
                          juce::Point<int> (360, 60), juce::Point<int> (260, 900) })
        EXPECT_LE (editortest::colourDistance (image.getPixelAt (p.x, p.y), faceColour (face, p.x, p.y)), 12)
            << p.x << ", " << p.y;

    // Each pointer lies on its knob face at the parameter's position, and nowhere else on it.
    for (const auto& k : knobPlaces)
    {
        const auto middle = pointerMiddle (k);
        EXPECT_TRUE (accentAround (image, middle)) << k.id;
        EXPECT_FALSE (accentAround (image, { 2.0f * (float) k.centreX - middle.x, 2.0f * (float) k.centreY - middle.y })) << k.id;
    }

    // Every value text sits inside its dark window, centred; the window edges stay dark.
    const auto isNavy = [] (juce::Colour c) { return c.getRed() < 40 && c.getGreen() < 40 && c.getBlue() < 50; };

    for (const auto& k : knobPlaces)
    {
        const bool isDepth = juce::String (k.id) == "depth";
        const auto window = isDepth ? layout::depthValueWindow : layout::smallValueWindow (k);
        const auto textArea = window.withSizeKeepingCentre (window.getWidth() / 2, window.getHeight());

        EXPECT_GT (countPixels (image, textArea, looksLikeAccent), 10) << k.id;
        EXPECT_TRUE (isNavy (image.getPixelAt (window.getX() + 3, window.getCentreY()))) << k.id;
        EXPECT_TRUE (isNavy (image.getPixelAt (window.getRight() - 4, window.getCentreY()))) << k.id;
    }

    // Captions of keys that are off are drawn on the face, not beside it.
    const auto isCaption = [] (juce::Colour c) { return editortest::colourDistance (c, nivola::ui::MUTED) < 36; };
    const juce::Rectangle<int> captionedFaces[] = { layout::fileKey (0), layout::sizeKey (0), layout::routingKey (1),
                                                    layout::listenKey (3), layout::bypassKey, layout::previousKey };

    for (const auto& faceRect : captionedFaces)
    {
        EXPECT_GT (countPixels (image, faceRect.reduced (4), isCaption), 10) << faceRect.toString();
        EXPECT_EQ (countPixels (image, faceRect.expanded (3).removeFromTop (3), isCaption), 0) << faceRect.toString();
    }

    // At the defaults the INSERT and FULL keys are on, their indicator bars lit; the bars of SEND
    // and DIRECT and the bypass lamp are as the art draws them, unlit.
    for (const auto p : { juce::Point<int> (106, 403), juce::Point<int> (366, 403) })
        EXPECT_GT (editortest::colourDistance (image.getPixelAt (p.x, p.y), faceColour (face, p.x, p.y)), 40)
            << p.x << ", " << p.y;

    for (const auto p : { juce::Point<int> (224, 403), juce::Point<int> (484, 403), juce::Point<int> (872, 390) })
        EXPECT_LE (editortest::colourDistance (image.getPixelAt (p.x, p.y), faceColour (face, p.x, p.y)), 12)
            << p.x << ", " << p.y;

    // The status line carries its first text.
    EXPECT_GT (countPixels (image, { 250, 878, 700, 50 }, looksLikeAccent), 200);
}

TEST_F (EditorSnapshotTest, PointersFollowTheParameters)
{
    for (const auto& k : knobPlaces)
        parameter (k.id).setValueNotifyingHost (juce::String (k.id) == "depth" ? 1.0f : 0.0f);

    const auto image = render (100);
    savePng (image, "editor_100_moved.png");

    for (const auto& k : knobPlaces)
        EXPECT_TRUE (accentAround (image, pointerMiddle (k))) << k.id;
}

TEST_F (EditorSnapshotTest, EveryInterfaceSizeScalesTheWholeFace)
{
    for (const int percent : layout::interfaceSizes)
    {
        const auto image = render (percent);
        savePng (image, "editor_" + juce::String (percent) + ".png");

        const float s = (float) percent / 100.0f;
        ASSERT_EQ (image.getWidth(), juce::roundToInt ((float) layout::designWidth * s)) << percent;

        const auto depthPointer = pointerMiddle (layout::depthKnob) * s;
        EXPECT_TRUE (accentAround (image, depthPointer)) << percent;
        EXPECT_GT (countPixels (image, juce::Rectangle<float> (250, 878, 700, 50).transformedBy (juce::AffineTransform::scale (s)).toNearestInt(),
                                looksLikeAccent), 100) << percent;
        closeEditor();
    }
}

TEST_F (EditorSnapshotTest, FramedPanelsAreSeamlessAtEveryInterfaceSize)
{
    // Where the two menus open, under the preset field and under the MENU key: at 75 % and 125 %
    // their frames start between device pixels.
    const juce::Rectangle<int> menuAreas[] = { { 354, 82, 604, 376 }, { 818, 88, 364, 264 } };

    for (const int percent : layout::interfaceSizes)
    {
        const float s = (float) percent / 100.0f;
        auto& ed = openEditor();
        ed.setUiScale (percent);

        ed.showHelp();
        auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
        savePng (image, "help_" + juce::String (percent) + ".png");
        EXPECT_EQ (seamsAlongTheSides (image, { 272, 158, 656, 654 }, s), "") << "help overlay at " << percent;

        contentObject().fileDialog (true);
        image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
        savePng (image, "save_" + juce::String (percent) + ".png");
        EXPECT_EQ (seamsAlongTheSides (image, { 280, 182, 640, 620 }, s), "") << "preset overlay at " << percent;

        // A menu window is scaled like the editor it opens in, and JUCE paints it white before
        // its frame.
        for (const auto& area : menuAreas)
        {
            juce::Image menu (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
            juce::Graphics g (menu);
            g.fillAll (juce::Colours::white);
            g.addTransform (juce::AffineTransform::scale (s));
            g.setOrigin (area.getPosition());
            contentObject().skin.drawPopupMenuBackground (g, area.getWidth(), area.getHeight());

            EXPECT_EQ (seamsAlongTheSides (menu, area, s), "") << "menu " << area.toString() << " at " << percent;
        }

        closeEditor();
    }
}

// The two menus as they open over the editor, each frame wherever JUCE puts its window.
TEST_F (EditorSnapshotTest, OnScreenOpenMenusAreSeamlessAtEveryInterfaceSize)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    for (const int percent : layout::interfaceSizes)
    {
        const float s = (float) percent / 100.0f;
        auto& ed = openEditor();
        ed.setUiScale (percent);

        for (const juce::String opener : { "preset", "menu" })
        {
            const int childrenBefore = content().getNumChildComponents();
            child<juce::Button> (opener).triggerClick();
            editortest::runPendingMessages();
            ASSERT_EQ (content().getNumChildComponents(), childrenBefore + 1) << opener;

            const auto menuArea = content().getChildComponent (childrenBefore)->getBounds();
            const auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
            savePng (image, opener + "_menu_" + juce::String (percent) + ".png");
            EXPECT_EQ (seamsAlongTheSides (image, menuArea, s), "") << opener << " menu " << menuArea.toString() << " at " << percent;

            juce::PopupMenu::dismissAllActiveMenus();
            editortest::runPendingMessages();
        }

        closeEditor();
    }
}

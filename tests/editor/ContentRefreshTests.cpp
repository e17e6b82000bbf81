/*
 * Checks how the editor follows the processor's state. The room display's geometry and distance
 * text are tested as pure functions of Settings. The content's timer tick is tested as the step
 * that brings keys, knobs, the preset label, bypass dimming and the size marker up to date. Tests
 * change parameters as a host would, run one tick with timerCallback, and then inspect toggle
 * states, label texts, the stored last-seen values, or the pixels of a snapshot that countPixels
 * sorts by colour.
 */
#include "Assets.h"
#include "EditorTestSupport.h"
#include "FaceLayout.h"
#include "RoomDisplay.h"
#include "ValueText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using editortest::countPixels;
using editortest::looksLikeAccent;

namespace
{
// Default Settings with depth, pan and room replaced; room is 10 unless given.
Settings at (float depth, float pan, float room = 10.0f)
{
    Settings s;
    s.depth = depth;
    s.pan = pan;
    s.room = room;
    return s;
}
} // namespace

TEST (RoomDisplay, SourceAndWallsMapIntoThePerspectiveField)
{
    struct Case
    {
        Settings settings;
        float x, y;
    };

    // The source's x is symmetric about 414 at every depth: full pan at depth 0 spans 207.5 to
    // 620.5 at y 310, and at depth 1 it narrows to 366.505 to 461.495 at y 197.
    const Case cases[] = {
        { Settings(), 414.0f, 276.1f },
        { at (0.0f, 1.0f), 620.5f, 310.0f },
        { at (0.0f, -1.0f), 207.5f, 310.0f },
        { at (1.0f, 1.0f), 461.495f, 197.0f },
        { at (1.0f, -1.0f), 366.505f, 197.0f },
    };

    for (const auto& c : cases)
    {
        const auto p = nivola::ui::sourcePoint (c.settings);
        EXPECT_NEAR (p.x, c.x, 1e-3f) << c.settings.depth << " " << c.settings.pan;
        EXPECT_NEAR (p.y, c.y, 1e-3f) << c.settings.depth << " " << c.settings.pan;
    }

    // roomPoint takes a side of -1 or 1 and a second fraction; the expected points narrow towards
    // the middle as that fraction grows.
    EXPECT_NEAR (nivola::ui::roomPoint (-1.0f, 0.2f).x, 164.43f, 1e-3f);
    EXPECT_NEAR (nivola::ui::roomPoint (-1.0f, 0.2f).y, 287.4f, 1e-3f);
    EXPECT_NEAR (nivola::ui::roomPoint (1.0f, 0.3f).x, 640.855f, 1e-3f);
    EXPECT_NEAR (nivola::ui::roomPoint (-1.0f, 0.65f).x, 266.6475f, 1e-3f);
    EXPECT_NEAR (nivola::ui::roomPoint (1.0f, 0.7f).x, 549.995f, 1e-3f);
    EXPECT_NEAR (nivola::ui::roomPoint (1.0f, 0.7f).y, 230.9f, 1e-3f);
}

TEST (RoomDisplay, DistanceReadoutRunsFromArmsLengthToTheFarWall)
{
    struct Case
    {
        Settings settings;
        const char* text;
    };

    // At depth 0 the readout is 0.75 m whatever the room size, and it grows with depth and room.
    const Case cases[] = {
        { Settings(), "3.44 m" },
        { at (0.0f, 0.0f, 4.0f), "0.75 m" },
        { at (0.0f, 0.0f, 10.0f), "0.75 m" },
        { at (0.0f, 0.0f, 30.0f), "0.75 m" },
        { at (1.0f, 0.0f, 4.0f), "3.89 m" },
        // 0.67 of a 43.5 m long room is 29.145 m on paper; where the engine places the source, in
        // binary floating point, it lies just above the half, and the readout rounds it up.
        { at (1.0f, 0.0f, 30.0f), "29.15 m" },
        { at (0.5f, 0.7f, 20.0f), "10.09 m" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nivola::ui::distanceText (c.settings), c.text) << c.settings.depth << " " << c.settings.room;
}

//==============================================================================
class ContentRefreshTest : public EditorTest
{
protected:
    // Opens a fresh editor before every test.
    void SetUp() override { openEditor(); }

    // Renders the whole editor at scale 1.
    juce::Image render()
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    // Takes a plain value and writes its normalised form through the host path.
    void set (const juce::String& id, float plain)
    {
        parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (plain));
    }

    juce::Button& key (const juce::String& id) const { return child<juce::Button> (id); }
};

TEST_F (ContentRefreshTest, KeysFollowParametersWhoeverChangedThem)
{
    auto& c = contentObject();

    // A host's automation: nothing moves until the next tick.
    set ("routing", 1.0f);
    set ("listen", 3.0f);
    set ("bypass", 1.0f);
    // Without a tick, the routing keys still show the old choice.
    EXPECT_TRUE (key ("routing0").getToggleState());

    c.timerCallback();

    // size100 is lit because the editor opens at 100 %.
    const char* const on[] = { "routing1", "listen3", "bypass", "size100" };
    const char* const off[] = { "prev", "next", "save", "load", "menu", "size75", "size125", "size150", "routing0",
                                "listen0", "listen1", "listen2" };

    for (const auto* id : on)
        EXPECT_TRUE (key (id).getToggleState()) << id;

    for (const auto* id : off)
        EXPECT_FALSE (key (id).getToggleState()) << id;

    // While bypass is on, the keys carry a "bypassed" property, the bypass key included; turning
    // bypass off clears it on the next tick.
    for (const auto* id : { "prev", "routing1", "listen0", "bypass" })
        EXPECT_TRUE ((bool) key (id).getProperties()["bypassed"]) << id;

    set ("bypass", 0.0f);
    c.timerCallback();
    EXPECT_FALSE ((bool) key ("routing1").getProperties()["bypassed"]);
    EXPECT_FALSE (key ("bypass").getToggleState());
}

// A host may choose a program from a thread of its own; the knobs and their value texts show the
// program's values by the next tick all the same.
TEST_F (ContentRefreshTest, KnobsShowAProgramChosenOffTheMessageThread)
{
    auto& c = contentObject();

    // The program is chosen on another thread and joined before any check.
    std::thread hostThread ([this] { processor->setCurrentProgram (4); }); // "05 - Behind The Glass"
    hostThread.join();

    // With no audio running, the values reach the knobs a moment after the host's call.
    for (int waited = 0; waited < 2000 && std::abs (child<juce::Slider> ("depth").getValue() - 0.8) > 1.0e-6; waited += 10)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        editortest::runPendingMessages();
    }

    // The tick updates the value labels, which are checked against the shared formatter.
    c.timerCallback();

    EXPECT_NEAR (child<juce::Slider> ("depth").getValue(), 0.8, 1.0e-6);
    EXPECT_NEAR (child<juce::Slider> ("room").getValue(), 19.0, 1.0e-5);
    EXPECT_EQ (child<juce::Label> ("room_value").getText(), nivola::ui::formatValue ("room", 19.0));
}

TEST_F (ContentRefreshTest, PresetButtonShowsTheProgramWithoutItsNumber)
{
    auto& c = contentObject();
    auto& button = key ("preset");
    EXPECT_EQ (button.getButtonText(), "Init");

    // Program 0's label has its number prefix dropped.
    processor->setCurrentProgram (0);
    c.timerCallback();
    EXPECT_EQ (button.getButtonText(), "The Placement");

    // A user preset's name stays while the program stays, and goes with a change from elsewhere.
    c.userPresetName = "My Room";
    // A user preset name replaces the program's name while the program is unchanged.
    c.timerCallback();
    EXPECT_EQ (button.getButtonText(), "My Room");

    // A program change from elsewhere clears the user name, and the label falls back to Init.
    processor->setCurrentProgram (NivolaProcessor::initProgram);
    c.timerCallback();
    EXPECT_EQ (button.getButtonText(), "Init");
    EXPECT_TRUE (c.userPresetName.isEmpty());
}

TEST_F (ContentRefreshTest, ChangeDetectionStoresWhatItSaw)
{
    auto& c = contentObject();
    // The content opens with the default values already recorded, so the first tick sees no
    // change.
    EXPECT_FLOAT_EQ (c.lastDepth, 0.3f);
    EXPECT_FLOAT_EQ (c.lastRoom, 10.0f);
    EXPECT_FLOAT_EQ (c.lastPan, 0.0f);
    EXPECT_FLOAT_EQ (c.lastSpread, 0.55f);
    EXPECT_EQ (c.lastFactoryProgram, 50);

    set ("pan", -0.5f);
    set ("bypass", 1.0f);
    // One tick records the new pan and bypass.
    c.timerCallback();
    EXPECT_FLOAT_EQ (c.lastPan, -0.5f);
    EXPECT_TRUE (c.lastBypass);
}

TEST_F (ContentRefreshTest, StatusLineTakesTheTooltipOfWhatTheMouseEnters)
{
    auto& c = contentObject();
    // The status line is the content's last child.
    auto& status = *dynamic_cast<juce::Label*> (content().getChildComponent (content().getNumChildComponents() - 1));

    c.mouseEnter (editortest::mouseEventOn (child<juce::Slider> ("room")));
    EXPECT_EQ (status.getText(), "ROOM WIDTH  -  room size in metres; also changes reflection timing");

    c.mouseEnter (editortest::mouseEventOn (key ("bypass")));
    EXPECT_EQ (status.getText(), "BYPASS - compare with the unprocessed input");

    // Nothing to say: the line keeps its text.
    c.mouseEnter (editortest::mouseEventOn (content()));
    // Neither the bare content nor the preset button has a tooltip, so the text stays.
    c.mouseEnter (editortest::mouseEventOn (key ("preset")));
    EXPECT_EQ (status.getText(), "BYPASS - compare with the unprocessed input");

    // A value label shows its knob's tooltip followed by the double-click hint.
    c.mouseEnter (editortest::mouseEventOn (child<juce::Label> ("mix_value")));
    EXPECT_EQ (status.getText(), "PLACEMENT  -  blend from unprocessed input to the placed scene. Double-click to type a value.");
}

TEST_F (ContentRefreshTest, RoomDrawingShowsTheSourceWhereItIsPlaced)
{
    // The reflection colour counts within a distance of 40 of this reference.
    const auto isReflection = [] (juce::Colour c) { return editortest::colourDistance (c, juce::Colour (0xffb58a49)) < 40; };

    for (const auto& s : { Settings(), at (0.0f, 1.0f), at (1.0f, -1.0f), at (0.6f, 0.4f, 25.0f) })
    {
        set ("depth", s.depth);
        set ("pan", s.pan);
        set ("room", s.room);
        const auto image = render();
        const auto source = nivola::ui::sourcePoint (s);

        // The two virtual sources, 0.55 * 14 units either side of the source.
        for (const float side : { -1.0f, 1.0f })
        {
            // A 3 x 3 box centred 7.7 units either side of the source must hold more than four
            // accent pixels.
            const auto dot = juce::Rectangle<int> ((int) (source.x + side * 7.7f) - 1, (int) source.y - 1, 3, 3);
            EXPECT_GT (countPixels (image, dot, looksLikeAccent), 4) << source.toString();
        }

        // The ring around it and the readout.
        EXPECT_GT (countPixels (image, juce::Rectangle<int> ((int) source.x - 20, (int) source.y - 20, 40, 40), looksLikeAccent), 60);
        EXPECT_GT (countPixels (image, nivola::layout::distanceArea, looksLikeAccent), 30);
        EXPECT_GT (countPixels (image, nivola::ui::roomDrawingClip, isReflection), 100);
    }
}

TEST_F (ContentRefreshTest, BypassDimsAllButTheBypassKeyUnlessAnOverlayIsOpen)
{
    const auto plain = render();
    set ("bypass", 1.0f);
    contentObject().timerCallback();
    const auto dimmed = render();

    // HSB brightness at one pixel of a snapshot.
    const auto brightness = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); };

    // Steel, a knob's window and the status line darken by the veil's 35 %.
    for (const auto p : { juce::Point<int> (20, 480), juce::Point<int> (1190, 700), juce::Point<int> (600, 640) })
        EXPECT_NEAR (brightness (dimmed, p.x, p.y), brightness (plain, p.x, p.y) * 0.65f, 0.03f) << p.toString();

    // The bypass key stays bright: its face is the ordinary on face now.
    EXPECT_GT (brightness (dimmed, 1000, 380), brightness (plain, 1000, 380) * 0.9f);

    // The size marker under "100" is gone.
    EXPECT_GT (countPixels (plain, { 1012, 76, 28, 4 }, looksLikeAccent), 40);
    EXPECT_EQ (countPixels (dimmed, { 1012, 76, 28, 4 }, looksLikeAccent), 0);

    // With an overlay open, its veil is the only one.
    set ("bypass", 0.0f);
    // Bypass is turned off before the info overlay opens, so veiledPlain shows the overlay's veil
    // alone.
    contentObject().timerCallback();
    contentObject().showInfo ("T", "B");
    const auto veiledPlain = render();
    set ("bypass", 1.0f);
    contentObject().timerCallback();
    const auto veiledBypassed = render();

    // Bypassing under an open overlay must not add a second darkening.
    EXPECT_NEAR (brightness (veiledBypassed, 20, 480), brightness (veiledPlain, 20, 480), 0.01f);
}

TEST_F (ContentRefreshTest, SizeMarkerSitsUnderTheActiveSizeKey)
{
    // 100 % is left out because the editor already opens at that size.
    for (const int i : { 0, 2, 3 })
    {
        dynamic_cast<NivolaEditor&> (*editor).setUiScale (nivola::layout::interfaceSizes[(size_t) i]);
        contentObject().timerCallback();
        const auto image = content().createComponentSnapshot (content().getLocalBounds(), true, 1.0f);

        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (countPixels (image, nivola::layout::sizeMarker (j).getSmallestIntegerContainer(), looksLikeAccent) > 40, i == j) << i << " " << j;
    }
}

TEST_F (ContentRefreshTest, InformationOverlayCoversTheContentModallyUntilClosed)
{
    auto& c = contentObject();
    c.showInfo ("First", "one");
    juce::Component::SafePointer<juce::Component> first (c.overlay.get());

    // A second showInfo destroys the first overlay.
    c.showInfo ("Second", "two\nlines");
    EXPECT_TRUE (first == nullptr);
    auto* info = c.overlay.get();
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getComponentID(), "infoOverlay");
    // The overlay covers the full 1200 x 960 content, is its top child and blocks the keys
    // beneath.
    EXPECT_EQ (info->getBounds(), juce::Rectangle<int> (0, 0, 1200, 960));
    EXPECT_EQ (content().getChildComponent (content().getNumChildComponents() - 1), info);
    EXPECT_TRUE (info->isCurrentlyModal());
    EXPECT_TRUE (key ("bypass").isCurrentlyBlockedByAnotherModalComponent());

    auto* close = info->findChildWithID ("infoClose");
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (752, 740, 144, 56));

    // Escape with a modifier is refused and leaves the overlay shown.
    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (info->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0)));

    EXPECT_TRUE (info->isVisible());
    // Plain Escape is handled, hides the overlay and ends its modal state.
    EXPECT_TRUE (info->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (info->isVisible());
    EXPECT_FALSE (info->isCurrentlyModal());
    EXPECT_FALSE (key ("bypass").isCurrentlyBlockedByAnotherModalComponent());
    // Closing only hides the overlay; the content still holds it.
    EXPECT_EQ (c.overlay.get(), info);
}

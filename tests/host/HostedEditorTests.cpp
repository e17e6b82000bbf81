#include "FaceLayout.h"
#include "HostedState.h"
#include "PluginHost.h"

#include "../editor/DocumentsRedirection.h"
#include "../editor/WindowSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace layout = nivola::layout;

namespace
{
// Runs the host's message loop, which on Linux also runs the plug-in's, for about the given time.
void runFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename Condition>
bool runUntil (Condition done, int deadlineMilliseconds = 4000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMilliseconds;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        runFor (10);
    }

    return true;
}

// Where the editor's menus open at 100 %, in the face's units, worked out from the skin's sizes:
// a 12-unit border, 74 units for a two-line item, 38 for a one-line item and 12 for a separator.
namespace menus
{
// Under the preset window, 580 units wide inside its border: "Init", a separator, the categories.
constexpr int presetMenuX = 354, presetMenuY = 82, presetMenuWidth = 604;
const juce::Point<int> initRow { presetMenuX + 120, presetMenuY + 12 + 37 };

juce::Point<int> categoryRow (int category, float along)
{
    return { presetMenuX + juce::roundToInt (along * (float) presetMenuWidth), presetMenuY + 12 + 74 + 12 + 38 * category + 19 };
}

// Where the skin draws a category row's chevron.
juce::Point<int> categoryArrow (int category)
{
    return { presetMenuX + presetMenuWidth - 18, categoryRow (category, 0.0f).y };
}

// A sub-menu has no room beside its row at full width, so the skin narrows it to the 310 units
// left of the preset menu, and its items take a third line (93 units). The third category's eight
// presets reach the bottom of the editor, which pushes the sub-menu up to y = 174.
constexpr int thirdCategory = 2;
constexpr int subMenuCentreX = 44 + 310 / 2, thirdCategoryTop = 174;

juce::Point<int> thirdCategoryPreset (int n)
{
    return { subMenuCentreX, thirdCategoryTop + 12 + 93 * n + 46 };
}

// The MENU key's menu, 340 units wide inside its border and moved left to fit inside the editor;
// "Reset to Init" comes first.
const juce::Point<int> resetToInitRow { 818 + 182, 88 + 12 + 19 };
} // namespace menus

// The preset overlay's first listed preset and its LOAD PRESET key.
const juce::Point<int> firstUserPreset { 600, 296 };
const juce::Point<int> loadPresetKey { 764, 744 };

// JUCE's popup menu takes no choice from a button released within 250 ms of its opening: a click
// on a menu's item waits this long there first, or a plug-in that is a little behind the window
// system would take the click as part of the one that opened the menu.
constexpr int menuSettling = 400;

// One movement of the pointer to a place on the face, then a pause or a click there.
struct Move
{
    juce::Point<int> to;
    bool click = true;
    int pauseMilliseconds = 0;
};

struct Action
{
    const char* name;
    std::vector<Move> moves;
    int program; // the program the plug-in shows afterwards
};

constexpr int initProgram = 50;
constexpr int userPresetProgram = 20;
const char* const userPresetName = "Side Room Mine";

// Each action starts where the previous one left the plug-in, so each moves it to a program other
// than the one before: a host that stays behind shows at every step.
const std::vector<Action> actions {
    { "the next arrow", { { layout::nextKey.getCentre() } }, 0 },
    { "the previous arrow", { { layout::previousKey.getCentre() } }, 49 },
    { "the third preset of the third category in the preset menu",
      { { layout::presetWindow.getCentre() },
        { menus::categoryRow (menus::thirdCategory, 0.2f), false, 600 },
        { menus::categoryArrow (menus::thirdCategory) },
        { { menus::subMenuCentreX, menus::categoryArrow (menus::thirdCategory).y }, false },
        { menus::thirdCategoryPreset (2) } },
      17 },
    { "Init in the preset menu", { { layout::presetWindow.getCentre() }, { menus::initRow, true, menuSettling } }, initProgram },
    { "a user preset loaded through the preset overlay",
      { { layout::fileKey (1).getCentre() }, { firstUserPreset }, { loadPresetKey } },
      userPresetProgram },
    { "Reset to Init in the MENU key's menu", { { layout::fileKey (2).getCentre() }, { menus::resetToInitRow, true, menuSettling } }, initProgram },
};
} // namespace

// The plug-in's editor in a host's window on the screen, used with the system's pointer: every
// program the editor chooses must reach the host's Program parameter, or the host saves, shows
// and later sends back a program the plug-in has left.
class HostedEditorOnScreenTest : public ::testing::Test
{
protected:
    juce::File home;
    editortest::DocumentsRedirection documents;
    bool documentsRedirected = false;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    juce::Point<int> pointer;

    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";

        // The user's preset folder lies inside Documents: this test's own, so nothing reaches the
        // user's files.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("nivola-hosted-editor-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false);
        ASSERT_TRUE (home.getChildFile ("Documents").createDirectory().wasOk());
        ASSERT_TRUE (documents.redirectTo (home));
        documentsRedirected = true;

        plugin = PluginHost::get().createInstance();
        ASSERT_NE (plugin, nullptr) << "could not load " << PluginHost::bundle().getFullPathName();

        editortest::ignoreWindowSystemErrors();
        window.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->setTopLeftPosition (40, 30);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        window->toFront (true);

        ASSERT_TRUE (runUntil ([this] { return window->isShowing() && window->getWidth() == layout::designWidth; }))
            << "the editor did not open at 100 %: " << window->getBounds().toString();
        runFor (300);
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            plugin->editorBeingDeleted (window.get());
            window.reset();
        }

        plugin.reset();

        if (documentsRedirected)
            documents.restore();

        if (home != juce::File())
            home.deleteRecursively();
    }

    juce::Point<int> onScreen (juce::Point<int> onFace) const
    {
        return window->getScreenPosition() + onFace;
    }

    // The pointer as a hand moves it: in small steps, each of which the plug-in sees.
    void slideTo (juce::Point<int> onFace)
    {
        const auto to = onScreen (onFace);
        const int steps = std::max (1, juce::roundToInt (pointer.getDistanceFrom (to) / 16.0f));
        const auto from = pointer;

        for (int i = 1; i <= steps; ++i)
        {
            editortest::movePointerTo (from + (to - from) * i / steps);
            runFor (10);
        }

        pointer = to;
    }

    void click()
    {
        editortest::setPointerButtonDown (true);
        runFor (50);
        editortest::setPointerButtonDown (false);
        runFor (150);
    }

    // The program the plug-in holds, as its own state tells it.
    int pluginProgram() const
    {
        const auto xml = heldPluginXml (*plugin);
        return xml != nullptr ? xml->getIntAttribute ("factoryProgram", -1) : -1;
    }

    juce::String programText (int program) const
    {
        return juce::String (program) + " (" + plugin->getProgramName (program) + ")";
    }

    void writeUserPreset (int program) const
    {
        const auto source = PluginHost::get().createInstance();
        ASSERT_NE (source, nullptr);
        source->setCurrentProgram (program);
        const auto saved = saveState (*source);
        ASSERT_EQ (pluginXml (saved)->getIntAttribute ("factoryProgram", -1), program);

        const auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                              .getChildFile ("DROVASK AUDIO/NIVOLA/Presets")
                              .getChildFile (juce::String (userPresetName) + ".nivola");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        const auto block = pluginBlock (saved);
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    }
};

TEST_F (HostedEditorOnScreenTest, EveryProgramTheEditorChoosesReachesTheHost)
{
    ASSERT_EQ (plugin->getCurrentProgram(), initProgram);
    writeUserPreset (userPresetProgram);
    pointer = onScreen ({ layout::designWidth / 2, layout::designHeight - 20 });
    editortest::movePointerTo (pointer);
    runFor (50);

    for (const auto& action : actions)
    {
        for (const auto& move : action.moves)
        {
            slideTo (move.to);
            runFor (move.pauseMilliseconds);

            if (move.click)
                click();
        }

        const bool pluginChose = runUntil ([&] { return pluginProgram() == action.program; });
        ASSERT_TRUE (pluginChose) << "after " << action.name << " the plug-in shows program " << programText (pluginProgram())
                                  << ", not " << programText (action.program) << ": the pointer missed";

        const bool hostFollowed = runUntil ([&] { return plugin->getCurrentProgram() == action.program; }, 3000);
        EXPECT_TRUE (hostFollowed) << "after " << action.name << " the plug-in shows program " << programText (action.program)
                                   << ", but the host's Program parameter says " << programText (plugin->getCurrentProgram());
    }
}

/*
 * Drives the editor's content through its keys, menus and overlays, and checks what each action
 * does to the processor's program, the parameters and the editor size. The off-screen tests click
 * buttons or call the content's handlers directly. They then drain the message queue with
 * editortest::runPendingMessages, because a choice takes effect on a later turn. They call
 * timerCallback when a key's light or the preset label is only updated on a tick. Menus are
 * flattened by entriesOf into MenuEntry lists, so ids, texts, ticks and sub-menu names can be
 * compared. The on-screen tests are skipped without a display; they give the editor a real window
 * with keyboard focus and drive the menus through the pointer and window-system key presses,
 * waiting with runUntil and runFor.
 */
#include "EditorTestSupport.h"
#include "FaceLayout.h"
#include "FactoryPresets.h"
#include "InfoOverlay.h"
#include "PresetFiles.h"
#include "PresetOverlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts the begin and end of every gesture a host would see, per parameter index.
struct GestureCounter : public juce::AudioProcessorListener
{
    // Registered in the constructor and removed in the destructor, so a counter must not outlive
    // this processor.
    juce::AudioProcessor& processor;
    // Running totals over all parameters; each test case makes a fresh counter so both start at
    // zero.
    int begins = 0, ends = 0;

    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    // The listener interface requires these; value and state changes are not counted.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};

// One selectable item of a menu, with the sub-menu it came from.
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
    juce::String subMenu; // the sub-menu holding it, empty at the top
};

// Walks the menu in order and recurses into each sub-menu in place, passing the sub-menu's item
// text down as the name. Separators are dropped. For example, "Init", a separator and an
// "Essentials" sub-menu give Init with an empty sub-menu name, followed by each Essentials item
// tagged "Essentials".
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu, const juce::String& subMenuName = {})
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            // Only the immediate parent's name is kept, so a deeper nesting would lose the outer
            // name.
            const auto inner = entriesOf (*item.subMenu, item.text);
            entries.insert (entries.end(), inner.begin(), inner.end());
        }
        else if (! item.isSeparator)
        {
            entries.push_back ({ item.itemID, item.text, item.isTicked, subMenuName });
        }
    }

    return entries;
}
} // namespace

// Opens a fresh editor before every test; child, contentObject and parameter come from EditorTest.
class ContentActionTest : public EditorTest
{
protected:
    void SetUp() override { openEditor(); }

    // A click's effect is queued, so the message queue is drained before any check.
    void click (const juce::String& componentId)
    {
        child<juce::Button> (componentId).triggerClick();
        editortest::runPendingMessages();
    }
};

TEST_F (ContentActionTest, ArrowsCycleThroughTheFactoryPresetsAndNeverReachInit)
{
    struct Case { int from, previous, next; };
    // Programs 0 to 49 are the factory presets and 50 is Init. Stepping wraps inside 0..49: from
    // Init (50) back goes to 49 and forward to 0, from 0 back goes to 49, and from 49 forward goes
    // to 0.
    const Case cases[] = { { 50, 49, 0 }, { 0, 49, 1 }, { 49, 48, 0 }, { 10, 9, 11 } };
    const auto presets = makeFactoryPresets();

    for (const auto& c : cases)
    {
        for (const bool forward : { false, true })
        {
            processor->setCurrentProgram (c.from);
            // A user preset name and a moved knob are set up first. The check on depth then proves
            // the chosen preset's values were applied again, and the label check proves the user
            // name was dropped.
            contentObject().userPresetName = "Mine";
            parameter ("depth").setValueNotifyingHost (0.99f);

            click (forward ? "next" : "prev");

            const int expected = forward ? c.next : c.previous;
            EXPECT_EQ (processor->currentProgram.load(), expected) << c.from << (forward ? " next" : " prev");
            EXPECT_EQ (contentObject().lastFactoryProgram, expected);
            EXPECT_FLOAT_EQ (plainValue ("depth"), presets[(size_t) expected].settings.depth);

            // From the next tick on the button shows the newly chosen preset, not the user's file.
            contentObject().timerCallback();
            // The label drops the number prefix: everything after the first " - " of the preset
            // name.
            EXPECT_EQ (child<juce::Button> ("preset").getButtonText(),
                       juce::String (presets[(size_t) expected].name).fromFirstOccurrenceOf (" - ", false, false));
        }
    }
}

// Each of these keys must write its parameter inside exactly one begin/end gesture and show its
// new state on the click, without a timer tick.
TEST_F (ContentActionTest, RoutingListenAndBypassKeysWriteOneGestureAndLightAtOnce)
{
    struct Case
    {
        const char* key;
        const char* parameterId;
        float normalised;
    };

    // Listen has four choices, so key n writes n/3 normalised, e.g. listen2 gives 2/3. The
    // repeated routing0 shows that pressing an already-chosen key still writes one gesture. The
    // two bypass presses toggle it on, then off.
    const Case cases[] = {
        { "routing1", "routing", 1.0f }, { "routing0", "routing", 0.0f }, { "routing0", "routing", 0.0f },
        { "listen2", "listen", 2.0f / 3.0f }, { "listen3", "listen", 1.0f }, { "listen1", "listen", 1.0f / 3.0f },
        { "listen0", "listen", 0.0f }, { "bypass", "bypass", 1.0f }, { "bypass", "bypass", 0.0f },
    };

    for (const auto& c : cases)
    {
        // Made per case, so the counts cover this one click only.
        GestureCounter gestures (*processor);
        // The click itself, without waiting for a timer tick.
        child<juce::Button> (c.key).triggerClick();
        editortest::runPendingMessages();

        EXPECT_FLOAT_EQ (parameter (c.parameterId).getValue(), c.normalised) << c.key;
        EXPECT_EQ (gestures.begins, 1) << c.key;
        EXPECT_EQ (gestures.ends, 1) << c.key;
        // A routing or listen key is always lit after its press; the bypass key is lit only when
        // bypass went to 1.
        EXPECT_EQ (child<juce::Button> (c.key).getToggleState(), juce::String (c.key) != "bypass" || c.normalised > 0.5f) << c.key;
    }
}

TEST_F (ContentActionTest, SizeKeysResizeTheEditor)
{
    click ("size125");
    // 125 % of a 1200 x 960 face gives 1500 x 1200.
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 1200);

    // The size keys light on the next tick.
    contentObject().timerCallback();
    EXPECT_TRUE (child<juce::Button> ("size125").getToggleState());
    EXPECT_FALSE (child<juce::Button> ("size100").getToggleState());

    click ("size75");
    EXPECT_EQ (editor->getWidth(), 900);
    // The processor stores the scale as a whole percentage.
    EXPECT_EQ (processor->uiScale.load(), 75);
}

//==============================================================================
TEST_F (ContentActionTest, MainMenuHoldsResetHelpAndTheFourSizes)
{
    // Set directly, without resizing, so only the menu's tick follows it; 125 % is entry id 12.
    contentObject().scalePercent = 125;
    const auto entries = entriesOf (contentObject().makeMainMenu());

    ASSERT_EQ (entries.size(), 6u);
    // 1 resets to Init and 2 opens help; the sizes 75, 100, 125 and 150 % are 10 to 13.
    const int ids[] = { 1, 2, 10, 11, 12, 13 };
    const char* texts[] = { "Reset to Init", "How to use NIVOLA", "Size 75%", "Size 100%", "Size 125%", "Size 150%" };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].id, ids[i]);
        EXPECT_EQ (entries[i].text, texts[i]);
        EXPECT_EQ (entries[i].ticked, ids[i] == 12) << texts[i];
    }
}

// The preset menu lists Init first with id 51. It then lists each factory preset with id equal to
// its index plus one, inside a sub-menu named after its category.
TEST_F (ContentActionTest, PresetMenuGroupsThePresetsWithRoutingAndTicksTheCurrentOne)
{
    const auto presets = makeFactoryPresets();
    const auto entries = entriesOf (contentObject().makePresetMenu());

    ASSERT_EQ (entries.size(), 51u);
    EXPECT_EQ (entries[0].id, 51);
    EXPECT_EQ (entries[0].text, "Init\nDefault starting point");
    EXPECT_TRUE (entries[0].ticked);

    std::vector<int> seen;
    juce::StringArray subMenus;

    for (size_t i = 1; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        // Menu id 1 is preset index 0.
        const auto& preset = presets[(size_t) e.id - 1];
        seen.push_back (e.id);
        subMenus.addIfNotAlreadyThere (e.subMenu);

        EXPECT_EQ (e.subMenu, preset.category) << e.id;
        EXPECT_EQ (e.text, juce::String (preset.name) + "\n" + (preset.settings.routing ? "SEND / " : "INSERT / ") + preset.description);
        // Only presets 6 and 44 to 50 are routed as a send.
        EXPECT_EQ (e.text.contains ("\nSEND / "), e.id == 6 || e.id >= 44) << e.id;
        EXPECT_FALSE (e.ticked) << e.id;
    }

    // Sorted, the ids must be exactly 1..50, so every preset appears once.
    std::sort (seen.begin(), seen.end());

    for (int id = 1; id <= 50; ++id)
        EXPECT_EQ (seen[(size_t) id - 1], id);

    // Categories appear in the order the presets first use them.
    EXPECT_EQ (subMenus.joinIntoString ("|"),
               "Essentials|Vocals|Drums & Percussion|Guitars & Keys|Ensemble & Stage|Post & Perspective|Aux Returns");

    // Program 5 is menu id 6, which must be the only ticked entry.
    processor->setCurrentProgram (5);
    auto ticked = entriesOf (contentObject().makePresetMenu());
    EXPECT_EQ (std::count_if (ticked.begin(), ticked.end(), [] (const MenuEntry& e) { return e.ticked; }), 1);
    EXPECT_TRUE (std::find_if (ticked.begin(), ticked.end(), [] (const MenuEntry& e) { return e.id == 6; })->ticked);

    // A loaded user preset is none of these.
    contentObject().userPresetName = "Mine";
    // With a user name set, no entry is ticked, not even the current program.
    ticked = entriesOf (contentObject().makePresetMenu());
    EXPECT_EQ (std::count_if (ticked.begin(), ticked.end(), [] (const MenuEntry& e) { return e.ticked; }), 0);
}

TEST_F (ContentActionTest, MenuChoicesAreCarriedOut)
{
    auto& c = contentObject();

    processor->setCurrentProgram (7);
    c.userPresetName = "Mine";
    // Result 1 resets to Init: program 50, no user name, and every parameter at its default.
    c.handleMenuResult (1);
    EXPECT_EQ (processor->currentProgram.load(), 50);
    EXPECT_EQ (c.lastFactoryProgram, 50);
    EXPECT_TRUE (c.userPresetName.isEmpty());

    for (auto* p : processor->getParameters())
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (100);

    // The width is 12 * 25 * (result - 7): 10 gives 900, 11 gives 1200, 12 gives 1500 and 13 gives
    // 1800. Ending on 11 leaves the editor at 1200 for the next loop.
    for (const int result : { 13, 10, 12, 11 })
    {
        c.handleMenuResult (result);
        EXPECT_EQ (editor->getWidth(), 12 * 25 * (result - 7)) << result;
    }

    // Ids that are not in the menu change nothing and open no overlay.
    for (const int result : { 0, 3, 9, 14, -1 })
    {
        c.handleMenuResult (result);
        EXPECT_EQ (editor->getWidth(), 1200) << result;
        EXPECT_TRUE (c.overlay == nullptr) << result;
    }

    c.handleMenuResult (2);
    auto* help = dynamic_cast<nivola::ui::InfoOverlay*> (c.overlay.get());
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->title, "NIVOLA / HOW TO USE");
    EXPECT_TRUE (help->body.startsWith ("PLACE YOUR SOUND\nDEPTH moves the source"));
    EXPECT_TRUE (help->body.endsWith ("SAVE and LOAD manage .nivola files."));
    // The help text has ten lines.
    EXPECT_EQ (juce::StringArray::fromLines (help->body).size(), 10);
    EXPECT_TRUE (help->isCurrentlyModal());

    // A preset-menu result maps id 51 to program 50 and any other id n to program n - 1.
    c.handlePresetMenuResult (51);
    EXPECT_EQ (processor->currentProgram.load(), 50);
    c.handlePresetMenuResult (1);
    EXPECT_EQ (processor->currentProgram.load(), 0);
    EXPECT_EQ (c.lastFactoryProgram, 0);

    // Choosing the preset already selected applies its values again.
    parameter ("room").setValueNotifyingHost (1.0f);
    c.handlePresetMenuResult (1);
    EXPECT_FLOAT_EQ (plainValue ("room"), makeFactoryPresets()[0].settings.room);

    // Zero, a dismissed menu, leaves the program as it was.
    c.handlePresetMenuResult (0);
    EXPECT_EQ (processor->currentProgram.load(), 0);
}

TEST_F (ContentActionTest, AMenuChoiceWaitsForTheNextTurnAndIsDroppedOnceTheEditorIsGone)
{
    // The wrapper posts the handler call to the message queue instead of running it at once.
    auto deliver = contentObject().menuResultDelivery (&NivolaEditor::Content::handlePresetMenuResult);

    deliver (9);
    // Nothing has happened yet: the program is still Init.
    EXPECT_EQ (processor->currentProgram.load(), 50);
    editortest::runPendingMessages();
    // Menu id 9 became program 8 on the queued turn.
    EXPECT_EQ (processor->currentProgram.load(), 8);

    // The call is still queued when the editor closes, and must then be dropped without effect.
    deliver (20);
    closeEditor();
    editortest::runPendingMessages();
    EXPECT_EQ (processor->currentProgram.load(), 8);
}

// JUCE places a menu on a display, so these run only where there is one (the build runs them
// again on a virtual one).
TEST_F (ContentActionTest, OnScreenMenusDeliverThroughTheKeyboardAndDismissQuietly)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    auto& c = content();
    // An open menu window becomes one extra child of the content, so the counts before and after
    // show whether it is open.
    const int childrenBefore = c.getNumChildComponents();

    // Starting away from Init makes the Return below visibly change the program.
    processor->setCurrentProgram (3);
    click ("preset");
    ASSERT_EQ (c.getNumChildComponents(), childrenBefore + 1);
    auto* menuWindow = c.getChildComponent (childrenBefore);
    ASSERT_TRUE (menuWindow->isCurrentlyModal());

    // The first item is "Init".
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editortest::runPendingMessages();
    EXPECT_EQ (processor->currentProgram.load(), 50);
    // Choosing closes the menu window.
    EXPECT_EQ (c.getNumChildComponents(), childrenBefore);

    click ("menu");
    ASSERT_EQ (c.getNumChildComponents(), childrenBefore + 1);
    // Dismissing the main menu must not pick any of its entries: no resize, no program change and
    // no help overlay.
    juce::PopupMenu::dismissAllActiveMenus();
    editortest::runPendingMessages();
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (processor->currentProgram.load(), 50);
    EXPECT_TRUE (contentObject().overlay == nullptr);
}

// Passes as long as closing the editor with the main or preset menu open, and draining the queue
// afterwards, neither crashes nor asserts.
TEST_F (ContentActionTest, OnScreenClosingWithAMenuOpenIsClean)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    click ("menu");
    closeEditor();
    editortest::runPendingMessages();

    openEditor();
    click ("preset");
    closeEditor();
    editortest::runPendingMessages();
}

// The same for a save overlay and for the help overlay left open at close.
TEST_F (ContentActionTest, ClosingWithAnOverlayOpenIsClean)
{
    click ("save");
    closeEditor();
    editortest::runPendingMessages();

    openEditor();
    contentObject().handleMenuResult (2);
    closeEditor();
    editortest::runPendingMessages();
}

//==============================================================================
TEST_F (ContentActionTest, SaveAndLoadKeysGoThroughTheOverlay)
{
    auto& c = contentObject();
    const auto folder = nivola::ui::getPresetFolder();

    // A factory program and a changed mix are saved, so loading has to restore both.
    processor->setCurrentProgram (22);
    parameter ("mix").setValueNotifyingHost (0.25f);
    const float savedMix = plainValue ("mix");

    click ("save");
    auto* saver = dynamic_cast<nivola::ui::PresetOverlay*> (c.overlay.get());
    ASSERT_NE (saver, nullptr);
    EXPECT_TRUE (saver->saveMode);
    EXPECT_TRUE (saver->isCurrentlyModal());
    // Opening the save overlay leaves the preset folder in place as a directory.
    EXPECT_TRUE (folder.isDirectory());
    // The overlay is the topmost child of the content.
    EXPECT_EQ (c.getChildComponent (c.getNumChildComponents() - 1), saver);

    saver->nameEditor.setText ("Night Drive", true);
    saver->commitButton.triggerClick();
    editortest::runPendingMessages();
    // The file name is the typed name plus ".nivola".
    EXPECT_TRUE (folder.getChildFile ("Night Drive.nivola").existsAsFile());
    EXPECT_FALSE (saver->isVisible());
    EXPECT_FALSE (saver->isCurrentlyModal());

    // Moving to Init and ticking shows that the load, not leftover state, brings back program 22.
    processor->setCurrentProgram (NivolaProcessor::initProgram);
    c.timerCallback();

    // The next overlay replaces the hidden one.
    juce::Component::SafePointer<juce::Component> previous (saver);
    // Opening the load overlay destroys the hidden save overlay, so the SafePointer clears.
    click ("load");
    EXPECT_TRUE (previous == nullptr);
    auto* loader = dynamic_cast<nivola::ui::PresetOverlay*> (c.overlay.get());
    ASSERT_NE (loader, nullptr);
    EXPECT_FALSE (loader->saveMode);
    // The just-saved file must be the only one listed.
    ASSERT_EQ (loader->files.size(), 1);

    loader->presetList.selectRow (0);
    // A double click loads the selected row and closes the overlay.
    loader->listBoxItemDoubleClicked (0, editortest::mouseEventOn (loader->presetList));
    editortest::runPendingMessages();
    EXPECT_FALSE (loader->isVisible());
    EXPECT_FLOAT_EQ (plainValue ("mix"), savedMix);
    EXPECT_EQ (processor->currentProgram.load(), 22);

    c.timerCallback();
    // After the load, the label shows the file's name rather than the factory preset's.
    EXPECT_EQ (child<juce::Button> ("preset").getButtonText(), "Night Drive");
}

TEST_F (ContentActionTest, ASaveIntoAVanishedFolderTellsTheUser)
{
    auto& c = contentObject();
    click ("save");
    auto* saver = dynamic_cast<nivola::ui::PresetOverlay*> (c.overlay.get());
    ASSERT_NE (saver, nullptr);

    // The folder is removed after the overlay opened, so the write itself must fail.
    ASSERT_TRUE (nivola::ui::getPresetFolder().deleteRecursively());
    saver->nameEditor.setText ("Lost", true);
    saver->commit();

    // A failed write keeps the overlay open with a message and does not recreate the folder.
    EXPECT_EQ (saver->messageLabel.getText(), "The file could not be saved. Check that the preset folder is writable.");
    EXPECT_TRUE (saver->isVisible());
    EXPECT_FALSE (nivola::ui::getPresetFolder().exists());
}

//==============================================================================
namespace
{
// Runs the message loop, timers included, until done() holds or about five seconds have passed:
// a loaded machine, or Wine, can take over a second to open a menu.
template <typename Condition>
bool runUntil (Condition done)
{
    // 500 rounds of 10 ms sleep plus the queue's work give the roughly five seconds.
    for (int i = 0; i < 500; ++i)
    {
        editortest::runPendingMessages();

        if (done())
            return true;

        juce::Thread::sleep (10);
    }

    return false;
}
} // namespace

namespace
{
// Runs the message loop, timers included, for about the given time.
void runFor (int milliseconds)
{
    // The deadline is taken from the millisecond counter once; each round drains the queue and
    // sleeps 5 ms.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        editortest::runPendingMessages();
        juce::Thread::sleep (5);
    }
}

// The pointer as a hand moves it: in small steps, each of which the program sees.
void slidePointer (juce::Point<int> from, juce::Point<int> to)
{
    // About one step per 16 pixels and never fewer than one: a 100-pixel move takes round(6.25) =
    // 6 steps.
    const int steps = std::max (1, juce::roundToInt (from.getDistanceFrom (to) / 16.0f));

    for (int i = 1; i <= steps; ++i)
    {
        // Integer arithmetic in which step i = steps lands exactly on the target.
        editortest::movePointerTo (from + (to - from) * i / steps);
        runFor (10);
    }
}

// The button is held 50 ms so the press is seen, then 120 ms pass so the menu can act on the
// release.
void clickPointer()
{
    editortest::setPointerButtonDown (true);
    runFor (50);
    editortest::setPointerButtonDown (false);
    runFor (120);
}
} // namespace

// The preset menu as a hand uses it, at every interface size: the pointer on the screen and the
// mouse button through the window system.
class PresetMenuOnScreenTest : public ContentActionTest
{
protected:
    static constexpr int firstCategoryItem = 2; // after "Init" and a separator

    // The same table the menu is built from, so menu rows and presets can be matched.
    const std::array<FactoryPreset, numFactoryPresets> presets = makeFactoryPresets();
    // Filled in first-appearance order, which is the order of the menu's category rows.
    juce::StringArray categories;
    // The content's child count before a menu opens; the first menu window sits at this index and
    // its open sub-menu at the next.
    int childrenBefore = 0;
    juce::ComponentPeer* peer = nullptr;

    // Skipping here also skips opening the editor.
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";

        ContentActionTest::SetUp();
        // On screen, the test can move the real pointer and send keys through the peer.
        peer = &putEditorOnScreen();
        // A menu closes at once while none of the program's windows has the keyboard.
        ASSERT_TRUE (runUntil ([&] { editor->toFront (true); return peer->isFocused(); }));
        childrenBefore = content().getNumChildComponents();

        for (const auto& preset : presets)
            categories.addIfNotAlreadyThere (preset.category);
    }

    // Closes any menu still open, so none outlives the editor.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editortest::runPendingMessages();
    }

    juce::Component* presetMenu() const
    {
        return content().getNumChildComponents() > childrenBefore ? content().getChildComponent (childrenBefore) : nullptr;
    }

    juce::Component* subMenu() const
    {
        return content().getNumChildComponents() > childrenBefore + 1 ? content().getChildComponent (childrenBefore + 1) : nullptr;
    }

    // Row n of the menu's children is category n, counted after the Init row and its separator.
    juce::Component& row (int category) const
    {
        return *presetMenu()->getChildComponent (firstCategoryItem + category);
    }

    // along is a fraction of the row's width, taken at its vertical centre; 0.5 is the middle.
    juce::Point<int> onRow (int category, float along) const
    {
        const auto area = row (category).getScreenBounds().toFloat();
        return juce::Point<float> (area.getX() + along * area.getWidth(), area.getCentreY()).roundToInt();
    }

    // Where the skin draws the row's chevron.
    juce::Point<int> arrowOf (int category) const
    {
        auto& r = row (category);
        // 18 pixels in from the row's right edge, halfway down, in screen coordinates.
        return r.localPointToGlobal (juce::Point<int> (r.getWidth() - 18, r.getHeight() / 2));
    }

    // A fresh preset menu with the pointer resting on the preset field, where the click that
    // opened it was; false when it did not open. A menu closes at once while the editor lacks the
    // keyboard, so the editor takes it back first, and under Wine beside other test programs the
    // menu can take a while to show.
    bool openPresetMenu()
    {
        // The program is reset to Init, so presetApplied reads empty until a preset is chosen.
        juce::PopupMenu::dismissAllActiveMenus();
        editortest::runPendingMessages();
        processor->setCurrentProgram (NivolaProcessor::initProgram);
        editortest::movePointerTo (child<juce::Button> ("preset").getScreenBounds().getCentre());
        runFor (30);

        if (! runUntil ([&] { editor->toFront (true); return peer->isFocused(); }))
            return false;

        click ("preset");
        return runUntil ([&] { return presetMenu() != nullptr; });
    }

    // What the open sub-menu hides of its own row, in design units; empty when it hides nothing.
    juce::String subMenuOverRow (int category) const
    {
        auto* menu = subMenu();

        if (menu == nullptr)
            return {};

        // Both the row and the sub-menu window are compared in the content's coordinates.
        const auto rowArea = content().getLocalArea (&row (category), row (category).getLocalBounds());
        const auto hidden = menu->getBounds().getIntersection (rowArea);
        return hidden.isEmpty() ? juce::String() : "the sub-menu " + menu->getBounds().toString() + " covers " + hidden.toString()
                                                       + " of its row " + rowArea.toString();
    }

    // The preset the last click applied, if any.
    juce::String presetApplied() const
    {
        const int program = processor->currentProgram.load();
        // Init reads as nothing applied.
        return program == NivolaProcessor::initProgram ? juce::String() : juce::String ("applied ") + presets[(size_t) program].name;
    }

    // The index of a category's n-th preset.
    int presetOf (int category, int n) const
    {
        // n counts down only on matching presets, because && skips n-- otherwise. With n = 1, the
        // first match turns n to 0 and the second match is returned. The result is -1 when the
        // category has fewer presets.
        for (int index = 0; index < (int) presets.size(); ++index)
            if (categories[category] == presets[(size_t) index].category && n-- == 0)
                return index;

        return -1;
    }

    // Prefix for failure messages, e.g. 125 %, "Vocals", pause: .
    juce::String where (int percent, int category, const char* move) const
    {
        return juce::String (percent) + " %, \"" + categories[category] + "\", " + move + ": ";
    }
};

// At every size and category, opening a category's sub-menu by hovering, sliding or pausing must
// leave its row uncovered and must not apply a preset. Moving on into the sub-menu must then apply
// that category's first preset.
TEST_F (PresetMenuOnScreenTest, ACategoryRowOnlyOpensItsSubMenuBesideItself)
{
    for (const int percent : nivola::layout::interfaceSizes)
    {
        dynamic_cast<NivolaEditor&> (*editor).setUiScale (percent);

        for (int category = 0; category < categories.size(); ++category)
        {
            // A click where the pointer enters the row, at its left end or its middle, once the
            // sub-menu has opened there.
            for (const float along : { 0.02f, 0.5f })
            {
                const auto move = "click where the pointer enters at " + juce::String (along);
                ASSERT_TRUE (openPresetMenu()) << where (percent, category, move.toRawUTF8());
                editortest::movePointerTo (onRow (category, along));
                ASSERT_TRUE (runUntil ([&] { return subMenu() != nullptr; })) << where (percent, category, move.toRawUTF8());
                EXPECT_EQ (subMenuOverRow (category), "") << where (percent, category, move.toRawUTF8());
                // Waits a little after the sub-menu opened before clicking on the row.
                runFor (260);
                clickPointer();
                EXPECT_EQ (presetApplied(), "") << where (percent, category, move.toRawUTF8());
            }

            // A slide along the row to its arrow, then a click.
            ASSERT_TRUE (openPresetMenu()) << where (percent, category, "slide to the arrow");
            editortest::movePointerTo (onRow (category, 0.02f));
            slidePointer (onRow (category, 0.02f), arrowOf (category));
            EXPECT_EQ (subMenuOverRow (category), "") << where (percent, category, "slide to the arrow");
            clickPointer();
            EXPECT_EQ (presetApplied(), "") << where (percent, category, "slide to the arrow, click");

            // A pause over the row, then a click on its arrow.
            ASSERT_TRUE (openPresetMenu()) << where (percent, category, "pause");
            editortest::movePointerTo (onRow (category, 0.2f));
            // A long rest over the row, after which the sub-menu must still sit beside it.
            runFor (600);
            EXPECT_EQ (subMenuOverRow (category), "") << where (percent, category, "pause");
            slidePointer (onRow (category, 0.2f), arrowOf (category));
            clickPointer();
            EXPECT_EQ (presetApplied(), "") << where (percent, category, "pause, click on the arrow");
            EXPECT_EQ (subMenuOverRow (category), "") << where (percent, category, "pause, click on the arrow");

            // From there into the sub-menu, along the row, and a click on its first preset.
            if (auto* menu = subMenu())
            {
                // The pointer first moves level with the arrow out to the first preset's column,
                // then onto the preset.
                const auto firstPreset = menu->getChildComponent (0)->getScreenBounds().getCentre();
                const auto besideRow = juce::Point<int> (firstPreset.x, arrowOf (category).y);
                slidePointer (arrowOf (category), besideRow);
                slidePointer (besideRow, firstPreset);
                clickPointer();
                // The first preset of the category is the one clicked.
                EXPECT_EQ (processor->currentProgram.load(), presetOf (category, 0)) << where (percent, category, "choice by mouse");
            }
            else
            {
                ADD_FAILURE() << where (percent, category, "pause, click on the arrow") << "the sub-menu has closed";
            }
        }
    }
}

TEST_F (PresetMenuOnScreenTest, TheKeyboardChoosesFromEverySubMenu)
{
    for (const int percent : nivola::layout::interfaceSizes)
    {
        dynamic_cast<NivolaEditor&> (*editor).setUiScale (percent);

        for (int category = 0; category < categories.size(); ++category)
        {
            ASSERT_TRUE (openPresetMenu()) << where (percent, category, "open");

            // Down to "Init", down to the category, right into its sub-menu, down to its second preset.
            for (int i = 0; i < category + 2; ++i)
                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));

            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey));
            ASSERT_NE (subMenu(), nullptr) << where (percent, category, "Right");
            EXPECT_EQ (subMenuOverRow (category), "") << where (percent, category, "Right");

            // Right lights the sub-menu's first preset, and Down moves to its second one.
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            editortest::runPendingMessages();
            EXPECT_EQ (processor->currentProgram.load(), presetOf (category, 1)) << where (percent, category, "Return");
        }
    }
}

namespace
{
// The brightest pixel of a text field, away from its caret and outline: how strongly its text
// (or its hint) shows.
float brightestText (juce::TextEditor& field)
{
    const auto image = field.createComponentSnapshot (field.getLocalBounds(), true, 1.0f);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    float brightest = 0.0f;

    for (int y = 6; y < image.getHeight() - 6; ++y)
        for (int x = 16; x < image.getWidth() - 6; ++x)
            brightest = std::max (brightest, data.getPixelColour (x, y).getBrightness());

    return brightest;
}
} // namespace

TEST_F (ContentActionTest, OnScreenTheSaveOverlayTakesTypingAndEscapeInItsNameField)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    auto& c = contentObject();
    auto* peer = &putEditorOnScreen();
    ASSERT_TRUE (runUntil ([&] { editor->toFront (true); return peer->isFocused(); }));

    click ("save");
    auto* saver = dynamic_cast<nivola::ui::PresetOverlay*> (c.overlay.get());
    ASSERT_NE (saver, nullptr);
    auto& field = saver->nameEditor;
    // The name field has the keyboard as soon as the save overlay opens.
    EXPECT_TRUE (field.hasKeyboardFocus (false));

    // The hint shows in the focused, empty field, clearly dimmer than typed text.
    const float background = juce::Colour (0xff101820).getBrightness();
    const float hint = brightestText (field);

    // Keys as the window system hands them on: to the focused component first, then up to its
    // parents until one uses the key.
    for (const auto character : juce::String ("Escaped"))
        peer->handleKeyPress (juce::KeyPress ((int) character, {}, character));

    editortest::runPendingMessages();
    EXPECT_EQ (field.getText(), "Escaped");
    const float typed = brightestText (field);
    EXPECT_GT (hint, background + 0.15f) << "the hint does not show";
    EXPECT_LT (hint, 0.6f * typed) << "the hint looks like typed text";

    // Escape with Shift, Ctrl or Alt held must leave the overlay open.
    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0));
        editortest::runPendingMessages();
        EXPECT_TRUE (saver->isVisible());
    }

    // Plain Escape hides the overlay and ends its modal state without writing a file.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    editortest::runPendingMessages();
    EXPECT_FALSE (saver->isVisible());
    EXPECT_FALSE (saver->isCurrentlyModal());
    EXPECT_FALSE (nivola::ui::getPresetFolder().getChildFile ("Escaped.nivola").exists());
}

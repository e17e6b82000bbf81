/*
 * Tests the plug-in editor's content against a fixed design, then drives it as a user or a host
 * would. Each EditorContentTest opens an editor in SetUp, and the two expectation tables give each
 * control's bounds, names, tooltips and default texts; their order is also the order in which the
 * content creates its children, which the first test reads by index. Typed values go through a
 * label's text editor, and then the message queue has to run before anything is checked, while
 * GestureSpy counts what the processor reports to a host. The EditorTest cases check interface
 * sizes, which the processor keeps in uiScale across editors, and that the shared assets live only
 * while an editor does.
 */
#include "Assets.h"
#include "EditorTestSupport.h"
#include "ValueText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One knob's design, in the content's 1200 by 960 design units: the slider's and its value label's
// bounds, the label's text at the initial settings, and the start of the slider's tooltip.
struct KnobExpectation
{
    // The parameter id; it is also the slider's component ID, and with "_value" appended, the
    // label's.
    const char* id;
    juce::Rectangle<int> knob;
    juce::Rectangle<int> label;
    // Compared right after the editor opens, so it must match the processor's initial parameter
    // values as formatted by the label.
    const char* defaultText;
    const char* captionStart; // the description begins with the caption of the art
};

// Rows must stay in the content's creation order, because the layout test walks the children by
// index as slider, label, slider, label. Only depth has the large 160-unit knob, and the layout
// test expects its label font to be 36 units high instead of 22.
const KnobExpectation knobExpectations[] = {
    { "depth", { 908, 165, 160, 160 }, { 911, 332, 154, 26 }, "30 %", "DEPTH  -  " },
    { "room", { 57, 511, 78, 78 }, { 50, 587, 92, 26 }, "10.0 m", "ROOM WIDTH  -  " },
    { "spread", { 175, 511, 78, 78 }, { 168, 587, 92, 26 }, "55 %", "SOURCE WIDTH  -  " },
    { "absorption", { 293, 511, 78, 78 }, { 286, 587, 92, 26 }, "45 %", "ABSORPTION  -  " },
    { "early", { 437, 511, 78, 78 }, { 430, 587, 92, 26 }, "85 %", "EARLY  -  " },
    { "tail", { 561, 511, 78, 78 }, { 554, 587, 92, 26 }, "22 %", "TAIL  -  " },
    { "air", { 685, 511, 78, 78 }, { 678, 587, 92, 26 }, "40 %", "AIR  -  " },
    { "decay", { 829, 511, 78, 78 }, { 822, 587, 92, 26 }, "1.20 s", "DECAY  -  " },
    { "damping", { 947, 511, 78, 78 }, { 940, 587, 92, 26 }, "6.50 kHz", "DAMPING  -  " },
    { "motion", { 1065, 511, 78, 78 }, { 1058, 587, 92, 26 }, "15 %", "MOTION  -  " },
    { "protect", { 57, 719, 78, 78 }, { 50, 795, 92, 26 }, "35 %", "TRANSIENTS  -  " },
    { "lowcut", { 175, 719, 78, 78 }, { 168, 795, 92, 26 }, "90 Hz", "LOW CUT  -  " },
    { "lowfocus", { 293, 719, 78, 78 }, { 286, 795, 92, 26 }, "180 Hz", "BASS FOCUS  -  " },
    { "pan", { 437, 719, 78, 78 }, { 430, 795, 92, 26 }, "CENTER", "POSITION  -  " },
    { "width", { 561, 719, 78, 78 }, { 554, 795, 92, 26 }, "100 %", "WET WIDTH  -  " },
    { "levellock", { 685, 719, 78, 78 }, { 678, 795, 92, 26 }, "100 %", "LEVEL COMP.  -  " },
    { "mix", { 861, 719, 78, 78 }, { 854, 795, 92, 26 }, "100 %", "PLACEMENT  -  " },
    { "output", { 1033, 719, 78, 78 }, { 1026, 795, 92, 26 }, "-3.0 dB", "OUTPUT  -  " },
};

// One key's expected caption, bounds and tooltip. The caption is compared with the button's name,
// and the tooltip with both its tooltip and its title.
struct KeyExpectation
{
    const char* id;
    const char* text;
    juce::Rectangle<int> bounds;
    const char* tooltip;
};

// The keys follow the 36 knob children in this order. The click test relies on that order, since
// the last key clicked in each group is the one that ends up lit.
const KeyExpectation keyExpectations[] = {
    { "prev", "Previous preset", { 303, 29, 50, 56 }, "Previous factory preset" },
    { "next", "Next preset", { 615, 29, 50, 56 }, "Next factory preset" },
    { "save", "SAVE", { 681, 23, 82, 68 }, "Save all settings as a NIVOLA preset" },
    { "load", "LOAD", { 765, 23, 82, 68 }, "Load a NIVOLA preset" },
    { "menu", "MENU", { 849, 23, 82, 68 }, "Help, factory reset and interface size" },
    { "size75", "75", { 941, 27, 58, 46 }, "Interface size 75 percent" },
    { "size100", "100", { 997, 27, 58, 46 }, "Interface size 100 percent" },
    { "size125", "125", { 1053, 27, 58, 46 }, "Interface size 125 percent" },
    { "size150", "150", { 1109, 27, 58, 46 }, "Interface size 150 percent" },
    { "routing0", "INSERT", { 49, 369, 114, 42 }, "INSERT - process the direct signal and reflections" },
    { "routing1", "SEND", { 167, 369, 114, 42 }, "SEND - wet output only; use on a return channel" },
    { "listen0", "FULL", { 307, 369, 118, 42 }, "LISTEN - audition FULL" },
    { "listen1", "DIRECT", { 425, 369, 118, 42 }, "LISTEN - audition DIRECT" },
    { "listen2", "EARLY", { 543, 369, 118, 42 }, "LISTEN - audition EARLY" },
    { "listen3", "TAIL", { 661, 369, 118, 42 }, "LISTEN - audition TAIL" },
    { "bypass", "BYPASS", { 845, 369, 286, 42 }, "BYPASS - compare with the unprocessed input" },
};

// Counts the begin and end of every gesture a host would see.
struct GestureSpy : public juce::AudioProcessorListener
{
    // Held by reference, so a spy must not outlive the processor. Registering in the constructor
    // and removing in the destructor lets a spy scoped to one loop pass count only that pass.
    juce::AudioProcessor& processor;
    // begins and ends count gesture edges; changes counts every parameter value change, with or
    // without a gesture.
    int begins = 0, ends = 0, changes = 0;

    explicit GestureSpy (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureSpy() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    // Changes other than parameter values are not counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};

// Appends every descendant of parent, depth first, each one before its own children. parent itself
// is not added, so callers that want it seed the vector with it.
void collectComponents (juce::Component& parent, std::vector<juce::Component*>& into)
{
    for (auto* c : parent.getChildren())
    {
        into.push_back (c);
        collectComponents (*c, into);
    }
}
} // namespace

class EditorContentTest : public EditorTest
{
protected:
    void SetUp() override { openEditor(); }

    // Each knob's value label has the parameter id plus "_value" as its component ID.
    juce::Label& valueLabel (const juce::String& id) const { return child<juce::Label> (id + "_value"); }

    // Opens the label's text editor and types text into it without committing it.
    juce::TextEditor& typeInto (juce::Label& label, const juce::String& text) const
    {
        // showEditor opens the label's text editor; a null result below means the label refused to
        // open it.
        label.showEditor();
        auto* textEditor = label.getCurrentTextEditor();

        if (textEditor == nullptr)
            throw std::runtime_error ("the value label did not open its editor");

        // Passing false sends no change message, so the text is only typed; nothing is applied
        // until press delivers Return.
        textEditor->setText (text, false);
        return *textEditor;
    }

    // The text editor reports Return and Escape through its message queue.
    void press (juce::TextEditor& textEditor, int keyCode) const
    {
        // Called directly, so no keyboard focus or window on screen is needed, but the label's
        // response is posted, hence the queue is drained before the caller checks anything.
        textEditor.keyPressed (juce::KeyPress (keyCode));
        editortest::runPendingMessages();
    }
};

TEST_F (EditorContentTest, ChildrenAreLaidOutInTheDesignSpaceInCreationOrder)
{
    auto& c = content();
    // The content always keeps the design size; the interface size is applied elsewhere.
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 1200, 960));
    // 18 knobs each with a slider and a value label, 16 keys, the preset button and the status
    // line.
    ASSERT_EQ (c.getNumChildComponents(), 2 * 18 + 16 + 2);

    int index = 0;

    for (const auto& k : knobExpectations)
    {
        auto* slider = dynamic_cast<juce::Slider*> (c.getChildComponent (index++));
        auto* label = dynamic_cast<juce::Label*> (c.getChildComponent (index++));
        ASSERT_NE (slider, nullptr) << k.id;
        ASSERT_NE (label, nullptr) << k.id;

        const auto& p = parameter (k.id);
        EXPECT_EQ (slider->getComponentID(), k.id);
        EXPECT_EQ (slider->getBounds(), k.knob) << k.id;
        // The slider's name is the parameter's name, cut to at most 100 characters.
        EXPECT_EQ (slider->getName(), p.getName (100)) << k.id;
        EXPECT_TRUE (slider->getTooltip().startsWith (k.captionStart)) << k.id;
        EXPECT_EQ (slider->getTitle(), slider->getTooltip()) << k.id;
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << k.id;
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox) << k.id;
        // 240 units of drag cover the whole range; the shift-drag test relies on this.
        EXPECT_EQ (slider->getMouseDragSensitivity(), 240) << k.id;
        EXPECT_TRUE (slider->isScrollWheelEnabled()) << k.id;
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled()) << k.id;
        // A double-click returns to the parameter default, converted from the 0 to 1 range into
        // the slider's plain units.
        EXPECT_DOUBLE_EQ (slider->getDoubleClickReturnValue(), p.convertFrom0to1 (p.getDefaultValue())) << k.id;

        EXPECT_EQ (label->getComponentID(), juce::String (k.id) + "_value");
        EXPECT_EQ (label->getName(), p.getName (100) + " value") << k.id;
        EXPECT_EQ (label->getBounds(), k.label) << k.id;
        EXPECT_EQ (label->getText(), k.defaultText) << k.id;
        EXPECT_EQ (label->getTooltip(), slider->getTooltip() + ". Double-click to type a value.") << k.id;
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), juce::String (k.id) == "depth" ? 36.0f : 22.0f) << k.id;
        EXPECT_TRUE (label->isEditableOnDoubleClick()) << k.id;
        EXPECT_FALSE (label->isEditableOnSingleClick()) << k.id;
    }

    for (const auto& k : keyExpectations)
    {
        auto* key = dynamic_cast<juce::Button*> (c.getChildComponent (index++));
        ASSERT_NE (key, nullptr) << k.id;
        EXPECT_EQ (key->getComponentID(), k.id);
        EXPECT_EQ (key->getName(), k.text) << k.id;
        EXPECT_EQ (key->getBounds(), k.bounds) << k.id;
        EXPECT_EQ (key->getTooltip(), k.tooltip) << k.id;
        EXPECT_EQ (key->getTitle(), k.tooltip) << k.id;

        // The first refresh has already run: the defaults are insert, full scene, size 100.
        const juce::String id (k.id);
        EXPECT_EQ (key->getToggleState(), id == "routing0" || id == "listen0" || id == "size100") << k.id;
    }

    // After the keys come the preset button and then the status line, as the last two children.
    auto* preset = dynamic_cast<juce::Button*> (c.getChildComponent (index++));
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getComponentID(), "preset");
    EXPECT_EQ (preset->getName(), "Factory preset");
    EXPECT_EQ (preset->getTitle(), "Factory preset");
    EXPECT_EQ (preset->getBounds(), juce::Rectangle<int> (354, 32, 260, 50));

    auto* status = dynamic_cast<juce::Label*> (c.getChildComponent (index++));
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getBounds(), juce::Rectangle<int> (250, 878, 700, 50));
    // The status starts out showing the depth description.
    EXPECT_EQ (status->getText(), "DEPTH  -  place the source from front to back");
    // Both start as true, so the test shows that the getter really set them to false.
    bool clicks = true, childClicks = true;
    status->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
}

TEST_F (EditorContentTest, NothingButAnOpenTextEditorTakesTheKeyboard)
{
    std::vector<juce::Component*> all { editor.get() };
    collectComponents (*editor, all);

    for (auto* c : all)
    {
        // No control takes keyboard focus, so keys pressed over the editor stay with the host.
        EXPECT_FALSE (c->getWantsKeyboardFocus()) << c->getComponentID();
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus() && c->getWantsKeyboardFocus()) << c->getComponentID();
    }

    auto& label = valueLabel ("room");
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    // Only a value label's open text editor asks for the keyboard.
    EXPECT_TRUE (label.getCurrentTextEditor()->getWantsKeyboardFocus());
}

TEST_F (EditorContentTest, EveryKeyIsSafeToClickAndOnlyTheRefreshLightsKeys)
{
    std::vector<juce::Button*> buttons;

    // The menus need a screen to open on; they have tests of their own.
    for (const auto& k : keyExpectations)
        if (juce::String (k.id) != "menu")
            buttons.push_back (&child<juce::Button> (k.id));

    // In table order: the last key of each group wins (SEND, TAIL, 150), BYPASS switches on, and
    // SAVE and LOAD open and replace overlays on the way.
    for (auto* button : buttons)
        button->triggerClick();

    // Clicks post messages for overlays and refreshes; they are delivered here before the lit keys
    // are checked.
    editortest::runPendingMessages();

    for (auto* button : buttons)
    {
        const auto id = button->getComponentID();
        EXPECT_EQ (button->getToggleState(), id == "routing1" || id == "listen3" || id == "size150" || id == "bypass") << id;
    }

    // size150 was clicked last in its group: 1200 times 1.5 gives 1800.
    EXPECT_EQ (editor->getWidth(), 1800);
    // BYPASS was clicked once, so its plain value is on.
    EXPECT_FLOAT_EQ (plainValue ("bypass"), 1.0f);
}

TEST_F (EditorContentTest, ShiftDragsMoveAKnobATenthAsFar)
{
    auto& slider = child<juce::Slider> ("room");
    const auto start = slider.getLocalBounds().getCentre().toFloat();

    // A drag of 60 units up, with mods held from press to release, as JUCE delivers it.
    auto drag = [&] (juce::ModifierKeys mods)
    {
        // Starting each drag from the initial program puts room back at 10 m, so the two drags do
        // not add up.
        processor->setCurrentProgram (NivolaProcessor::initProgram);
        const auto before = plainValue ("room");
        // The left button is held from press through the drags; only the release carries mods
        // alone.
        const auto pressed = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        const auto now = juce::Time::getCurrentTime();
        auto event = [&] (juce::Point<float> at, juce::ModifierKeys m)
        {
            // The press position is start, and the event counts as a drag once it has moved away
            // from start.
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, m, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, &slider, &slider, now, start, now, 1, at != start);
        };

        slider.mouseDown (event (start, pressed));

        // Six 10-unit steps upward, 60 units in all.
        for (int step = 1; step <= 6; ++step)
            slider.mouseDrag (event (start.translated (0.0f, -10.0f * (float) step), pressed));

        slider.mouseUp (event (start.translated (0.0f, -60.0f), mods));
        return plainValue ("room") - before;
    };

    const auto plain = drag ({});
    const auto fine = drag (juce::ModifierKeys::shiftModifier);

    // The room's 4 to 30 m over 240 units of travel.
    EXPECT_NEAR (plain, 6.5f, 0.01f);
    // Worked: 60 of 240 units over 26 m of range is 6.5 m; with shift it is one tenth, 0.65 m.
    EXPECT_NEAR (fine, 0.65f, 0.01f);
}

TEST_F (EditorContentTest, TypedValuesAreAppliedLimitedOrRejected)
{
    // expectedPlain is in the parameter's own units; gesture says whether a valid entry should
    // reach the host as one begin and end.
    struct Case
    {
        const char* id;
        const char* typed;
        float expectedPlain;
        const char* expectedText;
        bool gesture;
    };

    // From the table: a comma decimal and any letter case are accepted ("12,5 M" gives 12.5 m),
    // values out of range are clamped ("50" gives 30 m, "1e3" on early gives 200 %), "l" gives a
    // negative pan, and "k" scales by 1000 ("1,5 k" gives 1500 Hz). Text that does not parse, a
    // wrong unit and nan leave the value and text at their defaults with no gesture.
    const Case cases[] = {
        { "room", "12,5 M", 12.5f, "12.5 m", true },
        { "room", "50", 30.0f, "30.0 m", true },
        { "room", "1", 4.0f, "4.0 m", true },
        { "output", "-80", -24.0f, "-24.0 dB", true },
        { "output", "+6 db", 6.0f, "6.0 dB", true },
        { "depth", "75", 0.75f, "75 %", true },
        { "early", "1e3", 2.0f, "200 %", true },
        { "pan", "20 l", -0.2f, "20 L", true },
        { "damping", "1,5 k", 1500.0f, "1.50 kHz", true },
        { "decay", "0.01", 0.15f, "0.15 s", true },
        { "lowcut", "abc", 90.0f, "90 Hz", false },
        { "room", "12 s", 10.0f, "10.0 m", false },
        { "damping", "1e306 k", 18000.0f, "18.00 kHz", true },
        { "damping", "-1e306 khz", 800.0f, "0.80 kHz", true },
        { "damping", "nan k", 6500.0f, "6.50 kHz", false },
    };

    for (const auto& c : cases)
    {
        // Resets every parameter so each case starts from the defaults, for example room at 10 m.
        processor->setCurrentProgram (NivolaProcessor::initProgram);
        GestureSpy spy (*processor);
        auto& label = valueLabel (c.id);

        press (typeInto (label, c.typed), juce::KeyPress::returnKey);

        EXPECT_FALSE (label.isBeingEdited()) << c.id << " " << c.typed;
        // Relative tolerance plus a tiny absolute one, so that values near zero still compare; for
        // 1500 Hz that is about 0.15.
        EXPECT_NEAR (plainValue (c.id), c.expectedPlain, 1e-4f * std::abs (c.expectedPlain) + 1e-6f) << c.id << " " << c.typed;
        EXPECT_EQ (label.getText(), c.expectedText) << c.id << " " << c.typed;
        // Each accepted entry makes exactly one gesture; each rejected entry makes none.
        EXPECT_EQ (spy.begins, c.gesture ? 1 : 0) << c.id << " " << c.typed;
        EXPECT_EQ (spy.ends, spy.begins) << c.id << " " << c.typed;
    }
}

TEST_F (EditorContentTest, EscapeLeavesParameterAndTextAsTheyWere)
{
    GestureSpy spy (*processor);
    auto& label = valueLabel ("room");

    press (typeInto (label, "25"), juce::KeyPress::escapeKey);

    EXPECT_FALSE (label.isBeingEdited());
    // Still the 10 m default; the typed 25 was dropped.
    EXPECT_FLOAT_EQ (plainValue ("room"), 10.0f);
    EXPECT_EQ (label.getText(), "10.0 m");
    // Neither a value change nor a gesture reached the host.
    EXPECT_EQ (spy.changes + spy.begins, 0);
}

TEST_F (EditorContentTest, AutomationMovesTheKnobButNotTheTextBeingTyped)
{
    auto& label = valueLabel ("output");
    auto& textEditor = typeInto (label, "-6");

    // A host change of 6 dB arrives while the label is being edited.
    parameter ("output").setValueNotifyingHost (parameter ("output").convertTo0to1 (6.0f));

    EXPECT_DOUBLE_EQ (child<juce::Slider> ("output").getValue(), 6.0);
    EXPECT_EQ (textEditor.getText(), "-6");
    EXPECT_TRUE (label.isBeingEdited());

    // The typed value still wins when committed, even though it differs from the one automation
    // just set.
    press (textEditor, juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ (plainValue ("output"), -6.0f);
    EXPECT_EQ (label.getText(), "-6.0 dB");
}

TEST_F (EditorContentTest, KnobMovesFromAnySourceRefreshTheirLabels)
{
    // The program change moves parameters without touching the editor, so the labels must follow
    // the parameters on their own.
    processor->setCurrentProgram (3);

    for (const auto& k : knobExpectations)
    {
        const auto& p = parameter (k.id);
        EXPECT_EQ (valueLabel (k.id).getText(), nivola::ui::formatValue (k.id, p.convertFrom0to1 (p.getValue()))) << k.id;
    }
}

TEST_F (EditorContentTest, OpeningAValueForTypingLeavesItsTextWhereItWas)
{
    // Where the label's text shows, in design units, seen on the content at twice the design
    // scale; the open text editor's focus outline just inside the window's edge is left out.
    const auto inkOf = [this] (juce::Label& label)
    {
        // Shrinking by 2 leaves out the open text editor's focus outline along the label's edge.
        const auto area = label.getBounds().reduced (2);
        // At scale 2 each design unit covers two pixels, which is why the result is halved below.
        const auto image = content().createComponentSnapshot (area, true, 2.0f);
        juce::Rectangle<int> ink;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (editortest::looksLikeAccent (image.getPixelAt (x, y)))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

        return ink.toFloat() / 2.0f;
    };

    for (const char* id : { "depth", "room", "pan", "output" })
    {
        auto& label = valueLabel (id);
        const auto shown = inkOf (label);
        ASSERT_FALSE (shown.isEmpty()) << id;

        // Called through the Component base; virtual dispatch still runs the label's own handler,
        // as a real double-click would.
        static_cast<juce::Component&> (label).mouseDoubleClick (editortest::mouseEventOn (label));
        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr) << id;
        // Opening selects the whole text; without the selection and the caret only the text shows.
        textEditor->setHighlightedRegion ({});
        textEditor->setCaretVisible (false);
        const auto editing = inkOf (label);

        // Within one pixel of the snapshot.
        EXPECT_NEAR (editing.getCentreX(), shown.getCentreX(), 0.5f) << id << " " << editing.toString() << " " << shown.toString();
        EXPECT_NEAR (editing.getCentreY(), shown.getCentreY(), 0.5f) << id << " " << editing.toString() << " " << shown.toString();
        EXPECT_NEAR (editing.getWidth(), shown.getWidth(), 0.5f) << id << " " << editing.toString() << " " << shown.toString();

        // Escape closes the editor and leaves the value untouched before the next label is tried.
        press (*textEditor, juce::KeyPress::escapeKey);
    }
}

TEST_F (EditorContentTest, ClosingWithAValueLabelOpenIsClean)
{
    // Left open and never committed.
    typeInto (valueLabel ("depth"), "40");
    press (typeInto (valueLabel ("room"), "20"), juce::KeyPress::returnKey);
    typeInto (valueLabel ("mix"), "10");

    // Closing with two text editors still open.
    closeEditor();
    editortest::runPendingMessages();

    // Only the committed room value survives; depth and mix keep their defaults, 30 % and 100 %.
    EXPECT_FLOAT_EQ (plainValue ("room"), 20.0f);
    EXPECT_FLOAT_EQ (plainValue ("depth"), 0.3f);
    EXPECT_FLOAT_EQ (plainValue ("mix"), 1.0f);
}

//==============================================================================
TEST_F (EditorTest, InterfaceSizesAreTheFourStepsAndAnythingElseIs100)
{
    // asked is passed to setUiScale; percent is what the processor should then store, and width
    // and height the editor's size.
    struct Case { int asked, percent, width, height; };
    const Case cases[] = {
        { 75, 75, 900, 720 }, { 100, 100, 1200, 960 }, { 125, 125, 1500, 1200 }, { 150, 150, 1800, 1440 },
        { 80, 100, 1200, 960 }, { 0, 100, 1200, 960 }, { -1, 100, 1200, 960 }, { 200, 100, 1200, 960 },
    };

    auto& ed = openEditor();

    for (const auto& c : cases)
    {
        // Starting from 150 each time shows that an unknown request resets the size to 100 instead
        // of keeping the previous one.
        ed.setUiScale (150);
        ed.setUiScale (c.asked);

        EXPECT_EQ (ed.getWidth(), c.width) << c.asked;
        EXPECT_EQ (ed.getHeight(), c.height) << c.asked;
        EXPECT_EQ (processor->uiScale.load(), c.percent) << c.asked;
        // The content keeps its design bounds, yet fills the editor as seen from the parent, so
        // the scale is applied as a transform.
        EXPECT_EQ (content().getBounds(), juce::Rectangle<int> (0, 0, 1200, 960)) << c.asked;
        EXPECT_EQ (content().getBoundsInParent(), ed.getLocalBounds()) << c.asked;
    }
}

TEST_F (EditorTest, OpensAtTheStoredSizeAndRepairsAnUnknownOne)
{
    struct Case { int stored, percent, width, height; };
    const Case cases[] = { { 125, 125, 1500, 1200 }, { 75, 75, 900, 720 }, { 77, 100, 1200, 960 }, { 0, 100, 1200, 960 } };

    for (const auto& c : cases)
    {
        // Stored before the editor opens, as a host restoring state would do; unknown values such
        // as 77 and 0 are expected to come back as 100.
        processor->uiScale = c.stored;
        auto& ed = openEditor();

        EXPECT_EQ (ed.getWidth(), c.width) << c.stored;
        EXPECT_EQ (ed.getHeight(), c.height) << c.stored;
        EXPECT_EQ (processor->uiScale.load(), c.percent) << c.stored;
        // Only the four size keys change the size; the host cannot drag it.
        EXPECT_FALSE (ed.isResizable());
        closeEditor();
    }
}

TEST_F (EditorTest, SizeChosenInOneEditorIsWhereTheNextOneOpens)
{
    openEditor().setUiScale (150);
    closeEditor();
    openEditor().setUiScale (75);
    closeEditor();

    // The processor kept the last size chosen, 75, so the next editor opens 900 wide.
    EXPECT_EQ (openEditor().getWidth(), 900);
}

TEST_F (EditorTest, EditorsShareTheAssetsAndTheLastOneFreesThem)
{
    // A weak pointer, so watching the assets does not keep them alive.
    std::weak_ptr<nivola::ui::Assets> watcher;

    for (int round = 0; round < 20; ++round)
    {
        openEditor();
        watcher = nivola::ui::getAssets();
        EXPECT_FALSE (watcher.expired()) << round;
        closeEditor();
        // Closing the only editor frees the assets, so no other owner holds them; the 20 rounds
        // repeat creating and freeing them.
        EXPECT_TRUE (watcher.expired()) << round;
    }

    // A second processor with its own editor shares the same assets.
    NivolaProcessor second;
    openEditor();
    std::unique_ptr<juce::AudioProcessorEditor> other (second.createEditorIfNeeded());
    const auto shared = nivola::ui::getAssets();

    closeEditor();
    // The test expects two owners after the first editor closes: the local copy and the second
    // editor.
    EXPECT_EQ (shared.use_count(), 2);
    second.editorBeingDeleted (other.get());
    other.reset();
    // With both editors gone, only the local copy is left.
    EXPECT_EQ (shared.use_count(), 1);
}

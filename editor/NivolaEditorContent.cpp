/*
 * Builds the editor's face. Each knob-table entry becomes a Knob (a slider plus a value label)
 * attached to the processor's parameter tree; then come the preset arrows, file keys, size keys,
 * routing, listen and bypass keys, the preset name button and the status line. A slider move
 * refreshes its label and the room drawing, and typed label text is parsed, clamped and written
 * back as one host gesture. Keys write parameters through setPlainWithGesture and then call
 * timerCallback directly, so their lit state follows at once instead of on the next 30 Hz tick.
 * The destructor tears things down in a fixed order, ending with the look-and-feel.
 */
#include "NivolaEditorContent.h"

#include "FaceLayout.h"
#include "FactoryPresets.h"
#include "NivolaProcessor.h"
#include "RoomDisplay.h"
#include "ValueText.h"

#include <array>

using namespace nivola::ui;
namespace layout = nivola::layout;

namespace
{
// Every knob controls a parameter of the table: a knob naming none stops the build here.
static_assert ([]
{
    for (const auto& place : layout::knobPlaces)
        parameterSpecOf (place.id);

    return true;
}());

// The editor's own writes reach the host as one gesture each, so a host records each click once.
void setPlainWithGesture (juce::RangedAudioParameter& parameter, float plainValue)
{
    // The plain value goes through the parameter's own range to reach 0..1, so callers pass
    // indices or 0/1 as the parameter stores them.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    parameter.endChangeGesture();
}
} // namespace

NivolaEditor::Content::Content (NivolaEditor& owner, NivolaProcessor& processorToUse)
    : editor (owner),
      processor (processorToUse),
      assets (getAssets()),
      skin (assets.get()),
      presetButton (assets.get())
{
    setSize (layout::designWidth, layout::designHeight);
    // Children inherit the skin from here, so every widget added below draws with it.
    setLookAndFeel (&skin);
    // The status line follows the mouse over every nested child.
    addMouseListener (this, true);
    // Neither the content nor any knob takes the keyboard on a click, so key presses keep going
    // where they went before the click.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    for (const auto& place : layout::knobPlaces)
    {
        auto knob = std::make_unique<Knob> (place);
        const auto& spec = knob->parameter;
        // The depth knob is found by address; this works because the loop walks knobPlaces by
        // reference and depthKnob refers to its front entry.
        const bool isDepth = &place == &layout::depthKnob;
        auto& slider = knob->slider;

        slider.setComponentID (spec.id);
        slider.setName (spec.name);
        slider.setTooltip (place.description);
        slider.setTitle (place.description);

        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // With this drag style a rightward plus upward travel of 240 units sweeps the whole range.
        slider.setMouseDragSensitivity (240);
        slider.setWantsKeyboardFocus (false);
        slider.setMouseClickGrabsKeyboardFocus (false);
        slider.setScrollWheelEnabled (true);

        // Depth gets a 160-unit square and the others a 78-unit square, each centred on its place;
        // for example, depth at 988,245 spans x 908 to 1068 and y 165 to 325.
        slider.setBounds (isDepth ? juce::Rectangle<int> (place.centreX - 80, place.centreY - 80, 160, 160)
                                  : juce::Rectangle<int> (place.centreX - 39, place.centreY - 39, 78, 78));
        addAndMakeVisible (slider);

        knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, spec.id, slider);

        auto* parameter = processor.apvts.getParameter (spec.id);
        // Alt plus double-click resets to the default, which is stored normalised and so is
        // converted back to the slider's plain range.
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);

        auto& label = knob->label;
        label.setComponentID (juce::String (spec.id) + "_value");
        label.setName (slider.getName() + " value");
        label.setTooltip (juce::String (place.description) + ". Double-click to type a value.");

        // Only a double-click opens the editor, and losing focus commits the typed text instead of
        // discarding it.
        label.setEditable (false, true, false);
        label.setJustificationType (juce::Justification::centred);
        // setEditable has just asked for the keyboard: only the label's open text editor takes it.
        label.setWantsKeyboardFocus (false);
        label.setMouseClickGrabsKeyboardFocus (false);

        label.setColour (juce::Label::textColourId, ACCENT);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label.setColour (juce::Label::textWhenEditingColourId, ACCENT);
        label.setColour (juce::Label::backgroundWhenEditingColourId, DEEP);

        label.setFont (makeFont (*assets, isDepth ? 36.0f : 22.0f));
        // For a small knob, the value window is 92 wide and starts 37 below the centre; ROOM WIDTH
        // at 96,550 gives x 50, y 587.
        label.setBounds (isDepth ? layout::depthValueWindow : layout::smallValueWindow (place));
        label.setBorderSize (juce::BorderSize<int> (0));

        // The attachment has already moved the slider, before any callback was bound.
        label.setText (formatValue (spec, slider.getValue()), juce::dontSendNotification);

        // The Knob object stays put when its unique_ptr moves into knobs, and these lambdas live
        // in that knob's own widgets, so the pointer outlives every call.
        auto* knobPtr = knob.get();
        label.onTextChange = [this, knobPtr, parameter] { applyTypedValue (*knobPtr, *parameter); };
        slider.onValueChange = [this, knobPtr] { updateKnobReadout (*knobPtr); };

        addAndMakeVisible (label);
        knobs.push_back (std::move (knob));
    }

    // The returned raw pointer stays valid because keys holds the Key through a unique_ptr, and
    // growing the vector moves only the pointer.
    auto addKey = [this] (const juce::String& componentId, const juce::String& text,
                          juce::Rectangle<int> designRect, const juce::String& tooltip)
    {
        auto key = std::make_unique<Key> (assets.get(), componentId, text, designRect);
        key->setTooltip (tooltip);
        key->setTitle (tooltip);
        addAndMakeVisible (*key);
        keys.push_back (std::move (key));
        return keys.back().get();
    };

    auto* prev = addKey ("prev", "Previous preset", layout::previousKey, "Previous factory preset");
    prev->arrow = -1;
    prev->onClick = [this] { selectPreviousPreset(); };

    auto* next = addKey ("next", "Next preset", layout::nextKey, "Next factory preset");
    next->arrow = 1;
    next->onClick = [this] { selectNextPreset(); };

    addKey ("save", "SAVE", layout::fileKey (0), "Save all settings as a NIVOLA preset")->onClick = [this] { fileDialog (true); };
    addKey ("load", "LOAD", layout::fileKey (1), "Load a NIVOLA preset")->onClick = [this] { fileDialog (false); };
    addKey ("menu", "MENU", layout::fileKey (2), "Help, factory reset and interface size")->onClick = [this] { showMenu(); };

    // Key i sits at sizeKey(i); the 100 percent key, at index 1 of interfaceSizes, starts at x
    // 1000 if that table lists 75, 100, 125, 150.
    for (int i = 0; i < (int) layout::interfaceSizes.size(); ++i)
    {
        const int percent = layout::interfaceSizes[(size_t) i];
        const juce::String number (percent);
        // The component ID is "size" followed by the percent, for example "size125".
        auto* key = addKey ("size" + number, number, layout::sizeKey (i), "Interface size " + number + " percent");
        key->fontHeight = 16.0f;
        key->onClick = [this, percent] { editor.setUiScale (percent); };
    }

    // Both arrays are indexed by choice number, so key i writes choice i of the routing parameter.
    const char* const routingNames[routingSpec.choices.size()] = { "INSERT", "SEND" };
    const char* const routingTooltips[routingSpec.choices.size()] = { "INSERT - process the direct signal and reflections",
                                                                      "SEND - wet output only; use on a return channel" };

    for (int i = 0; i < (int) routingSpec.choices.size(); ++i)
    {
        auto* key = addKey (routingSpec.id + juce::String (i), routingNames[i], layout::routingKey (i), routingTooltips[i]);
        // Routing and listen keys show the on-while-bypassed strip while the effect is bypassed.
        key->usesBypassLook = true;
        key->onClick = [this, i] { setRouting (i); };
    }

    const char* const listenNames[listenSpec.choices.size()] = { "FULL", "DIRECT", "EARLY", "TAIL" };

    for (int j = 0; j < (int) listenSpec.choices.size(); ++j)
    {
        auto* key = addKey (listenSpec.id + juce::String (j), listenNames[j], layout::listenKey (j),
                            "LISTEN - audition " + juce::String (listenNames[j]));
        key->usesBypassLook = true;
        key->onClick = [this, j] { setListen (j); };
    }

    addKey (bypassSpec.id, "BYPASS", layout::bypassKey, "BYPASS - compare with the unprocessed input")->onClick = [this] { toggleBypass(); };

    presetButton.setComponentID ("preset");
    presetButton.setName ("Factory preset");
    presetButton.setBounds (layout::presetWindow);
    presetButton.onClick = [this] { showPresets(); };
    addAndMakeVisible (presetButton);

    // The label is the status window shrunk by 6 units at each side and 2 at top and bottom: 244 +
    // 6 = 250 and 712 - 12 = 700.
    statusLabel.setBounds (250, 878, 700, 50);
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setFont (makeFont (*assets, 18.0f));
    statusLabel.setColour (juce::Label::textColourId, ACCENT);
    // Hovers and clicks go to the content under the line.
    statusLabel.setInterceptsMouseClicks (false, false);
    statusLabel.setText (layout::knobPlaces.front().description, juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    // Keys, preset name and change detection are right before the first paint.
    timerCallback();
    // After the first direct call, the timer refreshes keys and the preset name about every 33 ms.
    startTimerHz (30);
}

NivolaEditor::Content::~Content()
{
    // The timer stops first, so no tick can reach members that are being destroyed.
    stopTimer();
    // Menus are drawn by the skin, which goes with this component.
    juce::PopupMenu::dismissAllActiveMenus();
    removeMouseListener (this);
    // The overlay goes before the knobs and keys, and every child goes while the skin is still
    // set; the look-and-feel is cleared only once nothing left uses it.
    overlay.reset();

    for (auto& knob : knobs)
        knob.reset();

    knobs.clear();

    for (auto& key : keys)
        key.reset();

    keys.clear();
    setLookAndFeel (nullptr);
}

//==============================================================================
void NivolaEditor::Content::applyTypedValue (Knob& knob, juce::RangedAudioParameter& parameter)
{
    // If parsing fails, no parameter write happens and the line at the end puts the parameter's
    // current value back over the typed text.
    double value = 0.0;

    if (parseValue (knob.parameter, knob.label.getText (false), value))
    {
        // Limiting the plain value to the range first gives the same normalised value as
        // clamping afterwards, without JUCE's range conversion asserting on an out-of-range input.
        const auto& range = parameter.getNormalisableRange();
        // For a range of 0 to 100, a typed 150 becomes 100 and so writes 1.0.
        const auto plain = (float) juce::jlimit ((double) range.start, (double) range.end, value);

        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter.convertTo0to1 (plain)));
        parameter.endChangeGesture();
    }

    // The label always ends up showing the value as the parameter holds it, not the raw typed
    // text.
    knob.label.setText (formatValue (knob.parameter, parameter.convertFrom0to1 (parameter.getValue())), juce::dontSendNotification);
}

void NivolaEditor::Content::updateKnobReadout (Knob& knob)
{
    // While the user types, the label keeps the typed text.
    if (! knob.label.isBeingEdited())
        knob.label.setText (formatValue (knob.parameter, knob.slider.getValue()), juce::dontSendNotification);

    // Only the room drawing area is repainted, not the whole face.
    repaint (roomDrawingArea);
}

//==============================================================================
void NivolaEditor::Content::chooseFactoryProgram (int program)
{
    // A factory choice drops any user preset name before the processor switches program.
    userPresetName.clear();
    processor.chooseProgram (program);
    lastFactoryProgram = program;
    repaint();
}

void NivolaEditor::Content::selectPreviousPreset()
{
    // Stepping cycles through the factory presets only; "Init" is reached from the menus.
    const int p = processor.currentProgram.load();
    // Adding numFactoryPresets before taking the remainder keeps the argument non-negative: with N
    // presets, p = 0 gives (0 + N - 1) % N = N - 1, and Init also goes to the last preset.
    chooseFactoryProgram (p == NivolaProcessor::initProgram ? numFactoryPresets - 1 : (p + numFactoryPresets - 1) % numFactoryPresets);
}

void NivolaEditor::Content::selectNextPreset()
{
    const int p = processor.currentProgram.load();
    // From Init this goes to the first preset; from the last preset it wraps to 0.
    chooseFactoryProgram (p == NivolaProcessor::initProgram ? 0 : (p + 1) % numFactoryPresets);
}

void NivolaEditor::Content::setRouting (int index)
{
    setPlainWithGesture (*processor.apvts.getParameter (routingSpec.id), (float) index);

    // The pressed key lights up now rather than on the next tick.
    timerCallback();
}

void NivolaEditor::Content::setListen (int index)
{
    setPlainWithGesture (*processor.apvts.getParameter (listenSpec.id), (float) index);

    timerCallback();
}

void NivolaEditor::Content::toggleBypass()
{
    // The current bypass state comes from the processor's built settings, and the opposite value,
    // 0 or 1, is written.
    const bool bypassed = processor.buildSettings().bypass;
    setPlainWithGesture (*processor.apvts.getParameter (bypassSpec.id), bypassed ? 0.0f : 1.0f);

    timerCallback();
}

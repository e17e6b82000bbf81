#include "NivolaEditorContent.h"

#include "NivolaProcessor.h"
#include "ValueText.h"

#include <array>

using namespace nivola::ui;

namespace
{
struct KnobSpec
{
    const char* id;
    int32_t centreX;
    int32_t centreY;
    const char* description;
};

// Centres match the knob faces painted into the background art.
const std::array<KnobSpec, 18> knobTable {{
    { "depth",      988,  245, "DEPTH  -  place the source from front to back" },
    { "room",       96,   550, "ROOM WIDTH  -  room size in metres; also changes reflection timing" },
    { "spread",     214,  550, "SOURCE WIDTH  -  spacing between the two virtual sources" },
    { "absorption", 332,  550, "ABSORPTION  -  higher values soften the wall reflections" },
    { "early",      476,  550, "EARLY  -  level of the early reflections, up to 200%" },
    { "tail",       600,  550, "TAIL  -  level of the diffuse reverb field, up to 150%" },
    { "air",        724,  550, "AIR  -  distance-dependent high-frequency softening" },
    { "decay",      868,  550, "DECAY  -  low-frequency reverb decay time" },
    { "damping",    986,  550, "DAMPING  -  high-frequency damping of the reverb tail" },
    { "motion",     1104, 550, "MOTION  -  slow movement inside the diffuse field" },
    { "protect",    96,   758, "TRANSIENTS  -  preserve attacks by reducing early and tail energy" },
    { "lowcut",     214,  758, "LOW CUT  -  remove low frequencies from the wet signal" },
    { "lowfocus",   332,  758, "BASS FOCUS  -  reduce stereo spread below this frequency" },
    { "pan",        476,  758, "POSITION  -  move the virtual source left or right" },
    { "width",      600,  758, "WET WIDTH  -  stereo width of the processed signal" },
    { "levellock",  724,  758, "LEVEL COMP.  -  static energy compensation; not a loudness meter" },
    { "mix",        900,  758, "PLACEMENT  -  blend from unprocessed input to the placed scene" },
    { "output",     1072, 758, "OUTPUT  -  final output trim in decibels" },
}};

const juce::Rectangle<int> roomDrawingArea { 52, 136, 724, 200 };
} // namespace

NivolaEditor::Content::Content (NivolaEditor& owner, NivolaProcessor& processorToUse)
    : editor (owner),
      processor (processorToUse),
      assets (getAssets()),
      skin (assets.get()),
      presetButton (assets.get())
{
    setSize (1200, 960);
    setLookAndFeel (&skin);
    // The status line follows the mouse over every nested child.
    addMouseListener (this, true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    for (const auto& spec : knobTable)
    {
        auto knob = std::make_unique<Knob>();
        knob->id = spec.id;
        const bool isDepth = knob->id == "depth";
        auto& slider = knob->slider;

        slider.setComponentID (knob->id);
        slider.setName (processor.apvts.getParameter (knob->id)->getName (100));
        slider.setTooltip (spec.description);
        slider.setTitle (spec.description);

        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // With this drag style a rightward plus upward travel of 240 units sweeps the whole range.
        slider.setMouseDragSensitivity (240);
        slider.setWantsKeyboardFocus (false);
        slider.setMouseClickGrabsKeyboardFocus (false);
        slider.setScrollWheelEnabled (true);

        slider.setBounds (isDepth ? juce::Rectangle<int> (spec.centreX - 80, spec.centreY - 80, 160, 160)
                                  : juce::Rectangle<int> (spec.centreX - 39, spec.centreY - 39, 78, 78));
        addAndMakeVisible (slider);

        knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, knob->id, slider);

        auto* parameter = processor.apvts.getParameter (knob->id);
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);

        auto& label = knob->label;
        label.setComponentID (knob->id + "_value");
        label.setName (slider.getName() + " value");
        label.setTooltip (juce::String (spec.description) + ". Double-click to type a value.");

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
        label.setBounds (isDepth ? juce::Rectangle<int> (spec.centreX - 77, 332, 154, 26)
                                 : juce::Rectangle<int> (spec.centreX - 46, spec.centreY + 37, 92, 26));
        label.setBorderSize (juce::BorderSize<int> (0));

        // The attachment has already moved the slider, before any callback was bound.
        label.setText (formatValue (knob->id, slider.getValue()), juce::dontSendNotification);

        auto* knobPtr = knob.get();
        label.onTextChange = [this, knobPtr, parameter] { applyTypedValue (*knobPtr, *parameter); };
        slider.onValueChange = [this, knobPtr] { updateKnobReadout (*knobPtr); };

        addAndMakeVisible (label);
        knobs.push_back (std::move (knob));
    }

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

    addKey ("prev", "Previous preset", { 306, 32, 44, 50 }, "Previous factory preset")->arrow = -1;
    addKey ("next", "Next preset", { 618, 32, 44, 50 }, "Next factory preset")->arrow = 1;
    addKey ("save", "SAVE", { 684, 26, 76, 62 }, "Save all settings as a NIVOLA preset");
    addKey ("load", "LOAD", { 768, 26, 76, 62 }, "Load a NIVOLA preset");
    addKey ("menu", "MENU", { 852, 26, 76, 62 }, "Help, factory reset and interface size");

    for (int i = 0; i < 4; ++i)
    {
        const juce::String percent (75 + 25 * i);
        addKey ("size" + percent, percent, { 944 + 56 * i, 30, 52, 40 },
                "Interface size " + percent + " percent")->fontHeight = 16.0f;
    }

    const char* const routingNames[] = { "INSERT", "SEND" };
    const char* const routingTooltips[] = { "INSERT - process the direct signal and reflections",
                                            "SEND - wet output only; use on a return channel" };

    for (int i = 0; i < 2; ++i)
        addKey ("routing" + juce::String (i), routingNames[i], { 52 + 118 * i, 372, 108, 36 },
                routingTooltips[i])->usesBypassLook = true;

    const char* const listenNames[] = { "FULL", "DIRECT", "EARLY", "TAIL" };

    for (int j = 0; j < 4; ++j)
        addKey ("listen" + juce::String (j), listenNames[j], { 310 + 118 * j, 372, 112, 36 },
                "LISTEN - audition " + juce::String (listenNames[j]))->usesBypassLook = true;

    addKey ("bypass", "BYPASS", { 848, 372, 280, 36 }, "BYPASS - compare with the unprocessed input");

    presetButton.setComponentID ("preset");
    presetButton.setName ("Factory preset");
    presetButton.setBounds (354, 32, 260, 50);
    addAndMakeVisible (presetButton);

    statusLabel.setBounds (250, 878, 700, 50);
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setFont (makeFont (*assets, 18.0f));
    statusLabel.setColour (juce::Label::textColourId, ACCENT);
    // Hovers and clicks go to the content under the line.
    statusLabel.setInterceptsMouseClicks (false, false);
    statusLabel.setText (knobTable.front().description, juce::dontSendNotification);
    addAndMakeVisible (statusLabel);
}

NivolaEditor::Content::~Content()
{
    // Menus are drawn by the skin, which goes with this component.
    juce::PopupMenu::dismissAllActiveMenus();
    removeMouseListener (this);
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
void NivolaEditor::Content::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (assets->images[faceImage], getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
void NivolaEditor::Content::applyTypedValue (Knob& knob, juce::RangedAudioParameter& parameter)
{
    double value = 0.0;

    if (parseValue (knob.id, knob.label.getText (false), value))
    {
        // Limiting the plain value to the range first gives the same normalised value as
        // clamping afterwards, without JUCE's range conversion asserting on an out-of-range input.
        const auto& range = parameter.getNormalisableRange();
        const auto plain = (float) juce::jlimit ((double) range.start, (double) range.end, value);

        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter.convertTo0to1 (plain)));
        parameter.endChangeGesture();
    }

    knob.label.setText (formatValue (knob.id, parameter.convertFrom0to1 (parameter.getValue())), juce::dontSendNotification);
}

void NivolaEditor::Content::updateKnobReadout (Knob& knob)
{
    // While the user types, the label keeps the typed text.
    if (! knob.label.isBeingEdited())
        knob.label.setText (formatValue (knob.id, knob.slider.getValue()), juce::dontSendNotification);

    repaint (roomDrawingArea);
}

#pragma once

// Private to the editor: only the editor's own sources include this.

#include "Assets.h"
#include "EditorWidgets.h"
#include "FaceLayout.h"
#include "NivolaEditor.h"
#include "ParameterSpecs.h"
#include "Skin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nivola::ui
{
// One rotary knob with the value text under it. The attachment is declared last so that it is
// removed before the slider it is attached to.
struct Knob
{
    explicit Knob (const layout::KnobPlace& place)
        : parameter (parameterSpecOf (place.id))
    {
    }

    const ParameterSpec& parameter;
    KnobSlider slider;
    ValueLabel label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
} // namespace nivola::ui

// Everything visible: knobs with value labels, keys, the preset field, the status line and at
// most one overlay, laid out once in the 1200 x 960 design space; the editor scales it as a
// whole.
struct NivolaEditor::Content : public juce::Component,
                               public juce::FileDragAndDropTarget,
                               public juce::Timer
{
    Content (NivolaEditor& owner, NivolaProcessor& processorToUse);
    ~Content() override;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    //==============================================================================
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    void timerCallback() override;

    //==============================================================================
    void applyTypedValue (nivola::ui::Knob& knob, juce::RangedAudioParameter& parameter);
    void updateKnobReadout (nivola::ui::Knob& knob);

    // A program the user chose in the editor: it replaces any user preset shown by name.
    void chooseFactoryProgram (int program);
    void selectPreviousPreset();
    void selectNextPreset();
    void setRouting (int index);
    void setListen (int index);
    void toggleBypass();

    void showMenu();
    void showPresets();
    // The two menus as they would open now: ticks show the current size, program and whether a
    // user preset is loaded.
    juce::PopupMenu makeMainMenu();
    juce::PopupMenu makePresetMenu();
    void handleMenuResult (int result);
    void handlePresetMenuResult (int result);
    // What a menu hands its choice to: the choice is carried out on a later turn of the message
    // loop, and only if this content still exists then.
    std::function<void (int)> menuResultDelivery (void (Content::*handler) (int));

    void showInfo (juce::String title, juce::String body);
    void fileDialog (bool save);

    //==============================================================================
    NivolaEditor& editor;
    NivolaProcessor& processor;
    // Declared before everything that draws with the raw pointer, so it is released after them.
    std::shared_ptr<nivola::ui::Assets> assets;
    nivola::ui::Skin skin;
    std::vector<std::unique_ptr<nivola::ui::Knob>> knobs;
    std::vector<std::unique_ptr<nivola::ui::Key>> keys;
    nivola::ui::PresetButton presetButton;
    juce::Label statusLabel;
    std::unique_ptr<juce::Component> overlay;
    juce::String userPresetName;
    int32_t lastFactoryProgram = -1;
    int32_t scalePercent = 100;
    // Start outside every parameter range, so the first refresh always sees a change.
    float lastDepth = -1.0f;
    float lastPan = -2.0f;
    float lastRoom = -1.0f;
    float lastSpread = -1.0f;
    bool lastBypass = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

#pragma once

#include "Assets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nivola::ui
{
// A push key whose face is cut out of one of the four pre-rendered key strips (off, on, pressed,
// on while bypassed); it draws only its caption or arrow over that face. It reacts 3 units
// beyond its drawn face and never takes the keyboard focus. Whoever owns it holds the shared
// Assets for longer than it lives.
class Key : public juce::Button
{
public:
    Key (Assets* sharedAssets, const juce::String& componentId, const juce::String& caption,
         juce::Rectangle<int> faceInDesign);
    ~Key() override;

    Assets* assets;
    juce::Rectangle<int> designRect;
    juce::String text;
    // Set on a key's properties while the effect is bypassed.
    static inline const juce::Identifier bypassedProperty { "bypassed" };

    bool usesBypassLook = false; // shows the "on while bypassed" strip while bypassedProperty is set
    int arrow = 0;               // -1 or +1 draws a triangle pointing left or right instead of the caption
    float fontHeight = 19.0f;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Key)
};

//==============================================================================
// The preset name field between the two arrow keys: text only, over the window in the art.
class PresetButton : public juce::Button
{
public:
    explicit PresetButton (Assets* sharedAssets);
    ~PresetButton() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    Assets* assets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
};

//==============================================================================
// A knob's slider on which a drag with Shift held moves the value a tenth as far, for fine
// changes; Ctrl keeps JUCE's velocity-sensitive drag.
class KnobSlider : public juce::Slider
{
public:
    KnobSlider();
    ~KnobSlider() override;

    static constexpr float fineDragFactor = 0.1f;

protected:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    juce::Point<float> lastDragPosition;
    // How far the pointer has travelled beyond the distance handed on to the slider.
    juce::Point<float> heldBack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};

//==============================================================================
// An overlay's one-line name field. The overlay's close key passes through it to the overlay,
// and its hint stays visible while the field is empty, focused or not, dimmer than typed text.
class NameField : public juce::TextEditor
{
public:
    NameField();
    ~NameField() override;

    bool keyPressed (const juce::KeyPress&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameField)
};

//==============================================================================
// The editable value text under a knob. Typing needs the keyboard only while its text editor is
// open; closing that editor hands the keyboard back to the host window.
class ValueLabel : public juce::Label
{
public:
    ValueLabel();
    ~ValueLabel() override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueLabel)
};
} // namespace nivola::ui

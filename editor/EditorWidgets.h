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
    bool usesBypassLook = false; // shows the "on while bypassed" strip when the "bypassed" property is set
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
// The editable value text under a knob. Typing needs the keyboard only while its text editor is
// open; closing that editor hands the keyboard back to the host window.
class ValueLabel : public juce::Label
{
public:
    ValueLabel();
    ~ValueLabel() override;

protected:
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueLabel)
};
} // namespace nivola::ui

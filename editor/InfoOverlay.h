#pragma once

#include "Assets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nivola::ui
{
// A panel with a title, a block of text and CLOSE, laid over the whole 1200 x 960 content. Its
// opener makes it modal; closing only hides it, and its owner deletes it when the next overlay
// takes its place.
class InfoOverlay : public juce::Component
{
public:
    InfoOverlay (Assets& sharedAssets, juce::String titleText, juce::String bodyText);
    ~InfoOverlay() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    //==============================================================================
    Assets& assets;
    juce::String title;
    juce::String body;
    juce::TextButton closeButton { "CLOSE" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoOverlay)
};
} // namespace nivola::ui

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class NivolaProcessor;

// The plug-in's window: a thin frame around one content component that is always laid out in a
// 1200 x 960 design space and scaled as a whole to one of four interface sizes.
class NivolaEditor : public juce::AudioProcessorEditor
{
public:
    explicit NivolaEditor (NivolaProcessor& processor);
    ~NivolaEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // percent is 75, 100, 125 or 150; anything else means 100. Also stored in the processor, so
    // that the next editor opens at this size and the state saves it.
    void setUiScale (int percent);

    // Opens the information overlay with the usage notes.
    void showHelp();

    // Writes the current state to file, replacing it whole or not at all.
    bool savePresetFile (const juce::File& file);

    // Applies a user preset only when every check passes; otherwise changes nothing at all.
    bool loadPresetFile (const juce::File& file);

    struct Content;

private:
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NivolaEditor)
};

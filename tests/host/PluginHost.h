#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The built bundle, loaded the way a DAW loads a VST3 module: scanned once for its description,
// then instantiated from that description as often as a test needs.
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    static PluginHost& get();

    // Empty until the first call scans the bundle; a failed scan leaves it empty.
    const juce::OwnedArray<juce::PluginDescription>& descriptions();

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0,
                                                               int blockSize = 512);

    // The bundle the build made, unless NIVOLA_TEST_BUNDLE names another one.
    static juce::File bundle();

private:
    juce::AudioPluginFormatManager formatManager;
    juce::OwnedArray<juce::PluginDescription> found;
    bool scanned = false;

    JUCE_DECLARE_NON_COPYABLE (PluginHost)
};

// The host-side ID a VST3 host stores in its sessions for a parameter: JUCE's wrapper derives it
// from the parameter ID's string hash with the top bit cleared. Mirrors
// JuceAudioProcessor::generateVSTParamIDForParam in juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
// of JUCE 7.0.5, with JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS at its default of 1.
juce::String hostIdFor (const juce::String& parameterId);

juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance,
                                                    const juce::String& parameterId);

#pragma once

#include "HostEditAnnouncer.h"
#include "ParameterSpecs.h"
#include "ReverbEngine.h"
#include "Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class NivolaProcessor : public juce::AudioProcessor,
                        public juce::VST3ClientExtensions
{
public:
    static constexpr int32_t initProgram = 50;
    static constexpr int32_t numPrograms = 51;

    NivolaProcessor();
    ~NivolaProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    void reset() override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // What setStateInformation does with the tree it has read (readHostState): repairs the values
    // and applies them, the program and the interface scale. A preset file's checked tree is
    // applied here too, so that the file is parsed once. Both readers give at most one child for
    // each parameter, the one that decides.
    void restoreState (juce::ValueTree state);

    //==============================================================================
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

    //==============================================================================
    // Snapshot of the current parameter values, clamped; only loads atomics, so any thread may
    // call it.
    Settings buildSettings() const noexcept;

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<int32_t> uiScale { 100 };

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    void processInternal (juce::AudioBuffer<float>& buffer, bool bypassedCall) noexcept;
    // How a program change tells of the values it writes: through every listener at once, or,
    // off the message thread, silently, the host then told directly (see setCurrentProgram).
    enum class Notify { listeners, hostOnly };

    void applyProgram (int index, Notify notify);
    void setParam (const char* parameterId, float plainValue, Notify notify);
    void writeParameter (juce::RangedAudioParameter& parameter, float normalisedValue, Notify notify);

    ReverbEngine engine;
    std::array<std::atomic<float>*, parameterSpecs.size()> floatParams {};
    std::atomic<float>* routingParam = nullptr;
    std::atomic<float>* listenParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;
    std::vector<float> monoScratch;

    HostEditAnnouncer hostEdits;
    // Set when a program change has told the host its values; the next state restore then tells
    // the host the restored ones, which the host might otherwise apply before the program's.
    std::atomic<bool> programAnnounced { false };
    // Set by a silent program change: the parameter state's tree may then hold older values than
    // the parameters until the next restore replaces it.
    std::atomic<bool> treeBehindParameters { false };

public:
    std::atomic<int32_t> currentProgram { initProgram };
    // Counts the program changes whose values no listener was told of; an editor brings its
    // controls up to date when it changes.
    std::atomic<uint32_t> silentProgramChanges { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NivolaProcessor)
};

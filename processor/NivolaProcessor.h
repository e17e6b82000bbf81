#pragma once

#include "HostEditAnnouncer.h"
#include "ParameterSpecs.h"
#include "ReverbEngine.h"
#include "Settings.h"
#include "UnheardValues.h"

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

    // The plain value a save writes for a parameter: its own value, which may be newer than the
    // parameter state's tree after a silent program change, settled. JUCE's parameters take and
    // give normalised values, and a plain value converted there and back may move by a unit in its
    // last place, once or twice; setting a settled value gives it back unchanged, so a saved state
    // loads and saves again to the same bytes.
    static float savedValueOf (const juce::RangedAudioParameter& parameter);
    void setStateInformation (const void* data, int sizeInBytes) override;

    // What setStateInformation does with the tree it has read (readHostState): repairs the values
    // and applies them, the program and the interface scale. Both readers give at most one child
    // for each parameter, the one that decides.
    void restoreState (juce::ValueTree state);

    // Programs the plug-in chooses itself: from the editor's menu, arrows and Init key, and the
    // checked tree of a preset file (readPresetState), so that the file is parsed once. Each is
    // applied as a host's choice would be, then the host is told that the program changed, so
    // that its Program parameter never holds, saves or sends back an older one. Message thread.
    void chooseProgram (int index);
    void loadPresetState (juce::ValueTree checkedState);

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
    void renderBlock (juce::AudioBuffer<float>& buffer, bool bypassedCall) noexcept;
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
    UnheardValues unheardValues { *this };

public:
    std::atomic<int32_t> currentProgram { initProgram };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NivolaProcessor)
};

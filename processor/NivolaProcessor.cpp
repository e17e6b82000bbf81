#include "NivolaProcessor.h"

#include "FactoryPresets.h"
#include "NivolaEditor.h"
#include "StateNames.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr float discreteThreshold = 0.5f;

// Every parameter has been there since the first version.
constexpr int parameterVersionHint = 1;

template <std::size_t numChoices>
std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const ChoiceSpec<numChoices>& spec)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { spec.id, parameterVersionHint }, spec.name,
                                                         juce::StringArray (spec.choices.data(), (int) numChoices),
                                                         spec.defaultIndex);
}
} // namespace

//==============================================================================
NivolaProcessor::NivolaProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateNames::stateType, createLayout())
{
    for (size_t i = 0; i < parameterSpecs.size(); ++i)
        floatParams[i] = apvts.getRawParameterValue (parameterSpecs[i].id);

    routingParam = apvts.getRawParameterValue (routingSpec.id);
    listenParam = apvts.getRawParameterValue (listenSpec.id);
    bypassParam = apvts.getRawParameterValue (bypassSpec.id);
}

NivolaProcessor::~NivolaProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout NivolaProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterSpecs)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { spec.id, parameterVersionHint },
            spec.name,
            juce::NormalisableRange<float> (spec.min, spec.max, 0.0f, spec.skew, false),
            spec.defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel (spec.label)
                .withStringFromValueFunction (valueToText)));
    }

    layout.add (makeChoiceParameter (routingSpec));
    layout.add (makeChoiceParameter (listenSpec));
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { bypassSpec.id, parameterVersionHint }, bypassSpec.name, bypassSpec.defaultValue));

    return layout;
}

//==============================================================================
const juce::String NivolaProcessor::getName() const
{
    return "Nivola";
}

void NivolaProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    monoScratch.resize ((size_t) std::max (1, maximumExpectedSamplesPerBlock), 0.0f);
    engine.prepare (sampleRate, buildSettings());
    setLatencySamples (0);
}

void NivolaProcessor::releaseResources()
{
    // Buffers stay allocated so that processing can resume after the next prepareToPlay
    // without touching the heap on the way.
}

void NivolaProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processInternal (buffer, false);
}

void NivolaProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processInternal (buffer, true);
}

double NivolaProcessor::getTailLengthSeconds() const
{
    return 9.0;
}

bool NivolaProcessor::acceptsMidi() const
{
    return false;
}

bool NivolaProcessor::producesMidi() const
{
    return false;
}

void NivolaProcessor::reset()
{
    engine.reset();
}

juce::AudioProcessorParameter* NivolaProcessor::getBypassParameter() const
{
    return apvts.getParameter (bypassSpec.id);
}

//==============================================================================
juce::AudioProcessorEditor* NivolaProcessor::createEditor()
{
    return new NivolaEditor (*this);
}

bool NivolaProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
int NivolaProcessor::getNumPrograms()
{
    return numPrograms;
}

int NivolaProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void NivolaProcessor::setCurrentProgram (int index)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        applyProgram (index, Notify::listeners);
        return;
    }

    // A host that selects a program from a thread of its own must hear the program's values
    // before the call returns, so that whatever it writes next wins, and without this call waiting
    // on the plug-in's message thread, which may be waiting on the host. Listeners told here would
    // have JUCE's wrapper keep each value and send it to the host after the next audio block, after
    // a restore or an edit the host may have made meanwhile; so the values are written silently and
    // the host is told of them directly, on its own thread, inside its own call. Everything else
    // that follows the parameters hears them once the host has moved on (UnheardValues).
    applyProgram (index, Notify::hostOnly);
}

void NivolaProcessor::chooseProgram (int index)
{
    setCurrentProgram (index);
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void NivolaProcessor::loadPresetState (juce::ValueTree checkedState)
{
    restoreState (std::move (checkedState));
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void NivolaProcessor::applyProgram (int index, Notify notify)
{
    if (index == initProgram)
    {
        currentProgram.exchange (initProgram);

        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                writeParameter (*ranged, ranged->getDefaultValue(), notify);
    }
    else
    {
        const auto presets = makeFactoryPresets();

        if (index < 0 || index >= (int) presets.size())
            return;

        // The index is published first so that anything reacting to the parameter notifications
        // below already sees the new program.
        currentProgram.exchange (index);
        const Settings settings = presets[(size_t) index].settings;

        for (const auto& spec : parameterSpecs)
            setParam (spec.id, settingsField (settings, spec), notify);

        setParam (routingSpec.id, settings.routing ? 1.0f : 0.0f, notify);
        setParam (listenSpec.id, (float) settings.listen, notify);
        setParam (bypassSpec.id, 0.0f, notify);
    }

    if (notify == Notify::hostOnly)
    {
        hostEdits.announceValues (*this);
        unheardValues.programWrittenSilently();
    }
}

const juce::String NivolaProcessor::getProgramName (int index)
{
    if (index == initProgram)
        return "Init";

    if (index < 0 || index >= numFactoryPresets)
        return {};

    return makeFactoryPresets()[(size_t) index].name;
}

void NivolaProcessor::changeProgramName (int, const juce::String&)
{
}

void NivolaProcessor::setParam (const char* parameterId, float plainValue, Notify notify)
{
    if (auto* parameter = apvts.getParameter (parameterId))
        writeParameter (*parameter, parameter->convertTo0to1 (plainValue), notify);
}

void NivolaProcessor::writeParameter (juce::RangedAudioParameter& parameter, float normalisedValue, Notify notify)
{
    if (notify == Notify::listeners)
    {
        parameter.setValueNotifyingHost (normalisedValue);
        return;
    }

    // The parameter state's copy is what the audio thread reads; it is set to what the parameter
    // state would have taken from a notification.
    parameter.setValue (normalisedValue);
    apvts.getRawParameterValue (parameter.paramID)->store (parameter.convertFrom0to1 (parameter.getValue()));
}

//==============================================================================
bool NivolaProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (in != mono && in != stereo)
        return false;

    if (out == stereo)
        return true;

    return out == mono && in == mono;
}

//==============================================================================
void NivolaProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    hostEdits.setHandler (handler);
}

//==============================================================================
Settings NivolaProcessor::buildSettings() const noexcept
{
    Settings settings;

    for (size_t i = 0; i < parameterSpecs.size(); ++i)
        settingsField (settings, parameterSpecs[i]) = floatParams[i]->load();

    settings.routing = routingParam->load() > discreteThreshold;

    // Converting a float outside the int range is undefined, so such a value (NaN included) is
    // mapped to an invalid mode that sanitiseSettings replaces.
    const float listen = listenParam->load();
    settings.listen = (listen > -2147483648.0f && listen < 2147483648.0f) ? (int32_t) listen : -1;

    settings.bypass = bypassParam->load() > discreteThreshold;

    return sanitiseSettings (settings);
}

void NivolaProcessor::processInternal (juce::AudioBuffer<float>& buffer, bool bypassedCall) noexcept
{
    unheardValues.blockStarted();
    renderBlock (buffer, bypassedCall);
    unheardValues.blockFinished();
}

void NivolaProcessor::renderBlock (juce::AudioBuffer<float>& buffer, bool bypassedCall) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    Settings settings = buildSettings();

    if (bypassedCall)
        settings.bypass = true;

    // Handed over even for blocks that are not processed, so that the engine's ramps always aim
    // at the host's latest values.
    engine.setParameters (settings);

    const int numSamples = buffer.getNumSamples();
    const int numIns = getTotalNumInputChannels();
    const int numOuts = getTotalNumOutputChannels();

    if (numSamples <= 0 || numOuts < 1 || monoScratch.empty())
        return;

    float* left = buffer.getWritePointer (0);

    if (numOuts == 2)
    {
        float* right = buffer.getWritePointer (1);
        engine.process (left, numIns == 2 ? right : nullptr, left, right, numSamples);
        return;
    }

    // A mono output still gets the full stereo scene, folded down; the scratch buffer holds the
    // engine's right channel, so blocks longer than announced are worked through in pieces.
    const int scratchSize = (int) monoScratch.size();
    float* scratch = monoScratch.data();

    for (int position = 0; position < numSamples;)
    {
        const int chunk = std::min (scratchSize, numSamples - position);
        float* channel = left + position;

        engine.process (channel, nullptr, channel, scratch, chunk);

        for (int i = 0; i < chunk; ++i)
            channel[i] = (channel[i] + scratch[i]) * 0.5f;

        position += chunk;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NivolaProcessor();
}

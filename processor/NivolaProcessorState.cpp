#include "NivolaProcessor.h"

#include "InterfaceSizes.h"
#include "StateNames.h"
#include "StateReader.h"
#include "XmlBlockWriter.h"

#include <cmath>
#include <limits>
#include <set>

namespace
{
// IEEE round-to-nearest narrowing, spelled out because converting a double beyond the float
// range is undefined behaviour in C++ rather than the infinity the repair rules rely on.
float narrowToFloat (double value) noexcept
{
    constexpr double largest = (double) std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest float: from here on, rounding overflows.
    constexpr double overflow = largest + 0x1.0p103;

    if (std::isnan (value))
        return std::numeric_limits<float>::quiet_NaN();

    if (value >= overflow)
        return std::numeric_limits<float>::infinity();

    if (value <= -overflow)
        return -std::numeric_limits<float>::infinity();

    if (value > largest)
        return std::numeric_limits<float>::max();

    if (value < -largest)
        return std::numeric_limits<float>::lowest();

    return (float) value;
}

void writeState (juce::ValueTree& state, int program, int scale, juce::MemoryBlock& destData)
{
    state.setProperty (stateNames::schemaVersion, stateNames::currentSchemaVersion, nullptr);
    state.setProperty (stateNames::factoryProgram, program, nullptr);
    state.setProperty (stateNames::uiScale, scale, nullptr);
    XmlBlockWriter::write (state, destData);
}

// Writes the parameters' own values into the children that name them.
void takeParameterValues (NivolaProcessor& processor, juce::ValueTree& state)
{
    for (auto child : state)
        if (const auto* parameter = processor.apvts.getParameter (child.getProperty (stateNames::id).toString()))
            child.setProperty (stateNames::value, (double) NivolaProcessor::savedValueOf (*parameter), nullptr);
}

// A child holding the current value for each parameter not in presentIds, appended in the order
// the parameter state itself uses (ascending ID).
void appendParameterChildren (NivolaProcessor& processor, juce::ValueTree& state, const std::set<juce::String>& presentIds)
{
    juce::StringArray missingIds;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (presentIds.count (withId->paramID) == 0)
                missingIds.add (withId->paramID);

    missingIds.sort (false);

    for (const auto& id : missingIds)
    {
        juce::ValueTree child { stateNames::parameterType };
        child.setProperty (stateNames::id, id, nullptr);
        child.setProperty (stateNames::value, (double) NivolaProcessor::savedValueOf (*processor.apvts.getParameter (id)), nullptr);
        state.appendChild (child, nullptr);
    }
}
} // namespace

//==============================================================================
float NivolaProcessor::savedValueOf (const juce::RangedAudioParameter& parameter)
{
    constexpr int mostConversions = 4;
    float value = parameter.convertFrom0to1 (parameter.getValue());

    for (int i = 0; i < mostConversions; ++i)
    {
        const float converted = parameter.convertFrom0to1 (parameter.convertTo0to1 (value));

        if (converted == value)
            break;

        value = converted;
    }

    return value;
}

void NivolaProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const int program = currentProgram.load();
    const int scale = uiScale.load();
    auto state = apvts.copyState();
    takeParameterValues (*this, state);

    writeState (state, program, scale, destData);

    // Restored data may carry content of its own (extra root attributes, children that name no
    // parameter), written back as it came. Written, it may grow past what any reader accepts:
    // values are written in full, and characters such as '>' or 'é' as references. Rather than
    // save bytes that could never be restored, such content is then left out.
    if (destData.getSize() > maximumStateSize)
    {
        juce::ValueTree ownState { stateNames::stateType };
        appendParameterChildren (*this, ownState, {});
        writeState (ownState, program, scale, destData);
    }
}

void NivolaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto state = readHostState (data, (size_t) sizeInBytes, parameterIdsOf (*this));

    if (state.isValid())
        restoreState (std::move (state));
}

void NivolaProcessor::restoreState (juce::ValueTree state)
{
    // Values are repaired, never refused: whatever a child holds, the parameter ends up with a
    // legal value, so a damaged project still opens.
    std::set<juce::String> restoredIds;

    for (auto child : state)
    {
        const auto id = child.getProperty (stateNames::id).toString();
        auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr)
            continue;

        restoredIds.insert (id);

        const float stored = narrowToFloat ((double) child.getProperty (stateNames::value));

        const float repaired = std::isfinite (stored)
                                 ? parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (stored)))
                                 : parameter->convertFrom0to1 (parameter->getDefaultValue());

        child.setProperty (stateNames::value, (double) repaired, nullptr);
    }

    // The parameter state would give a parameter without a child its default; data that does not
    // mention a parameter is meant to leave it alone.
    appendParameterChildren (*this, state, restoredIds);

    currentProgram.exchange (juce::jlimit (0, initProgram, (int) state.getProperty (stateNames::factoryProgram, 0)));

    const int scale = state.getProperty (stateNames::uiScale, 100);
    uiScale.store (nivola::layout::isInterfaceSize (scale) ? scale : 100);

    apvts.replaceState (state);

    if (unheardValues.stateRestored())
        hostEdits.announceValues (*this);
}

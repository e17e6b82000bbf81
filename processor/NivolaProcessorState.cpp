#include "NivolaProcessor.h"

#include "FaceLayout.h"
#include "XmlSafetyCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace
{
const juce::Identifier stateType { "NIVOLA_STATE" };
const juce::Identifier schemaVersionProperty { "schemaVersion" };
const juce::Identifier factoryProgramProperty { "factoryProgram" };
const juce::Identifier uiScaleProperty { "uiScale" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// Root tag of an earlier state format with the same content; such data is read as current data.
constexpr const char* legacyStateType = "QUILBRANE_STATE";

constexpr int currentSchemaVersion = 1;

// First four bytes of JUCE's binary XML block ("VC2!" read as a little-endian integer).
constexpr juce::uint32 xmlBlockMagic = 0x21324356;

// Applies the same bounds as AudioProcessor::getXmlFromBinary, so the text screened is the text
// that would be parsed. Blocks that getXmlFromBinary refuses anyway pass.
bool isSafeToRead (const void* data, int sizeInBytes) noexcept
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return true;

    return isSafeXml (static_cast<const char*> (data) + 8, (size_t) std::min (sizeInBytes - 8, length));
}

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

// ValueTree has no counterpart of XML text: the conversion drops it anyway, but asserts in Debug
// builds, so it is removed first. Recursion is bounded by the nesting check done before parsing.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}
} // namespace

//==============================================================================
void NivolaProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (schemaVersionProperty, currentSchemaVersion, nullptr);
    state.setProperty (factoryProgramProperty, (int) currentProgram.load(), nullptr);
    state.setProperty (uiScaleProperty, (int) uiScale.load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void NivolaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! isSafeToRead (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // Compared without regard to case, as JUCE's own tag matching does.
    const auto& tag = xml->getTagName();

    if (! tag.equalsIgnoreCase (stateType.toString()) && ! tag.equalsIgnoreCase (legacyStateType))
        return;

    xml->setTagName (stateType.toString());
    removeTextElements (*xml);
    auto state = juce::ValueTree::fromXml (*xml);

    if ((int) state.getProperty (schemaVersionProperty, currentSchemaVersion) != currentSchemaVersion)
        return;

    // Values are repaired, never refused: whatever a child holds, the parameter ends up with a
    // legal value, so a damaged project still opens.
    std::set<juce::String> restoredIds;

    for (auto child : state)
    {
        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr)
            continue;

        restoredIds.insert (id);

        const float stored = narrowToFloat ((double) child.getProperty (valueProperty));

        const float repaired = std::isfinite (stored)
                                 ? parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (stored)))
                                 : parameter->convertFrom0to1 (parameter->getDefaultValue());

        child.setProperty (valueProperty, (double) repaired, nullptr);
    }

    // The parameter state would give a parameter without a child its default; data that does not
    // mention a parameter is meant to leave it alone, so it gets a child holding its current value,
    // appended in the order the parameter state itself uses (ascending ID).
    juce::StringArray missingIds;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (restoredIds.count (withId->paramID) == 0)
                missingIds.add (withId->paramID);

    missingIds.sort (false);

    for (const auto& id : missingIds)
    {
        juce::ValueTree child { "PARAM" };
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, (double) apvts.getRawParameterValue (id)->load(), nullptr);
        state.appendChild (child, nullptr);
    }

    currentProgram.exchange (juce::jlimit (0, initProgram, (int) state.getProperty (factoryProgramProperty, 0)));

    const int scale = state.getProperty (uiScaleProperty, 100);
    uiScale.store (nivola::layout::isInterfaceSize (scale) ? scale : 100);

    apvts.replaceState (state);
}

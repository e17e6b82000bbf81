/*
 * Finds a parameter's row by a linear search of parameterSpecs, and writes host values with two
 * decimals.
 */
#include "ParameterSpecs.h"

const ParameterSpec* findParameterSpec (const juce::String& id) noexcept
{
    for (const auto& spec : parameterSpecs)
        if (id == spec.id)
            return &spec;

    return nullptr;
}

juce::String valueToText (float value, int /*maximumStringLength*/)
{
    // The length limit is ignored, so the text is never shortened.
    return juce::String (value, 2);
}

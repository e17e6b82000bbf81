#pragma once

#include <juce_core/juce_core.h>

namespace nivola::ui
{
// Text under a knob for a plain (unnormalised) value of the continuous parameter parameterId,
// with its unit.
juce::String formatValue (const juce::String& parameterId, double plainValue);

// Reads a typed value, with or without a unit in any letter case. On success writes the plain
// value (not limited to the parameter's range) and returns true; on failure leaves result alone.
bool parseValue (const juce::String& parameterId, juce::String text, double& result);

// Parameters shown and typed as percentages: every one without a physical unit or the L/R form.
bool isPercentParameter (const juce::String& parameterId);
} // namespace nivola::ui

#pragma once

#include "ParameterSpecs.h"

#include <juce_core/juce_core.h>

namespace nivola::ui
{
// Text under a knob for a plain (unnormalised) value of a continuous parameter, written in the
// format and with the unit that the parameter's row gives. A parameter named by its ID is looked
// up in parameterSpecs.
juce::String formatValue (const ParameterSpec& parameter, double plainValue);
juce::String formatValue (const juce::String& parameterId, double plainValue);

// Reads a typed value, with or without a unit in any letter case. On success writes the plain
// value (not limited to the parameter's range) and returns true; on failure leaves result alone.
bool parseValue (const ParameterSpec& parameter, juce::String text, double& result);
bool parseValue (const juce::String& parameterId, juce::String text, double& result);

// Parameters shown and typed as percentages: those whose row says so, and any id outside the
// parameter table.
bool isPercentParameter (const juce::String& parameterId);
} // namespace nivola::ui

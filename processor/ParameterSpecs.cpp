#include "ParameterSpecs.h"

juce::String valueToText (float value, int /*maximumStringLength*/)
{
    return juce::String (value, 2);
}

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The names and the version that saved state is written with, by the processor for hosts and for
// preset files alike, and that the state readers accept.
namespace stateNames
{
// The root element and its attributes.
inline const juce::Identifier stateType { "NIVOLA_STATE" };
inline const juce::Identifier schemaVersion { "schemaVersion" };
inline const juce::Identifier factoryProgram { "factoryProgram" };
inline const juce::Identifier uiScale { "uiScale" };

// One child of the root per parameter. These are the names the parameter state gives its
// children, and it finds a child by them: they mirror the valueType, idPropertyID and
// valuePropertyID members of juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.h
// in JUCE 7.0.5.
inline const juce::Identifier parameterType { "PARAM" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier value { "value" };

// Every name above: the only ones the product writes itself.
inline const std::array<const juce::Identifier*, 7> ownNames { &stateType, &schemaVersion, &factoryProgram, &uiScale,
                                                              &parameterType, &id, &value };

inline constexpr int currentSchemaVersion = 1;

// Root tag of an earlier state format with the same content, still read from hosts' projects.
inline constexpr const char* legacyStateType = "QUILBRANE_STATE";
} // namespace stateNames

#pragma once

#include "StateReader.h"

#include <juce_core/juce_core.h>

namespace nivola::ui
{
// Largest preset file that is read at all: the largest state the processor reads.
inline constexpr juce::int64 maximumPresetFileSize = (juce::int64) maximumStateSize;

// "DROVASK AUDIO/NIVOLA/Presets" inside the user's documents folder. Only the preset overlay
// creates it; saving and loading expect it to be there.
juce::File getPresetFolder();

// The name a user typed, as the overlay reads it: white space and one pair of quotes around it
// removed (a file manager's copied path comes quoted).
juce::String cleanPresetName (const juce::String& typed);
} // namespace nivola::ui

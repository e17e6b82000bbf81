#pragma once

#include <juce_core/juce_core.h>

namespace nivola::ui
{
// Largest preset file that is read at all: far above any real state, small enough to read and
// parse twice on the message thread without a noticeable pause.
inline constexpr juce::int64 maximumPresetFileSize = 1048576;

// "DROVASK AUDIO/NIVOLA/Presets" inside the user's documents folder. Only the preset overlay
// creates it; saving and loading expect it to be there.
juce::File getPresetFolder();

// The name a user typed, as the overlay reads it: white space and one pair of quotes around it
// removed (a file manager's copied path comes quoted).
juce::String cleanPresetName (const juce::String& typed);

// Whether the bytes of a preset file hold a state that may replace the current one: JUCE's
// binary XML block around a "NIVOLA_STATE" root (any letter case) of schema version 1 that names
// each of parameterIds exactly once, each time with a finite value. Stricter than restoring a
// host's state, which repairs what it can: a user's preset either loads whole or not at all.
bool isValidPresetData (const void* data, size_t numBytes, const juce::StringArray& parameterIds);
} // namespace nivola::ui

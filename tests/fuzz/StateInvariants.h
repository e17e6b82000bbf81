#pragma once

#include "NivolaProcessor.h"

#include <string>

// What must hold after any call of setStateInformation, whatever the data: each check returns an
// empty string when it holds and says what is wrong otherwise.

// Every parameter finite and inside its range (discrete ones on a whole step), the program index
// one of the 51 programs, the interface scale one of the four sizes, the engine's settings finite.
std::string findStateViolation (NivolaProcessor& processor);

// A block processed now comes out finite. The processor must have been prepared for
// buffer.getNumSamples() samples.
std::string findProcessingViolation (NivolaProcessor& processor, juce::AudioBuffer<float>& buffer);

// The saved state holds the values the parameters have: for each parameter, the last child that
// names it (the one a restore would take) carries its current value.
std::string findSavedStateViolation (NivolaProcessor& processor);

// The saved bytes are those JUCE's own XML writer gives for the state's tree, with the elements
// it keeps as text read back in.
std::string findSavedBytesViolation (NivolaProcessor& processor);

// The current state, saved, is within the size ceiling and accepted again by the host state reader
// and the preset file reader, whatever the state was restored from; restored into target, it comes
// back with the same values, program and scale.
std::string findRoundTripViolation (NivolaProcessor& processor, NivolaProcessor& target);

// The same, restored into a fresh instance.
std::string findRoundTripViolation (NivolaProcessor& processor);

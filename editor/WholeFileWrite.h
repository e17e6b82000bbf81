#pragma once

#include <juce_core/juce_core.h>

namespace nivola::ui
{
// Puts bytes in target's place, or leaves target exactly as it was and returns false. The bytes
// go to a temporary file beside the target; only when every write and the flush have succeeded
// and reading the file back gives the same bytes does it take the target's place, in one rename.
// The temporary file never outlives a failure. A folder in the target's place is never replaced,
// and a missing parent folder is not created.
bool replaceFileWhole (const juce::File& target, const juce::MemoryBlock& bytes);
} // namespace nivola::ui

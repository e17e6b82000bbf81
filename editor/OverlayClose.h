#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nivola::ui
{
// Escape with none of Shift, Ctrl or Alt held: the key that closes an overlay.
bool isOverlayCloseKey (const juce::KeyPress&);

// Hands the keyboard back to the host, ends the overlay's modal state and hides it. The overlay
// is not deleted: its owner keeps it until the next overlay takes its place.
void closeOverlay (juce::Component& overlay);

// An overlay's answer to a key that reached it: closes it on its close key and says whether the
// key was used.
bool closeOverlayOnKey (juce::Component& overlay, const juce::KeyPress&);
} // namespace nivola::ui

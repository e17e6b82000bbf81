/*
 * Closes an overlay on a bare Escape key: keyboard focus goes back to the host, then the modal
 * state ends and the overlay is hidden, still owned by whoever created it.
 */
#include "OverlayClose.h"

#include "FocusHandback.h"

namespace nivola::ui
{
bool isOverlayCloseKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Modifiers other than these three are not checked.
    return key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

void closeOverlay (juce::Component& overlay)
{
    drovask::context::releaseKeyboardFocusToHost (overlay);
    overlay.exitModalState (0);
    overlay.setVisible (false);
}

bool closeOverlayOnKey (juce::Component& overlay, const juce::KeyPress& key)
{
    if (! isOverlayCloseKey (key))
        return false;

    closeOverlay (overlay);
    return true;
}
} // namespace nivola::ui

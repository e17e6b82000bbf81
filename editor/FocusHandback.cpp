#include "FocusHandback.h"

namespace drovask::context
{
void releaseKeyboardFocusToHost (juce::Component& component)
{
    juce::Component::SafePointer<juce::Component> safeComponent (&component);

    component.giveAwayKeyboardFocus();

    juce::MessageManager::callAsync ([safeComponent]
    {
        if (safeComponent == nullptr || safeComponent->hasKeyboardFocus (true))
            return;

        if (safeComponent->getPeer() == nullptr)
            return;

        // Only Windows needs the native window focus moved from the plug-in's child window to
        // the host's top-level window. On X11 the plug-in window is embedded by the host, which
        // owns the native focus hand-over between the two windows; forcing the focus onto another
        // client's top-level window would bypass the host and the window manager, so the
        // hand-back ends here with JUCE's focus released.
    });
}
} // namespace drovask::context

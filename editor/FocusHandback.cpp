#include "FocusHandback.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace drovask::context
{
#if JUCE_WINDOWS
namespace
{
// A plug-in editor sits in a child window of the host's window, and Windows delivers key presses
// to the window holding the native focus: that focus moves up to the host's top-level window.
// A top-level editor window (the standalone program) and a focus already elsewhere stay as they are.
void moveNativeFocusToTopLevel (void* nativeHandle)
{
    const auto window = static_cast<HWND> (nativeHandle);

    if (! IsWindow (window))
        return;

    if ((GetWindowLongPtrW (window, GWL_STYLE) & WS_CHILD) == 0)
        return;

    const auto focused = GetFocus();

    if (focused != window && ! IsChild (window, focused))
        return;

    const auto root = GetAncestor (window, GA_ROOT);

    if (root == nullptr || root == window)
        return;

    SetFocus (root);
}
} // namespace
#endif

void releaseKeyboardFocusToHost (juce::Component& component)
{
    juce::Component::SafePointer<juce::Component> safeComponent (&component);

    component.giveAwayKeyboardFocus();

    juce::MessageManager::callAsync ([safeComponent]
    {
        if (safeComponent == nullptr || safeComponent->hasKeyboardFocus (true))
            return;

        auto* peer = safeComponent->getPeer();

        if (peer == nullptr)
            return;

        // On X11 the host embeds the plug-in window and owns the native focus hand-over between
        // the two windows; forcing the focus onto another client's top-level window would bypass
        // the host and the window manager, so there the hand-back ends with JUCE's focus released.
       #if JUCE_WINDOWS
        moveNativeFocusToTopLevel (peer->getNativeHandle());
       #endif
    });
}
} // namespace drovask::context

#include "WindowSystem.h"

#if ! defined (_WIN32)
 #include <X11/Xlib.h>
#endif

namespace editortest
{
#if ! defined (_WIN32)
namespace
{
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace
#endif

// A plug-in's windows live in a host that handles the window system's errors; JUCE leaves that
// to the host. The tests that put an editor on a bare virtual display do what a host does, or
// Xlib ends the process over a window-manager property that such a display lacks. Windows
// reports such errors to the caller, so there is nothing to set up.
void ignoreWindowSystemErrors()
{
#if ! defined (_WIN32)
    XSetErrorHandler (ignoreError);
#endif
}
} // namespace editortest

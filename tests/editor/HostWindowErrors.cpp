#include <X11/Xlib.h>

namespace editortest
{
namespace
{
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

// A plug-in's windows live in a host that handles the window system's errors; JUCE leaves that
// to the host. The tests that put an editor on a bare virtual display do what a host does, or
// Xlib ends the process over a window-manager property that such a display lacks.
void ignoreWindowSystemErrors()
{
    XSetErrorHandler (ignoreError);
}
} // namespace editortest

#include "WindowSystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <X11/Xlib.h>
 #include <X11/extensions/XTest.h>
#endif

namespace editortest
{
#if ! JUCE_WINDOWS
namespace
{
// The hand on the mouse: a client of the window system of its own, so the program under test
// receives the pointer's moves and the button like any other input. Moves and clicks go through
// this one connection, and each waits until the server has carried it out, so a click always
// lands where the last move left the pointer.
class PointerConnection
{
public:
    ~PointerConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    static PointerConnection& get()
    {
        static PointerConnection connection;
        return connection;
    }

    void moveTo (juce::Point<int> screenPosition)
    {
        if (display != nullptr)
        {
            XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
            XSync (display, False);
        }
    }

    void setButtonDown (bool down)
    {
        if (display != nullptr)
        {
            XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
            XSync (display, False);
        }
    }

private:
    PointerConnection() = default;

    Display* display = XOpenDisplay (nullptr);
};
} // namespace
#endif

void movePointerTo (juce::Point<int> screenPosition)
{
#if JUCE_WINDOWS
    juce::Desktop::setMousePosition (screenPosition);
#else
    PointerConnection::get().moveTo (screenPosition);
#endif
}

void setPointerButtonDown (bool down)
{
#if JUCE_WINDOWS
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput (1, &input, sizeof (input));
#else
    PointerConnection::get().setButtonDown (down);
#endif
}
} // namespace editortest

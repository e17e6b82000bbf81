#pragma once

#include <juce_graphics/juce_graphics.h>

// What a test that puts windows on the screen needs from the window system itself, shared by the
// editor's own tests and the host that opens the plug-in's editor.
namespace editortest
{
void ignoreWindowSystemErrors();

// The pointer as a hand moves it and the primary button as a hand presses or releases it, through
// the window system; each returns once the system has carried it out.
void movePointerTo (juce::Point<int> screenPosition);
void setPointerButtonDown (bool down);
} // namespace editortest

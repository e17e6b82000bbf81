#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace drovask::context
{
// Gives the keyboard back to the window that hosts the editor once a text field or a panel that
// may hold the focus closes: releases JUCE's keyboard focus at once and, on a later turn of the
// message loop, checks that the component is still there, has not taken the focus back and still
// sits in a native window. Pass the closing text editor or panel itself.
void releaseKeyboardFocusToHost (juce::Component& component);
} // namespace drovask::context

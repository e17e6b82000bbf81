/*
 * Sets the popup menu and text editor colours once in the constructor, nine-slices buttons and
 * menu backgrounds from the asset images, and takes every font from makeFont on the same Assets. A
 * menu item whose text holds a newline is drawn as a title plus detail lines. JUCE sizes it
 * through getIdealPopupMenuItemSizeWithOptions, which starts from getIdealPopupMenuItemSize and
 * may narrow a sub-menu to fit beside its row.
 */
#pragma once

#include "Assets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nivola::ui
{
// The editor's look: the key, knob and window faces are bitmaps, so this draws only what moves
// over them (knob pointers, focus rings, menu items, text) and frames menus and buttons with the
// shared art. Whoever owns it also holds the shared Assets for longer than it lives.
class Skin : public juce::LookAndFeel_V4
{
public:
    // sharedAssets is kept but not owned, and every drawing and font method dereferences it, so it
    // must point at live Assets.
    explicit Skin (Assets* sharedAssets);
    ~Skin() override;

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==============================================================================
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    //==============================================================================
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    // Text up to the first newline is the title, at size 18; the rest is the detail, at size 16,
    // fitted into as many 19-unit lines as the item's height allows.
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    // An item with a detail line asks for 580 by 74, any other item for 340 by 38, and a separator
    // for a height of 12.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    // With 400 units of room beside the row, a detail item becomes 400 wide and 93 high; however
    // little room there is, the width never drops below 160.
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;
    // Also shrinks the parent's bounds when the room is measured, and is taken twice off that room
    // for the menu's frame.
    int getPopupMenuBorderSize() override;

    //==============================================================================
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

private:
    Assets* assets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Skin)
};
} // namespace nivola::ui

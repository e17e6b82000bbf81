#include "Skin.h"

#include "FaceLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivola::ui
{
namespace
{
// A rectangle shrunk on each side, never with a negative size.
template <typename T>
juce::Rectangle<T> insetClamped (juce::Rectangle<T> r, T dx, T dy)
{
    return { r.getX() + dx, r.getY() + dy,
             std::max (T(), r.getWidth() - 2 * dx), std::max (T(), r.getHeight() - 2 * dy) };
}

// Detail lines under a menu item's title are this far apart.
constexpr int detailLineHeight = 19;

// The widest sub-menu JUCE places beside the row it opens from rather than over it, worked out
// as JUCE does: in the parent component's units, inside the part of it that is on the screen
// and outside its border, keeping 32 units free on the far side. Unbounded for a menu that is not
// a sub-menu (those open from a component, beside it) or that has no parent component. Mirrors
// MenuWindow::getParentArea and the biggestSpace of MenuWindow::calculateWindowPos in
// juce_gui_basics/menus/juce_PopupMenu.cpp of JUCE 7.0.5.
int widestSubMenuBesideItsRow (const juce::PopupMenu::Options& options, int border)
{
    auto* parent = options.getParentComponent();
    const auto row = options.getTargetScreenArea();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (row.getCentre());

    if (options.getTargetComponent() != nullptr || parent == nullptr || display == nullptr)
        return std::numeric_limits<int>::max();

    const auto onScreen = display->safeAreaInsets.subtractedFrom (display->totalArea);
    const auto area = parent->getLocalArea (nullptr, parent->getScreenBounds().reduced (border).getIntersection (onScreen));
    const auto rowArea = parent->getLocalArea (nullptr, row).getIntersection (area);
    return std::max (area.getRight() - rowArea.getRight(), rowArea.getX() - area.getX()) - 32;
}
} // namespace

Skin::Skin (Assets* sharedAssets)
    : assets (sharedAssets)
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff182128));
    setColour (juce::PopupMenu::textColourId, ACCENT);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff38444a));
    setColour (juce::PopupMenu::highlightedTextColourId, ACCENT);
    setColour (juce::TextEditor::backgroundColourId, DEEP);
    setColour (juce::TextEditor::textColourId, ACCENT);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff725537));
    setColour (juce::TextEditor::outlineColourId, ACCENT.withAlpha (0.6f));
    setColour (juce::TextEditor::focusedOutlineColourId, ACCENT);
}

Skin::~Skin() = default;

//==============================================================================
void Skin::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                          bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    g.setColour (juce::Colour (0xff0b1118));
    g.fillRoundedRectangle (juce::Rectangle<int> (x, y, width, height).toFloat(), 3.0f);

    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x + 3, thumbStartPosition, std::max (0, width - 6), thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y + 3, thumbSize, std::max (0, height - 6));
    g.setColour (MUTED.withAlpha (0.7f));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

//==============================================================================
void Skin::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool isDown)
{
    drawNineSlice (g, assets->images[isDown ? buttonDownImage : buttonUpImage], button.getLocalBounds(), 16);

    if (button.hasKeyboardFocus (true))
    {
        g.setColour (ACCENT.withAlpha (0.7f));
        g.drawRoundedRectangle (insetClamped (button.getLocalBounds().toFloat(), 7.0f, 7.0f), 4.0f, 1.0f);
    }
}

juce::Font Skin::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (*assets, 18.0f);
}

void Skin::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    g.setFont (makeFont (*assets, 19.0f));
    g.setColour (button.isEnabled() ? ACCENT : MUTED.withAlpha (0.55f));

    auto textArea = insetClamped (button.getLocalBounds(), 12, 6);

    if (isDown)
        textArea.translate (0, 1);

    g.drawText (button.getButtonText(), textArea, juce::Justification::centred, true);
}

//==============================================================================
void Skin::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xff101820));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
}

void Skin::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.hasKeyboardFocus (true) ? ACCENT : MUTED.withAlpha (0.45f));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, 1.0f);
}

//==============================================================================
void Skin::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    drawNineSlice (g, assets->images[panelFrameImage], { 0, 0, width, height }, 12);
}

void Skin::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                              const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (MUTED.withAlpha (0.25f));
        g.fillRect (area.getX() + 12, area.getY() + area.getHeight() / 2, std::max (0, area.getWidth() - 24), 1);
        return;
    }

    const auto r = insetClamped (area, 10, 3);

    if (isActive && isHighlighted)
    {
        g.setColour (ACCENT.withAlpha (0.12f));
        g.fillRoundedRectangle (r.toFloat(), 4.0f);
    }

    // An item may carry a detail line after its title; the title alone decides the first line.
    const bool hasDetail = text.containsChar ('\n');

    g.setColour (isActive ? ACCENT : MUTED);
    g.setFont (makeFont (*assets, 18.0f));
    g.drawText (hasDetail ? text.upToFirstOccurrenceOf ("\n", false, false) : text,
                juce::Rectangle<int> (r.getX() + 24, r.getY() + 2, r.getWidth() - 48, 26),
                juce::Justification::centredLeft, true);

    if (hasDetail)
    {
        // The detail fills the item under its title: two lines at full width, more in an item
        // made narrower and taller to fit beside its parent menu.
        const juce::Rectangle<int> detailArea (r.getX() + 24, r.getY() + 28, r.getWidth() - 42, std::max (0, r.getHeight() - 30));
        g.setColour (MUTED);
        g.setFont (makeFont (*assets, 16.0f));
        g.drawFittedText (text.fromFirstOccurrenceOf ("\n", false, false), detailArea,
                          juce::Justification::topLeft, std::max (1, detailArea.getHeight() / detailLineHeight));
    }

    if (isTicked)
    {
        g.setColour (ACCENT);
        g.fillEllipse ((float) r.getX() + 6.0f, (float) r.getY() + 11.0f, 6.0f, 6.0f);
    }

    if (hasSubMenu)
    {
        const auto cx = (float) (r.getX() + r.getWidth() - 8);
        const auto cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path chevron;
        chevron.startNewSubPath (cx - 3.0f, cy - 4.0f);
        chevron.lineTo (cx + 3.0f, cy);
        chevron.lineTo (cx - 3.0f, cy + 4.0f);

        g.setColour (ACCENT);
        g.strokePath (chevron, juce::PathStrokeType (1.4f));
    }
}

juce::Font Skin::getPopupMenuFont()
{
    return makeFont (*assets, 18.0f);
}

void Skin::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth, int& idealHeight)
{
    const bool twoLines = text.containsChar ('\n');
    idealWidth = twoLines ? 580 : 340;
    idealHeight = isSeparator ? 12 : (twoLines ? 74 : 38);
}

void Skin::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight, const juce::PopupMenu::Options& options)
{
    getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    // Where there is no room for a sub-menu at full width beside its row, JUCE lays it over the
    // row, under the pointer that has just opened it, and the click meant for the row chooses
    // whatever item lies there. A sub-menu made as narrow as the room instead opens beside its
    // row, where JUCE keeps it however the menu is used; its details take a third line.
    const int room = widestSubMenuBesideItsRow (options, getPopupMenuBorderSize()) - 2 * getPopupMenuBorderSize();

    if (idealWidth > room)
    {
        // Past the point where the names no longer show, JUCE's overlap is the lesser harm.
        idealWidth = std::max (room, 160);

        if (text.containsChar ('\n'))
            idealHeight += detailLineHeight;
    }
}

int Skin::getPopupMenuBorderSize()
{
    return 12;
}

//==============================================================================
void Skin::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                             float sliderPosProportional, float, float, juce::Slider& slider)
{
    // The knob faces are part of the background art; the depth knob's face is the large one.
    const bool isDepth = slider.getComponentID() == layout::depthKnob.id;
    const float radius = isDepth ? 66.0f : 24.0f;
    const float innerInset = isDepth ? 14.0f : 10.0f;

    const juce::Point<float> centre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);

    // 0 points to the lower left, 0.5 straight up, 1 to the lower right (y grows downwards).
    const float angle = (225.0f - sliderPosProportional * 270.0f) * 0.0174532924f;
    const juce::Point<float> direction (std::cos (angle), -std::sin (angle));

    const auto tip = centre + direction * (radius - 6.0f);
    const auto inner = centre + direction * (radius - innerInset);
    const juce::Point<float> shadowOffset (0.5f, 1.0f);

    g.setColour (juce::Colour (0xff151a1e));
    g.drawLine ({ inner + shadowOffset, tip + shadowOffset }, isDepth ? 4.2f : 3.2f);

    g.setColour (ACCENT.withAlpha (0.16f));
    g.drawLine ({ inner, tip }, isDepth ? 4.0f : 3.0f);

    g.setColour (ACCENT);
    g.drawLine ({ inner, tip }, isDepth ? 2.1f : 1.65f);

    if (slider.hasKeyboardFocus (true))
    {
        // Sits in the gap between the knob's dark rim and its tick marks.
        g.setColour (ACCENT.withAlpha (0.8f));
        g.drawEllipse (centre.x - radius - 7.0f, centre.y - radius - 7.0f, 2.0f * radius + 14.0f, 2.0f * radius + 14.0f, 1.0f);
    }
}
} // namespace nivola::ui

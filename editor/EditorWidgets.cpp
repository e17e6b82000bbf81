#include "EditorWidgets.h"

#include "FocusHandback.h"
#include "OverlayClose.h"

#include <algorithm>

namespace nivola::ui
{
namespace
{
juce::Rectangle<int> grownByThree (juce::Rectangle<int> r)
{
    return { r.getX() - 3, r.getY() - 3, std::max (0, r.getWidth() + 6), std::max (0, r.getHeight() + 6) };
}

template <typename T>
juce::Rectangle<T> reducedClamped (juce::Rectangle<T> r, T amount)
{
    return { r.getX() + amount, r.getY() + amount,
             std::max (T(), r.getWidth() - 2 * amount), std::max (T(), r.getHeight() - 2 * amount) };
}
} // namespace

//==============================================================================
Key::Key (Assets* sharedAssets, const juce::String& componentId, const juce::String& caption,
          juce::Rectangle<int> faceInDesign)
    : juce::Button (caption),
      assets (sharedAssets),
      designRect (faceInDesign),
      text (caption)
{
    setComponentID (componentId);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setBounds (grownByThree (designRect));
}

Key::~Key() = default;

void Key::paintButton (juce::Graphics& g, bool, bool isDown)
{
    const bool toggledOn = getToggleState();
    const bool inBypassLook = usesBypassLook && static_cast<bool> (getProperties()[bypassedProperty]);

    const auto strip = (inBypassLook && toggledOn) ? keysBypassedImage
                     : isDown                 ? keysPressedImage
                     : toggledOn                   ? keysOnImage
                                              : keysOffImage;

    // The strips are the top band of the face at two pixels per unit, so the pixels under this
    // key's bounds within the content are exactly its face in the chosen state.
    const auto bounds = getBounds();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (assets->images[(size_t) strip],
                 0, 0, bounds.getWidth(), bounds.getHeight(),
                 2 * bounds.getX(), 2 * bounds.getY(), 2 * bounds.getWidth(), 2 * bounds.getHeight());

    const auto ox = (float) (designRect.getX() - bounds.getX());
    const auto oy = (float) (designRect.getY() - bounds.getY());
    const auto w = (float) designRect.getWidth();
    const auto h = (float) designRect.getHeight();

    g.setColour ((toggledOn || isDown || hasKeyboardFocus (true)) ? ACCENT : MUTED);

    if (arrow != 0)
    {
        const auto cx = ox + w / 2.0f;
        const auto cy = oy + h / 2.0f;
        const auto direction = (float) arrow;

        juce::Path triangle;
        triangle.addTriangle (cx + 6.0f * direction, cy,
                              cx - 6.0f * direction, cy - 7.5f,
                              cx - 6.0f * direction, cy + 7.5f);
        g.fillPath (triangle);
        return;
    }

    g.setFont (makeFont (*assets, fontHeight));
    g.drawText (text, juce::Rectangle<float> (ox, isDown ? oy + 1.0f : oy, w, h), juce::Justification::centred, true);
}

//==============================================================================
PresetButton::PresetButton (Assets* sharedAssets)
    : juce::Button ("Factory preset"),
      assets (sharedAssets)
{
    setTitle ("Factory preset");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

PresetButton::~PresetButton() = default;

void PresetButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (ACCENT);
    g.setFont (makeFont (*assets, 21.0f));
    g.drawFittedText (getButtonText(), reducedClamped (getLocalBounds(), 4), juce::Justification::centred, 1, 0.7f);

    if (hasKeyboardFocus (true))
        g.drawRoundedRectangle (reducedClamped (getLocalBounds().toFloat(), 3.0f), 5.0f, 1.0f);
}

//==============================================================================
KnobSlider::KnobSlider() = default;

KnobSlider::~KnobSlider() = default;

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    lastDragPosition = e.position;
    heldBack = {};
    juce::Slider::mouseDown (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Each step is scaled on its own, so pressing or releasing Shift in the middle of a drag
    // changes the speed from there on without making the value jump.
    const auto step = e.position - lastDragPosition;
    lastDragPosition = e.position;

    if (e.mods.isShiftDown())
        heldBack += step * (1.0f - fineDragFactor);

    juce::Slider::mouseDrag (e.withNewPosition (e.position - heldBack));
}

//==============================================================================
NameField::NameField() = default;

NameField::~NameField() = default;

bool NameField::keyPressed (const juce::KeyPress& key)
{
    // A text editor uses Escape itself, and the overlay would never see it.
    if (isOverlayCloseKey (key))
        return false;

    return juce::TextEditor::keyPressed (key);
}

void NameField::paintOverChildren (juce::Graphics& g)
{
    // JUCE hides the hint while the field has the keyboard focus, which it has from the moment
    // the overlay opens; drawn here, the hint shows until the first character is typed.
    if (getTotalNumChars() == 0)
    {
        g.setColour (MUTED.withAlpha (0.5f));
        g.setFont (getFont());
        g.drawText (getTextToShowWhenEmpty(), getLocalBounds().withTrimmedLeft (getLeftIndent()).withTrimmedTop (getTopIndent()),
                    getJustificationType(), true);
    }

    getLookAndFeel().drawTextEditorOutline (g, getWidth(), getHeight(), *this);
}

//==============================================================================
ValueLabel::ValueLabel() = default;

ValueLabel::~ValueLabel() = default;

juce::TextEditor* ValueLabel::createEditorComponent()
{
    // Typing starts where the value was shown, so the text does not jump when the editor opens:
    // the text is placed in the label's area as the label places it, without the text editor's
    // own border and top indent. JUCE's text editor keeps two units free at the right end of
    // its lines; as many on the left keep a centred line's middle where the label's is.
    auto* textEditor = juce::Label::createEditorComponent();
    textEditor->setJustification (getJustificationType());
    textEditor->setBorder (getBorderSize());
    textEditor->setIndents (2, 0);
    return textEditor;
}

void ValueLabel::editorAboutToBeHidden (juce::TextEditor* textEditor)
{
    // The label deletes its text editor right after this call, before the posted half of the
    // hand-back runs; the label stays, still holding the closing editor as its child here.
    if (textEditor != nullptr)
        drovask::context::releaseKeyboardFocusToHost (*this);

    juce::Label::editorAboutToBeHidden (textEditor);
}
} // namespace nivola::ui

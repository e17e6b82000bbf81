/*
 * Paints the face and keeps the editor in step with the processor. paint draws the pre-rendered
 * face image, the room drawing, the distance readout, the current size marker and the version
 * text, and paintOverChildren veils everything but the bypass key while bypass is on. The timer
 * polls the processor's settings and program, sets each key's toggle state and bypass flag from
 * them, updates the preset button's text, and repaints only the parts whose inputs changed. It
 * remembers lastBypass, lastFactoryProgram and the last depth, pan, room and spread to tell what
 * changed. mouseEnter copies a hovered component's tooltip into the status line.
 */
#include "NivolaEditorContent.h"

#include "FaceLayout.h"

#include "NivolaProcessor.h"
#include "RoomDisplay.h"

using namespace nivola::ui;
namespace layout = nivola::layout;

namespace
{
const juce::Colour versionColour { 0xff393326 };
} // namespace

//==============================================================================
void NivolaEditor::Content::mouseEnter (const juce::MouseEvent& e)
{
    // The line keeps the last text it was given: moving onto bare background leaves it alone.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (e.eventComponent))
    {
        const auto tip = client->getTooltip();

        if (tip.isNotEmpty())
            statusLabel.setText (tip, juce::dontSendNotification);
    }
}

void NivolaEditor::Content::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    // The face art has two pixels per design unit, so it is stretched over the whole content with
    // high-quality resampling.
    g.drawImage (assets->images[faceImage], getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto s = processor.buildSettings();
    drawRoom (g, s, makeFont (*assets, 19.0f));

    g.setColour (ACCENT);
    g.setFont (makeFont (*assets, 22.0f));
    g.drawText (distanceText (s), layout::distanceArea, juce::Justification::centredRight, true);

    // The marker goes with the dimming: while bypassed the size keys are not what matters.
    if (! s.bypass)
    {
        for (int i = 0; i < (int) layout::interfaceSizes.size(); ++i)
            if (scalePercent == layout::interfaceSizes[(size_t) i])
                g.fillRoundedRectangle (layout::sizeMarker (i), 1.2f);
    }

    g.setColour (versionColour);
    g.setFont (makeFont (*assets, 16.0f));
    g.drawText ("VER. 1.1.2", layout::versionArea, juce::Justification::centred, true);
}

void NivolaEditor::Content::paintOverChildren (juce::Graphics& g)
{
    // An open overlay or menu brings its own veil; a second one would only darken it further.
    if (! processor.buildSettings().bypass || juce::Component::getCurrentlyModalComponent (0) != nullptr)
        return;

    juce::Graphics::ScopedSaveState saved (g);

    juce::Path outsideBypassKey;
    // With even-odd filling, the rounded key inside the full rectangle becomes a hole, so the clip
    // covers everything except the bypass key, which stays undimmed.
    outsideBypassKey.setUsingNonZeroWinding (false);
    outsideBypassKey.addRectangle (getLocalBounds());
    outsideBypassKey.addRoundedRectangle (layout::bypassKey.toFloat(), 7.0f);
    g.reduceClipRegion (outsideBypassKey);

    g.fillAll (juce::Colours::black.withAlpha (0.35f));
}

//==============================================================================
void NivolaEditor::Content::timerCallback()
{
    const auto s = processor.buildSettings();

    // Bypass changes the whole face (size marker and veil), so the full content is repainted, not
    // one area.
    if (s.bypass != lastBypass)
    {
        lastBypass = s.bypass;
        repaint();
    }

    for (auto& key : keys)
    {
        // Every key receives the flag; a key uses it only if it has the bypass look.
        key->getProperties().set (Key::bypassedProperty, s.bypass);

        const auto id = key->getComponentID();
        bool toggle = false;

        // Key ids carry their group and index. A routing key ending in 1 is lit while routing is
        // on, a listen key ending in 2 while listen is 2, and a size key's trailing number is its
        // percentage, compared directly with scalePercent.
        if (id.startsWith (routingSpec.id))
            toggle = id.getTrailingIntValue() == (s.routing ? 1 : 0);
        else if (id.startsWith (listenSpec.id))
            toggle = id.getTrailingIntValue() == s.listen;
        else if (id == bypassSpec.id)
            toggle = s.bypass;
        else if (id.startsWith ("size"))
            toggle = id.getTrailingIntValue() == scalePercent;

        key->setToggleState (toggle, juce::dontSendNotification);
    }

    const int program = processor.currentProgram.load();

    // Whoever changed the program, a user preset's name no longer describes what is loaded.
    if (program != lastFactoryProgram)
    {
        lastFactoryProgram = program;
        userPresetName.clear();
        repaint (layout::presetWindow);
    }

    // Only the text after the first " - " is shown, so a program named "Vocal - Small Booth" reads
    // "Small Booth".
    auto name = processor.getProgramName (program);

    if (name.contains (" - "))
        name = name.fromFirstOccurrenceOf (" - ", false, false);

    // A user preset's name, once set, takes precedence until the program number next changes.
    presetButton.setButtonText (userPresetName.isNotEmpty() ? userPresetName : name);

    // Comparisons with != so that a NaN always counts as a change.
    if (s.depth != lastDepth || s.pan != lastPan || s.room != lastRoom || s.spread != lastSpread)
    {
        lastDepth = s.depth;
        lastPan = s.pan;
        lastRoom = s.room;
        lastSpread = s.spread;
        // Only the room drawing depends on these four values, so only its area is repainted.
        repaint (roomDrawingArea);
    }
}

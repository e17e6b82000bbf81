/*
 * Builds and paints the information panel, and lets NivolaEditor::Content open it. The constructor
 * pins the overlay to the whole design space and hands CLOSE to closeOverlay. paint dims
 * everything beneath, draws the framed panel from the shared art, then the title and the wrapped
 * body. Key presses go to closeOverlayOnKey. showInfo swaps the new overlay into the content's
 * single overlay slot and makes it modal.
 */
#include "InfoOverlay.h"

#include "FaceLayout.h"
#include "NivolaEditorContent.h"
#include "OverlayClose.h"

namespace nivola::ui
{
InfoOverlay::InfoOverlay (Assets& sharedAssets, juce::String titleText, juce::String bodyText)
    : assets (sharedAssets),
      title (std::move (titleText)),
      body (std::move (bodyText))
{
    // Covering the whole design space lets the dimming fill shade every widget beneath, and it
    // lets the overlay take clicks that miss the panel.
    setBounds (0, 0, layout::designWidth, layout::designHeight);
    setComponentID ("infoOverlay");

    closeButton.setBounds (752, 740, 144, 56);
    closeButton.setComponentID ("infoClose");
    addAndMakeVisible (closeButton);
    closeButton.onClick = [this] { closeOverlay (*this); };
}

InfoOverlay::~InfoOverlay() = default;

//==============================================================================
void InfoOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    drawNineSlice (g, assets.images[panelFrameImage], { 272, 158, 656, 654 }, 12);

    g.setColour (ACCENT);
    g.setFont (makeFont (assets, 24.0f));
    g.drawText (title, juce::Rectangle<int> (312, 196, 576, 40), juce::Justification::centredLeft, true);

    g.setFont (makeFont (assets, 20.0f));
    // Up to 24 lines; a line may be squeezed to 95% of its width before text is cut.
    g.drawFittedText (body, juce::Rectangle<int> (312, 258, 576, 456), juce::Justification::topLeft, 24, 0.95f);
}

bool InfoOverlay::keyPressed (const juce::KeyPress& key)
{
    return closeOverlayOnKey (*this, key);
}
} // namespace nivola::ui

//==============================================================================
void NivolaEditor::Content::showInfo (juce::String title, juce::String body)
{
    // The previous overlay, shown or hidden, goes only once the new one is in its place.
    overlay = std::make_unique<nivola::ui::InfoOverlay> (*assets, std::move (title), std::move (body));
    addAndMakeVisible (*overlay);
    // deleteWhenDismissed is false, so the overlay unique_ptr keeps sole ownership after the modal
    // state ends.
    overlay->enterModalState (true, nullptr, false);
}

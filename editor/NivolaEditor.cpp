#include "NivolaEditor.h"

#include "FaceLayout.h"
#include "NivolaEditorContent.h"
#include "NivolaProcessor.h"

namespace layout = nivola::layout;

NivolaEditor::NivolaEditor (NivolaProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    content = std::make_unique<Content> (*this, p);

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setLookAndFeel (&content->skin);
    setOpaque (true);
    addAndMakeVisible (*content);
    setResizable (false, false);

    setUiScale (p.uiScale.load());
}

NivolaEditor::~NivolaEditor()
{
    // Nothing may refer to the content's look-and-feel once the content is gone.
    setLookAndFeel (nullptr);
    content.reset();
}

//==============================================================================
void NivolaEditor::paint (juce::Graphics&)
{
    // Nothing to draw: the content covers the whole editor. The editor is opaque all the same so
    // that nothing behind it is painted, and an opaque component has to bring its own paint.
}

void NivolaEditor::resized()
{
    // Only the transform changes: the content keeps its design-space bounds, so nothing is ever
    // laid out again. The four sizes share the design's 5:4 aspect ratio, so the width decides.
    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) layout::designWidth));
}

//==============================================================================
void NivolaEditor::setUiScale (int percent)
{
    if (! layout::isInterfaceSize (percent))
        percent = 100;

    content->scalePercent = percent;
    content->processor.uiScale.exchange (percent);
    setSize (percent * layout::designWidth / 100, percent * layout::designHeight / 100);
    content->repaint();
}

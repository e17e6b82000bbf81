#include "NivolaEditor.h"

#include "NivolaEditorContent.h"
#include "NivolaProcessor.h"

namespace
{
constexpr int designWidth = 1200;

bool isInterfaceSize (int percent)
{
    return percent == 75 || percent == 100 || percent == 125 || percent == 150;
}
} // namespace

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
        content->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));
}

//==============================================================================
void NivolaEditor::setUiScale (int percent)
{
    if (! isInterfaceSize (percent))
        percent = 100;

    content->scalePercent = percent;
    content->processor.uiScale.exchange (percent);
    setSize (percent * 12, percent * 960 / 100);
    content->repaint();
}

#pragma once

#include "NivolaEditor.h"
#include "NivolaEditorContent.h"
#include "NivolaProcessor.h"
#include "PresetFiles.h"
#include "WindowSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// JUCE's own step of its message loop on Linux. The public loops either need modal loops, which
// the plug-in is built without, or end for good once stopped, so the tests drive this step.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace editortest
{
// The empty folder, made by this program in the temporary folder, that stands in for the user's
// home: the Documents folder the editor sees lies inside it.
juce::File privateHomeFolder();

// True when the preset folder lies inside the private home, so a test may write and delete there.
inline bool presetFolderIsPrivate()
{
    const auto home = privateHomeFolder();
    return home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory))
        && home.getFileName().startsWith ("nivola-editor-tests-")
        && nivola::ui::getPresetFolder().isAChildOf (home);
}

// Delivers every posted message, including the ones posted while delivering.
inline void runPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// A mouse event over component, as JUCE hands it to listeners: no button held, one click.
inline juce::MouseEvent mouseEventOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, {}, now, 1, false };
}

// How far two colours are apart: the largest difference of one channel.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

// Pointer and caption colour: strong red, clearly less blue (the faces are grey or navy).
inline bool looksLikeAccent (juce::Colour c)
{
    return c.getRed() > 200 && c.getRed() - c.getBlue() > 70;
}

// Counts the pixels of area that satisfy test.
template <typename Test>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Test test)
{
    int count = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (data.getPixelColour (x, y)))
                ++count;

    return count;
}
} // namespace editortest

// An editor opened on its own processor the way a host does it, and closed the same way.
class EditorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<NivolaProcessor> processor = std::make_unique<NivolaProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    ~EditorTest() override
    {
        closeEditor();
    }

    // Shows the editor in a window of its own at the top left of the screen, as a host does.
    juce::ComponentPeer& putEditorOnScreen()
    {
        editortest::ignoreWindowSystemErrors();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        return *editor->getPeer();
    }

    NivolaEditor& openEditor()
    {
        editor.reset (processor->createEditorIfNeeded());
        auto* nivolaEditor = dynamic_cast<NivolaEditor*> (editor.get());
        EXPECT_NE (nivolaEditor, nullptr);
        return *nivolaEditor;
    }

    void closeEditor()
    {
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    juce::Component& content() const
    {
        return *editor->getChildComponent (0);
    }

    NivolaEditor::Content& contentObject() const
    {
        return dynamic_cast<NivolaEditor::Content&> (content());
    }

    template <typename ComponentType>
    ComponentType& child (const juce::String& componentId) const
    {
        auto* found = dynamic_cast<ComponentType*> (content().findChildWithID (componentId));

        if (found == nullptr)
            throw std::runtime_error (("no child " + componentId).toStdString());

        return *found;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        return *processor->apvts.getParameter (id);
    }

    float plainValue (const juce::String& id) const
    {
        return processor->apvts.getRawParameterValue (id)->load();
    }
};

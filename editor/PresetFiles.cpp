#include "PresetFiles.h"

#include "NivolaEditorContent.h"
#include "NivolaProcessor.h"
#include "PresetOverlay.h"
#include "StateReader.h"
#include "WholeFileWrite.h"

using namespace nivola::ui;

namespace nivola::ui
{
juce::File getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("DROVASK AUDIO/NIVOLA/Presets");
}

juce::String cleanPresetName (const juce::String& typed)
{
    return typed.trim().unquoted();
}
} // namespace nivola::ui

//==============================================================================
bool NivolaEditor::savePresetFile (const juce::File& file)
{
    juce::MemoryBlock state;
    content->processor.getStateInformation (state);

    // An existing preset is replaced whole or left as it was, and true means the new one is there.
    return replaceFileWhole (file, state);
}

bool NivolaEditor::loadPresetFile (const juce::File& file)
{
    const auto size = file.getSize();

    if (size <= 0 || size > maximumPresetFileSize)
        return false;

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return false;

    auto& nivolaProcessor = content->processor;

    // Stricter than restoring a host's state, which repairs what it can: a user's preset either
    // loads whole or not at all.
    auto state = readPresetState (data.getData(), data.getSize(), parameterIdsOf (nivolaProcessor));

    if (! state.isValid())
        return false;

    // The tree is the one setStateInformation would read from the same bytes.
    nivolaProcessor.loadPresetState (std::move (state));

    // The file carries a factory program index of its own; taking it as seen keeps the file's
    // name on the preset button past the next refresh.
    content->lastFactoryProgram = nivolaProcessor.currentProgram.load();
    content->userPresetName = file.getFileNameWithoutExtension();
    content->repaint();
    return true;
}

//==============================================================================
void NivolaEditor::Content::fileDialog (bool save)
{
    juce::Component::SafePointer<Content> safeThis (this);

    auto commitPresetFile = [safeThis, save] (const juce::File& file)
    {
        if (safeThis == nullptr)
            return false;

        if (save)
        {
            // The overlay resolves names inside the folder already; a save never goes anywhere else.
            if (file.getParentDirectory() != getPresetFolder())
                return false;

            return safeThis->editor.savePresetFile (file);
        }

        return safeThis->editor.loadPresetFile (file);
    };

    overlay = std::make_unique<PresetOverlay> (*assets, save, std::move (commitPresetFile));
    addAndMakeVisible (*overlay);
    overlay->enterModalState (true, nullptr, false);
}

bool NivolaEditor::Content::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && files[0].endsWithIgnoreCase (".nivola");
}

void NivolaEditor::Content::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.size() != 1)
        return;

    if (! editor.loadPresetFile (juce::File (files[0])))
        showInfo ("NIVOLA / PRESET FILE", "This file is not a valid NIVOLA preset. No settings were changed.");
}

#include "PresetFiles.h"

#include "NivolaEditorContent.h"
#include "NivolaProcessor.h"
#include "PresetOverlay.h"
#include "WholeFileWrite.h"
#include "XmlSafetyCheck.h"

#include <algorithm>
#include <cmath>

using namespace nivola::ui;

namespace
{
constexpr int currentSchemaVersion = 1;

// First four bytes of JUCE's binary XML block, "VC2!" read as a little-endian integer.
constexpr juce::uint32 xmlBlockMagic = 0x21324356;

// getXmlFromBinary parses whatever text the block holds; text nested deep enough, or an entity
// that expands itself, would take the message thread down before any check here could refuse it.
// The text screened is exactly the text the parser would see.
bool holdsSafeXml (const void* data, size_t numBytes)
{
    if (numBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return true;

    return isSafeXml (static_cast<const char*> (data) + 8, std::min (numBytes - 8, (size_t) length));
}

// ValueTree has no counterpart of XML text and asserts on it; the checks never look at text.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

juce::StringArray parameterIdsOf (juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    return ids;
}
} // namespace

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

bool isValidPresetData (const void* data, size_t numBytes, const juce::StringArray& parameterIds)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) maximumPresetFileSize || ! holdsSafeXml (data, numBytes))
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) numBytes);

    if (xml == nullptr)
        return false;

    // An earlier format's root tag is not accepted here, though a host's saved state may carry it.
    if (! xml->getTagName().equalsIgnoreCase ("NIVOLA_STATE"))
        return false;

    if (xml->getIntAttribute ("schemaVersion", currentSchemaVersion) != currentSchemaVersion)
        return false;

    removeTextElements (*xml);
    const auto tree = juce::ValueTree::fromXml (*xml);

    for (const auto& id : parameterIds)
    {
        int count = 0;

        for (const auto& child : tree)
        {
            if (child.getProperty ("id").toString() != id)
                continue;

            if (! child.hasProperty ("value") || ! std::isfinite ((double) child.getProperty ("value")))
                return false;

            ++count;
        }

        if (count != 1)
            return false;
    }

    return true;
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

    if (! isValidPresetData (data.getData(), data.getSize(), parameterIdsOf (nivolaProcessor)))
        return false;

    nivolaProcessor.setStateInformation (data.getData(), (int) data.getSize());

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

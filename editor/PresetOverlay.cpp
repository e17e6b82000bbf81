#include "PresetOverlay.h"

#include "FaceLayout.h"
#include "FocusHandback.h"
#include "PresetFiles.h"

#include <algorithm>

namespace nivola::ui
{
namespace
{
const juce::Colour listBackground { 0xff0b1119 };
const juce::Colour fieldBackground { 0xff101820 };

juce::String commitText (bool saveMode)
{
    return saveMode ? "SAVE PRESET" : "LOAD PRESET";
}
} // namespace

PresetOverlay::PresetOverlay (Assets& sharedAssets, bool isSaveMode, std::function<bool (const juce::File&)> commitFunction)
    : assets (sharedAssets),
      saveMode (isSaveMode),
      presetsDir (getPresetFolder()),
      commitButton (commitText (isSaveMode)),
      onCommit (std::move (commitFunction))
{
    setComponentID ("presetOverlay");
    setBounds (0, 0, layout::designWidth, layout::designHeight);

    // Whether it worked shows in the list: a folder that cannot be made simply lists nothing.
    presetsDir.createDirectory();

    presetsDir.findChildFiles (files, juce::File::findFiles, false, "*.nivola");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareIgnoreCase (b.getFileName()) < 0; });

    presetList.setComponentID ("userPresetList");
    presetList.setBounds (320, 278, 560, 256);
    presetList.setRowHeight (36);
    presetList.setColour (juce::ListBox::backgroundColourId, listBackground);
    presetList.setOutlineThickness (0);
    presetList.updateContent();
    addAndMakeVisible (presetList);

    emptyLabel.setBounds (340, 340, 520, 30);
    emptyLabel.setFont (makeFont (assets, 18.0f));
    emptyLabel.setColour (juce::Label::textColourId, MUTED);
    emptyLabel.setJustificationType (juce::Justification::centred);
    emptyLabel.setText ("No user presets saved yet", juce::dontSendNotification);
    // Clicks go through to the list underneath.
    emptyLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (emptyLabel);
    emptyLabel.setVisible (files.isEmpty());

    nameEditor.setComponentID ("userPresetName");
    nameEditor.setName (saveMode ? "Preset name" : "Preset name or full file path");
    nameEditor.setBounds (320, 576, 560, 40);
    nameEditor.setFont (makeFont (assets, 20.0f));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    nameEditor.setColour (juce::TextEditor::textColourId, ACCENT);
    nameEditor.setTextToShowWhenEmpty (saveMode ? "My Placement" : "Select a preset or paste a .nivola file path", MUTED);
    addAndMakeVisible (nameEditor);
    nameEditor.onTextChange = [this] { onNameChanged(); };

    messageLabel.setBounds (320, 630, 560, 68);
    messageLabel.setFont (makeFont (assets, 17.0f));
    messageLabel.setColour (juce::Label::textColourId, MUTED);
    messageLabel.setJustificationType (juce::Justification::topLeft);
    messageLabel.setText ("User presets: Documents / DROVASK AUDIO / NIVOLA / Presets\n"
                          "You can also drag a .nivola file onto the plugin to load it.",
                          juce::dontSendNotification);
    addAndMakeVisible (messageLabel);

    commitButton.setComponentID ("presetCommit");
    commitButton.setBounds (640, 716, 248, 56);
    closeButton.setComponentID ("presetClose");
    closeButton.setBounds (312, 716, 152, 56);
    addAndMakeVisible (commitButton);
    addAndMakeVisible (closeButton);

    closeButton.onClick = [this] { close(); };
    commitButton.onClick = [this] { commit(); };
    nameEditor.onReturnKey = [this] { commit(); };
}

PresetOverlay::~PresetOverlay() = default;

//==============================================================================
void PresetOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    drawNineSlice (g, assets.images[panelFrameImage], { 280, 182, 640, 620 }, 12);

    g.setColour (ACCENT);
    g.setFont (makeFont (assets, 24.0f));
    g.drawText (saveMode ? "NIVOLA / SAVE PRESET" : "NIVOLA / LOAD PRESET",
                juce::Rectangle<int> (320, 214, 560, 36), juce::Justification::centredLeft, true);

    g.setColour (MUTED);
    g.setFont (makeFont (assets, 18.0f));
    g.drawText (saveMode ? "PRESET NAME" : "PRESET NAME OR FILE PATH",
                juce::Rectangle<int> (320, 548, 560, 24), juce::Justification::centredLeft, true);
}

bool PresetOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        close();
        return true;
    }

    return false;
}

//==============================================================================
int PresetOverlay::getNumRows()
{
    return files.size();
}

void PresetOverlay::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, files.size()))
        return;

    if (selected)
    {
        g.setColour (ACCENT.withAlpha (0.12f));
        g.fillRoundedRectangle (juce::Rectangle<int> (4, 2, width - 8, height - 4).toFloat(), 4.0f);
    }

    g.setColour (selected ? ACCENT : MUTED);
    g.setFont (makeFont (assets, 19.0f));
    g.drawText (files.getReference (row).getFileNameWithoutExtension(),
                juce::Rectangle<int> (16, 0, width - 32, height), juce::Justification::centredLeft, true);
}

void PresetOverlay::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    // The first click of the double-click has already put the row's name into the field.
    if (! saveMode)
        commit();
}

void PresetOverlay::selectedRowsChanged (int lastRowSelected)
{
    if (juce::isPositiveAndBelow (lastRowSelected, files.size()))
        nameEditor.setText (files.getReference (lastRowSelected).getFileNameWithoutExtension(), true);
}

//==============================================================================
juce::File PresetOverlay::resolveTarget() const
{
    const auto name = cleanPresetName (nameEditor.getText());

    if (name.isEmpty())
        return {};

    // Loading reads a file the user chose, wherever it lies.
    if (! saveMode && juce::File::isAbsolutePath (name))
        return juce::File (name);

    const auto target = presetsDir.getChildFile (juce::File::createLegalFileName (name)).withFileExtension ("nivola");

    // A legal file name may still be "..", "." or "~", or nothing at all once the illegal
    // characters are gone; each of those resolves outside the folder, and saving must never
    // write there.
    if (target.getParentDirectory() != presetsDir)
        return {};

    return target;
}

void PresetOverlay::commit()
{
    if (cleanPresetName (nameEditor.getText()).isEmpty())
    {
        messageLabel.setText ("Enter a preset name first.", juce::dontSendNotification);
        return;
    }

    const auto target = resolveTarget();

    if (saveMode && target.existsAsFile() && ! overwriteConfirmed)
    {
        overwriteConfirmed = true;
        messageLabel.setText ("This preset already exists. Click OVERWRITE to replace it, or choose another name.",
                              juce::dontSendNotification);
        commitButton.setButtonText ("OVERWRITE");
        return;
    }

    if (target != juce::File() && onCommit != nullptr && onCommit (target))
    {
        close();
        return;
    }

    messageLabel.setText (saveMode ? "The file could not be saved. Check that the preset folder is writable."
                                   : "This is not a valid NIVOLA preset file. Check the name or file path.",
                          juce::dontSendNotification);
}

void PresetOverlay::close()
{
    drovask::context::releaseKeyboardFocusToHost (*this);
    exitModalState (0);
    setVisible (false);
}

void PresetOverlay::onNameChanged()
{
    overwriteConfirmed = false;
    commitButton.setButtonText (commitText (saveMode));
}
} // namespace nivola::ui

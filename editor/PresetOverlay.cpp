#include "PresetOverlay.h"

#include "FaceLayout.h"
#include "OverlayClose.h"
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

// Linux and macOS allow 255 bytes in one file name, Windows 255 UTF-16 units; a name that fits
// in 255 bytes of UTF-8 fits everywhere.
constexpr size_t maximumFileNameBytes = 255;

// A pasted path to load. JUCE also reads "~name" as the home folder of a user called name, but
// here that is a preset's own name, which may begin with a tilde; "~/..." stays a home path.
bool isPathToLoad (const juce::String& name)
{
    if (! juce::File::isAbsolutePath (name))
        return false;

    return ! name.startsWithChar ('~') || name[1] == juce::File::getSeparatorChar();
}

// The preset file called name inside folder, or an empty File when the name cannot be a file
// name there. Characters that JUCE holds illegal in file names are dropped and whatever follows
// the last full stop gives way to the extension, as always. Leading full stops are dropped too:
// they would hide the file (and "." and ".." are no names at all), so ".hidden" saves as a
// visible "hidden.nivola", as "a/b" saves as "ab.nivola". The child is built from the folder's
// path and the bare name, because JUCE's own child lookup would read a leading "~" as a home
// folder.
juce::File presetFileNamed (const juce::File& folder, const juce::String& name)
{
    const auto legalName = juce::File::createLegalFileName (name).trimCharactersAtStart (".");

    if (legalName.isEmpty())
        return {};

    const auto fileName = legalName.upToLastOccurrenceOf (".", false, false) + ".nivola";

    if (fileName.getNumBytesAsUTF8() > maximumFileNameBytes)
        return {};

    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);

    // Saving must never write anywhere else.
    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

// Windows opens a device instead of a file for these names, in any letter case, whatever follows
// the first full stop and with spaces before it.
bool isWindowsDeviceName (const juce::String& fileName)
{
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (" ").toUpperCase();

    if (juce::StringArray { "CON", "PRN", "AUX", "NUL" }.contains (stem))
        return true;

    // The ports run from 1 to 9, and Windows counts the superscript digits one to three as well.
    static const juce::String portNumbers (juce::CharPointer_UTF8 ("123456789\xc2\xb9\xc2\xb2\xc2\xb3"));

    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && portNumbers.containsChar (stem[3]);
}

bool hasControlCharacter (const juce::String& name)
{
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return true;

    return false;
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
    // Saving is typing a name: the field is the first to take the keyboard when the overlay
    // opens, so typing goes there without a click.
    if (saveMode)
        nameEditor.setExplicitFocusOrder (1);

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
    return closeOverlayOnKey (*this, key);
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
    if (! saveMode && isPathToLoad (name))
        return juce::File (name);

    const auto file = presetFileNamed (presetsDir, name);

    // Presets are passed between machines, so a new one gets a name that every system keeps as a
    // file. A file of such a name that is already here still loads.
    if (saveMode && (hasControlCharacter (name) || isWindowsDeviceName (file.getFileName())))
        return {};

    return file;
}

void PresetOverlay::commit()
{
    if (cleanPresetName (nameEditor.getText()).isEmpty())
    {
        messageLabel.setText ("Enter a preset name first.", juce::dontSendNotification);
        return;
    }

    const auto target = resolveTarget();

    // Blaming the folder would send the user looking for a fault that is not there.
    if (saveMode && target == juce::File())
    {
        messageLabel.setText ("This name cannot be used as a file name. Choose another name.", juce::dontSendNotification);
        return;
    }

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
    closeOverlay (*this);
}

void PresetOverlay::onNameChanged()
{
    overwriteConfirmed = false;
    commitButton.setButtonText (commitText (saveMode));
}
} // namespace nivola::ui

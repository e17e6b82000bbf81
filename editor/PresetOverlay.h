#pragma once

#include "Assets.h"
#include "EditorWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nivola::ui
{
// The panel through which the user saves the current settings as a user preset or loads one. It
// lists the preset folder, takes a name (when loading, also a full file path), asks once before
// an existing preset is replaced and hands the resolved file to onCommit, which does the file
// work; it never reads or writes a preset itself. Its opener adds it over the whole content and
// makes it modal; closing only hides it.
struct PresetOverlay : public juce::Component,
                       public juce::ListBoxModel
{
    PresetOverlay (Assets& sharedAssets, bool isSaveMode, std::function<bool (const juce::File&)> commitFunction);
    ~PresetOverlay() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    //==============================================================================
    // The file that the name field currently names, or an empty File when it names none: an
    // empty name, (unless an absolute path is being loaded) a name that cannot be a file name
    // inside the preset folder, or, when saving, one that some system cannot keep as a file.
    juce::File resolveTarget() const;

    void commit();
    void close();
    void onNameChanged();

    //==============================================================================
    Assets& assets;
    bool saveMode;
    juce::File presetsDir;
    juce::Array<juce::File> files;
    juce::ListBox presetList { "User presets", this };
    NameField nameEditor;
    juce::Label messageLabel;
    juce::Label emptyLabel;
    juce::TextButton commitButton;
    juce::TextButton closeButton { "CLOSE" };
    std::function<bool (const juce::File&)> onCommit;
    bool overwriteConfirmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetOverlay)
};
} // namespace nivola::ui

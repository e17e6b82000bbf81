/*
 * Tests the preset overlay on its own, without an editor around it. Each test builds overlays
 * through makeOverlay, whose onCommit records every file it is handed in committed and returns
 * commitSucceeds, so a test can make a save or load fail on demand. Text reaches the overlay
 * through type, which lets the queued change notification run before commit is called. Tests then
 * read back what was committed and the overlay's message, button text, list and visibility. SetUp
 * stops each test unless the preset folder is private, because touch and deleteRecursively write
 * into it.
 */
#include "EditorTestSupport.h"
#include "PresetFiles.h"
#include "PresetOverlay.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using nivola::ui::PresetOverlay;

namespace
{
// The exact texts the overlay shows in messageLabel; any change to the overlay's wording must be
// matched here.
const juce::String saveFailed = "The file could not be saved. Check that the preset folder is writable.";
const juce::String loadFailed = "This is not a valid NIVOLA preset file. Check the name or file path.";
const juce::String askOverwrite = "This preset already exists. Click OVERWRITE to replace it, or choose another name.";
const juce::String noName = "Enter a preset name first.";
const juce::String unusableName = "This name cannot be used as a file name. Choose another name.";
} // namespace

// One overlay on its own, with an onCommit that records what it was asked to do.
class PresetOverlayTest : public ::testing::Test
{
protected:
    // Declared first, so JUCE is initialised before assets and the overlays are made, and shut
    // down only after every other member is destroyed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::shared_ptr<nivola::ui::Assets> assets = nivola::ui::getAssets();
    juce::File folder = nivola::ui::getPresetFolder();
    // Every file onCommit was called with, in call order; loops clear it per case so a size check
    // counts only that case.
    std::vector<juce::File> committed;
    // What onCommit reports back; false stands for a write or load that failed, and the overlay
    // must then stay open with its failure message.
    bool commitSucceeds = true;

    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before the body runs, so no file is written outside the
        // private folder.
        ASSERT_TRUE (editortest::presetFolderIsPrivate());
    }

    // save picks the mode: true gives the save dialog, false the load dialog.
    std::unique_ptr<PresetOverlay> makeOverlay (bool save)
    {
        auto overlay = std::make_unique<PresetOverlay> (*assets, save, [this] (const juce::File& f)
        {
            committed.push_back (f);
            return commitSucceeds;
        });

        // As its opener shows it.
        overlay->setVisible (true);
        // The overlay captures this through its callback, so it must not outlive the fixture;
        // every test keeps it local.
        return overlay;
    }

    // Types into the name field as a user does: the change arrives asynchronously.
    static void type (PresetOverlay& overlay, const juce::String& text)
    {
        // true sends the change notification, which JUCE delivers asynchronously; running pending
        // messages lets the overlay react (for example by dropping an overwrite confirmation)
        // before the test goes on.
        overlay.nameEditor.setText (text, true);
        editortest::runPendingMessages();
    }

    void touch (const juce::String& name) const
    {
        // An ASSERT failing inside a helper only leaves the helper, so the calling test keeps
        // running after a failed touch.
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));
    }
};

TEST_F (PresetOverlayTest, SaveNamesResolveToALegalFileInsideTheFolder)
{
    struct Case
    {
        const char* typed;
        const char* fileName; // nullptr: no file is named, nothing is committed
    };

    // What the table expects: white space and enclosing quotes trimmed, separators and reserved
    // characters dropped, anything from the last full stop dropped ("Vocal 1.5" gives "Vocal 1"),
    // and names left empty or made only of dots refused. For "\"/\"" the quotes go, the slash
    // goes, nothing is left, so it is refused.
    const Case cases[] = {
        { "My Hall", "My Hall.nivola" },
        { "   Padded   ", "Padded.nivola" },
        { "\"Quoted\"", "Quoted.nivola" },
        { "'Single'", "Single.nivola" },
        { "\"Half quoted", "Half quoted.nivola" },
        { "C:\\Temp\\x", "CTempx.nivola" },
        { "a/b", "ab.nivola" },
        { "/etc/passwd", "etcpasswd.nivola" },
        { "../../escape", "escape.nivola" },
        { "Vocal 1.5", "Vocal 1.nivola" },
        { "Hall.nivola", "Hall.nivola" },
        { "What? <Now>*|", "What Now.nivola" },
        { "..", nullptr },
        { ".", nullptr },
        { "~", "~.nivola" },
        { "~Lofi", "~Lofi.nivola" },
        { "///", nullptr },
        { "\"/\"", nullptr },
    };

    for (const auto& c : cases)
    {
        // Cleared per case so the size check below sees only this case's commit.
        committed.clear();
        auto overlay = makeOverlay (true);
        type (*overlay, c.typed);
        overlay->commit();

        if (c.fileName == nullptr)
        {
            EXPECT_TRUE (committed.empty()) << c.typed;
            // A refused name sets the message without calling onCommit.
            EXPECT_EQ (overlay->messageLabel.getText(), unusableName) << c.typed;
            continue;
        }

        ASSERT_EQ (committed.size(), 1u) << c.typed;
        EXPECT_EQ (committed[0].getParentDirectory(), folder) << c.typed;
        EXPECT_EQ (committed[0].getFileName(), c.fileName) << c.typed;
        // A successful commit hides the overlay.
        EXPECT_FALSE (overlay->isVisible()) << c.typed;
    }

    // resolveTarget is read without committing: of 300 characters only the first 128 are kept
    // before the extension.
    const auto longName = juce::String::repeatedString ("n", 300);
    auto overlay = makeOverlay (true);
    type (*overlay, longName);
    EXPECT_EQ (overlay->resolveTarget().getFileName(), juce::String::repeatedString ("n", 128) + ".nivola");
}

TEST_F (PresetOverlayTest, LoadTakesAnAbsolutePathAsItIsAndAnythingElseAsAName)
{
    // A file outside the preset folder and without the preset extension: an absolute path is taken
    // as typed, its extension included.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("shared preset.txt");

    struct Case
    {
        juce::String typed;
        juce::File expected;
    };

    // Quotes and surrounding white space are stripped before deciding whether the text is a path;
    // anything not absolute becomes a name in the folder, with separators dropped ("sub/Hall"
    // gives "subHall.nivola").
    std::vector<Case> cases = {
        { outside.getFullPathName(), outside },
        { "\"" + outside.getFullPathName() + "\"", outside },
        { "  '" + outside.getFullPathName() + "'  ", outside },
        { "Hall", folder.getChildFile ("Hall.nivola") },
        { "sub/Hall", folder.getChildFile ("subHall.nivola") },
        { "~Lofi", juce::File (folder.getFullPathName() + "/~Lofi.nivola") },
        // Refused for a new preset, but a file of that name brought from elsewhere still loads.
        { "CON", folder.getChildFile ("CON.nivola") },
        { "Tab\there", folder.getChildFile ("Tab\there.nivola") },
    };

    // What counts as absolute is the platform's rule.
   #if JUCE_WINDOWS
    cases.insert (cases.end(), {
        { "C:\\x\\y.nivola", juce::File ("C:\\x\\y.nivola") },
        { "C:/x/y.nivola", juce::File ("C:\\x\\y.nivola") },
        { "\\\\server\\share\\y.nivola", juce::File ("\\\\server\\share\\y.nivola") },
        { "/x/y.nivola", folder.getChildFile ("xy.nivola") },
        { "~/Mine.nivola", folder.getChildFile ("~Mine.nivola") },
    });
   #else
    // Off Windows, "~/" counts as absolute and resolves under the home folder, while a
    // drive-letter path is only a name.
    cases.insert (cases.end(), {
        { "~/Mine.nivola", juce::File ("~").getChildFile ("Mine.nivola") },
        { "C:\\x\\y.nivola", folder.getChildFile ("Cxy.nivola") },
    });
   #endif

    for (const auto& c : cases)
    {
        committed.clear();
        auto overlay = makeOverlay (false);
        type (*overlay, c.typed);
        overlay->commit();

        // Every case here commits exactly once, whether or not the file exists.
        ASSERT_EQ (committed.size(), 1u) << c.typed;
        EXPECT_EQ (committed[0], c.expected) << c.typed;
    }
}

TEST_F (PresetOverlayTest, EmptyNamesAreAskedFor)
{
    for (const bool save : { true, false })
    {
        // Empty, only spaces, empty quotes of either kind, and a lone quote: each is empty once
        // trimmed and unquoted.
        for (const char* typed : { "", "   ", "\"\"", "''", "\"" })
        {
            auto overlay = makeOverlay (save);
            type (*overlay, typed);
            overlay->commit();

            EXPECT_EQ (overlay->messageLabel.getText(), noName) << typed;
            EXPECT_TRUE (overlay->isVisible()) << typed;
        }
    }

    // Checked once after both modes: no case in either may reach onCommit.
    EXPECT_TRUE (committed.empty());
}

TEST_F (PresetOverlayTest, ReplacingAPresetIsAskedOnceAndAnyEditAsksAgain)
{
    // The preset folder has to exist before touch can write into it.
    ASSERT_TRUE (folder.createDirectory());
    touch ("Hall.nivola");
    auto overlay = makeOverlay (true);

    type (*overlay, "Hall");
    // The first commit on an existing name only asks: it sets overwriteConfirmed, which switches
    // the button to OVERWRITE and shows the question.
    overlay->commit();
    EXPECT_TRUE (committed.empty());
    EXPECT_TRUE (overlay->overwriteConfirmed);
    EXPECT_EQ (overlay->commitButton.getButtonText(), "OVERWRITE");
    EXPECT_EQ (overlay->messageLabel.getText(), askOverwrite);

    // An edit, even back to the same name, asks again; the question stays until replaced.
    type (*overlay, "Hall ");
    // Any text change clears the confirmation, even one that trims to the same name.
    EXPECT_FALSE (overlay->overwriteConfirmed);
    EXPECT_EQ (overlay->commitButton.getButtonText(), "SAVE PRESET");
    EXPECT_EQ (overlay->messageLabel.getText(), askOverwrite);
    // With the confirmation gone, this commit asks again and sets it anew, so the next one writes.
    overlay->commit();
    EXPECT_TRUE (committed.empty());

    // A failed write keeps the confirmation: the next commit tries again without asking.
    commitSucceeds = false;
    // Confirmed by the commit above, this one reaches onCommit; its failure leaves the
    // confirmation in place.
    overlay->commit();
    ASSERT_EQ (committed.size(), 1u);
    EXPECT_EQ (overlay->messageLabel.getText(), saveFailed);
    EXPECT_EQ (overlay->commitButton.getButtonText(), "OVERWRITE");
    EXPECT_TRUE (overlay->isVisible());

    commitSucceeds = true;
    overlay->commit();
    ASSERT_EQ (committed.size(), 2u);
    EXPECT_EQ (committed[1], folder.getChildFile ("Hall.nivola"));
    EXPECT_FALSE (overlay->isVisible());

    // A new name goes straight through; loading never asks.
    auto fresh = makeOverlay (true);
    type (*fresh, "Brand New");
    fresh->commit();
    EXPECT_EQ (committed.size(), 3u);

    auto loader = makeOverlay (false);
    type (*loader, "Hall");
    loader->commit();
    // Load mode commits an existing file at once, with no overwrite question.
    EXPECT_EQ (committed.size(), 4u);
    EXPECT_EQ (loader->commitButton.getButtonText(), "LOAD PRESET");

    // A folder with the preset's name is no file to replace: the write itself fails.
    ASSERT_TRUE (folder.getChildFile ("Odd.nivola").createDirectory());
    commitSucceeds = false;
    auto odd = makeOverlay (true);
    type (*odd, "Odd");
    odd->commit();
    // A folder named like the preset gets no question; onCommit is called and its false return
    // shows the save failure.
    EXPECT_EQ (committed.size(), 5u);
    EXPECT_EQ (odd->messageLabel.getText(), saveFailed);
}

TEST_F (PresetOverlayTest, AFailedLoadSaysSoAndStaysOpen)
{
    commitSucceeds = false;
    auto overlay = makeOverlay (false);
    type (*overlay, "Nothing");
    overlay->commit();

    EXPECT_EQ (overlay->messageLabel.getText(), loadFailed);
    EXPECT_TRUE (overlay->isVisible());
}

TEST_F (PresetOverlayTest, TheFolderIsMadeAndListedSortedByFileName)
{
    // Starts with no preset folder, so the overlay's construction must create it.
    ASSERT_TRUE (! folder.exists() || folder.deleteRecursively());

    {
        auto overlay = makeOverlay (true);
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (overlay->getNumRows(), 0);
        EXPECT_TRUE (overlay->emptyLabel.isVisible());
        EXPECT_EQ (overlay->emptyLabel.getText(), "No user presets saved yet");

        // Start at true so that a call leaving them unchanged would fail the check.
        bool clicks = true, childClicks = true;
        overlay->emptyLabel.getInterceptsMouseClicks (clicks, childClicks);
        // The empty label does not take clicks, so clicks reach the list beneath it.
        EXPECT_FALSE (clicks);
    }

    // A hidden file, a foreign extension and an upper-case extension mixed with ordinary presets.
    for (const char* name : { "b.nivola", "A.nivola", "A B.nivola", "A1.nivola", ".hidden.nivola", "notes.txt", "Caps.NIVOLA" })
        touch (name);

    // A folder carrying the extension and a preset nested one level down: neither is listed, since
    // the list holds only files directly in the folder.
    ASSERT_TRUE (folder.getChildFile ("folder.nivola").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("deeper").getChildFile ("inside.nivola").create().wasOk());

    auto overlay = makeOverlay (false);
    EXPECT_FALSE (overlay->emptyLabel.isVisible());

    juce::StringArray names;

    for (const auto& f : overlay->files)
        names.add (f.getFileNameWithoutExtension());

    // JUCE matches the extension in any letter case, as the drop test does.
    EXPECT_EQ (names.joinIntoString ("|"), ".hidden|A B|A|A1|b|Caps");
    // Six rows: notes.txt, the folder and the nested file are left out.
    EXPECT_EQ (overlay->presetList.getModel()->getNumRows(), 6);
}

TEST_F (PresetOverlayTest, RowsFillTheNameAndADoubleClickLoads)
{
    ASSERT_TRUE (folder.createDirectory());
    touch ("Alpha.nivola");
    touch ("Beta.nivola");

    auto saver = makeOverlay (true);
    // Selecting a row puts its name, without the extension, into the field once the queued
    // notification runs.
    saver->presetList.selectRow (1);
    editortest::runPendingMessages();
    EXPECT_EQ (saver->nameEditor.getText(), "Beta");

    // The row names an existing file, so saving asks first; a double-click only selects.
    saver->listBoxItemDoubleClicked (1, editortest::mouseEventOn (saver->presetList));
    EXPECT_TRUE (committed.empty());
    saver->commit();
    EXPECT_EQ (saver->commitButton.getButtonText(), "OVERWRITE");
    EXPECT_TRUE (committed.empty());

    auto loader = makeOverlay (false);
    loader->presetList.selectRow (0);
    // In load mode a double-click commits the row's file and closes the overlay.
    loader->listBoxItemDoubleClicked (0, editortest::mouseEventOn (loader->presetList));
    ASSERT_EQ (committed.size(), 1u);
    EXPECT_EQ (committed[0], folder.getChildFile ("Alpha.nivola"));
    EXPECT_FALSE (loader->isVisible());

    // Deselecting leaves the field alone.
    auto other = makeOverlay (false);
    type (*other, "typed");
    other->presetList.deselectAllRows();
    editortest::runPendingMessages();
    // Clearing the selection leaves typed text unchanged.
    EXPECT_EQ (other->nameEditor.getText(), "typed");
}

TEST_F (PresetOverlayTest, EscapeClosesWithoutModifiersOnly)
{
    auto overlay = makeOverlay (true);
    type (*overlay, "Unsaved");

    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        // Escape with any modifier is not consumed and does not close.
        EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0)));
        EXPECT_TRUE (overlay->isVisible());
    }

    // Return is not handled by keyPressed; plain Escape closes without committing.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay->isVisible());

    auto closing = makeOverlay (true);
    type (*closing, "Unsaved");
    // triggerClick delivers the click asynchronously, hence the message run before checking
    // visibility.
    closing->closeButton.triggerClick();
    editortest::runPendingMessages();
    EXPECT_FALSE (closing->isVisible());
    // Closing drops the typed name without a commit.
    EXPECT_TRUE (committed.empty());
}

TEST_F (PresetOverlayTest, LayoutAndTextsFollowTheMode)
{
    for (const bool save : { true, false })
    {
        auto overlay = makeOverlay (save);
        EXPECT_EQ (overlay->getComponentID(), "presetOverlay");
        // Layout is the same in both modes; only texts differ.
        EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, 1200, 960));
        EXPECT_EQ (overlay->presetList.getComponentID(), "userPresetList");
        EXPECT_EQ (overlay->presetList.getBounds(), juce::Rectangle<int> (320, 278, 560, 256));
        EXPECT_EQ (overlay->presetList.getRowHeight(), 36);
        EXPECT_EQ (overlay->nameEditor.getComponentID(), "userPresetName");
        EXPECT_EQ (overlay->nameEditor.getName(), save ? "Preset name" : "Preset name or full file path");
        EXPECT_EQ (overlay->nameEditor.getTextToShowWhenEmpty(),
                   save ? "My Placement" : "Select a preset or paste a .nivola file path");
        EXPECT_EQ (overlay->commitButton.getButtonText(), save ? "SAVE PRESET" : "LOAD PRESET");
        EXPECT_EQ (overlay->commitButton.getBounds(), juce::Rectangle<int> (640, 716, 248, 56));
        EXPECT_EQ (overlay->closeButton.getButtonText(), "CLOSE");
        EXPECT_TRUE (overlay->messageLabel.getText().startsWith ("User presets: Documents / DROVASK AUDIO / NIVOLA / Presets\n"));

        // Child order is paint order: the empty label lies above the list, and the buttons come
        // last.
        const juce::Component* order[] = { &overlay->presetList, &overlay->emptyLabel, &overlay->nameEditor,
                                           &overlay->messageLabel, &overlay->commitButton, &overlay->closeButton };

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (overlay->getChildComponent (i), order[i]) << i;
    }
}

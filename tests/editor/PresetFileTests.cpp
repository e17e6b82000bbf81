/*
 * Drives the editor's preset-file loading, saving, dropping and program announcements with files
 * in a private preset folder. Files are built from a second processor, source, set to program 30,
 * a depth of 0.8 and a scale of 125. A load shows by moving the editor's processor off the
 * distinctive state that startFromKnownState sets. Helpers turn XML into the binary state block,
 * build blocks around raw text and pad a state to an exact byte count. observe captures every
 * parameter, the program, the scale and the shown preset name, so a refused file can be checked to
 * change none of them.
 */
#include "EditorTestSupport.h"
#include "InfoOverlay.h"
#include "PresetFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
// Wraps the element in the block format that getXmlFromBinary reads back, the same format
// sourceXml parses from the processor's state.
juce::MemoryBlock toBytes (const juce::XmlElement& xml)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (xml, bytes);
    return bytes;
}

// A block in JUCE's binary XML format around any text, well-formed or not.
juce::MemoryBlock blockAround (const juce::String& text)
{
    // The layout is a fixed leading int, the UTF-8 byte count of the text, the text itself and a
    // terminating zero byte; the case "length field 0" overwrites bytes 4 to 7, which hold that
    // count.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Returns the first direct child whose id matches exactly, or nullptr; callers dereference the
// result, so the id must be present in the state.
juce::XmlElement* childWithId (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child;

    return nullptr;
}

// Grows the state by an ignored root attribute until the block is exactly totalBytes long.
juce::MemoryBlock paddedTo (juce::XmlElement xml, size_t totalBytes)
{
    // The empty attribute is set first so the measured size already includes the attribute's name
    // and quotes, and the second setting then adds one byte per 'x'. A 900-byte unpadded block
    // with totalBytes 1048576 gets 1047676 characters. totalBytes must not be below the unpadded
    // size. The element is taken by value, so the caller's XML is not changed.
    xml.setAttribute ("padding", juce::String());
    const auto unpadded = toBytes (xml).getSize();
    xml.setAttribute ("padding", juce::String::repeatedString ("x", (int) (totalBytes - unpadded)));
    return toBytes (xml);
}

// Everything a load may change, to see that a refused file changes nothing.
struct Observed
{
    // Plain values keyed by parameter ID; operator== compares them exactly, key set and value
    // alike.
    std::map<juce::String, float> values;
    int program = 0, scale = 0, lastProgram = 0;
    juce::String userPresetName;

    bool operator== (const Observed& o) const
    {
        return values == o.values && program == o.program && scale == o.scale && lastProgram == o.lastProgram
            && userPresetName == o.userPresetName;
    }
};
} // namespace

class PresetFileTest : public EditorTest
{
protected:
    juce::File folder = nivola::ui::getPresetFolder();

    // The state the files are made from: clearly unlike the one the editor starts each case with.
    NivolaProcessor source;

    void SetUp() override
    {
        // Never anywhere but inside the private home of this test program.
        ASSERT_TRUE (editortest::presetFolderIsPrivate());
        ASSERT_TRUE (folder.createDirectory());

        // Program 30, depth 0.8 and scale 125 are what the accepting and dropping tests expect
        // after a load.
        source.setCurrentProgram (30);
        source.apvts.getParameter ("depth")->setValueNotifyingHost (0.8f);
        source.uiScale = 125;

        openEditor();
    }

    std::unique_ptr<juce::XmlElement> sourceXml()
    {
        juce::MemoryBlock bytes;
        source.getStateInformation (bytes);
        // Parsed afresh on each call, so a case can edit the element it gets without affecting
        // later cases.
        return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    }

    juce::File write (const juce::MemoryBlock& bytes, const juce::String& name = "case.nivola")
    {
        const auto file = folder.getChildFile (name);

        // replaceWithData deletes the file when given nothing to write.
        if (bytes.isEmpty())
            EXPECT_TRUE (file.deleteFile() && file.create().wasOk());
        else
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        return file;
    }

    // A distinctive starting point for every case.
    void startFromKnownState()
    {
        // Program 12, room 0.9, scale 150 and the name "Earlier" all differ from the source state,
        // so a load that applies only part of a file shows in observe. Program 12 is also where
        // the next and previous arrows start, moving to 13 and 11.
        processor->setCurrentProgram (12);
        parameter ("room").setValueNotifyingHost (0.9f);
        processor->uiScale = 150;
        auto& c = contentObject();
        c.userPresetName = "Earlier";
        c.lastFactoryProgram = 12;
    }

    Observed observe()
    {
        Observed o;

        // Parameters without an ID are left out of the snapshot.
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                o.values[withId->paramID] = plainValue (withId->paramID);

        o.program = processor->currentProgram.load();
        o.scale = processor->uiScale.load();
        o.lastProgram = contentObject().lastFactoryProgram;
        o.userPresetName = contentObject().userPresetName;
        return o;
    }

    bool load (const juce::File& file)
    {
        // The dynamic_cast on a reference throws rather than yielding null if the editor is of
        // another type.
        return dynamic_cast<NivolaEditor&> (*editor).loadPresetFile (file);
    }
};

TEST_F (PresetFileTest, RefusedFilesChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock (std::unique_ptr<juce::XmlElement>)> bytes;
    };

    // Turns an edit into a case: the edit runs on the freshly parsed source state, which is then
    // serialised.
    const auto edited = [] (std::function<void (juce::XmlElement&)> edit)
    {
        return [edit] (std::unique_ptr<juce::XmlElement> xml)
        {
            edit (*xml);
            return toBytes (*xml);
        };
    };

    const auto withDepthValue = [edited] (const char* value)
    {
        // Only depth's value string changes and the rest of the state stays valid, so the refusal
        // rests on that one string.
        return edited ([value] (juce::XmlElement& xml) { childWithId (xml, "depth")->setAttribute ("value", value); });
    };

    const Case cases[] = {
        { "empty", [] (auto) { return juce::MemoryBlock(); } },
        { "one byte over 1 MiB", [] (auto xml) { return paddedTo (*xml, 1048577); } },
        { "wrong magic", [] (auto xml) { auto b = toBytes (*xml); static_cast<char*> (b.getData())[0] = 'W'; return b; } },
        { "length field 0", [] (auto xml) { auto b = toBytes (*xml); b.copyFrom ("\0\0\0\0", 4, 4); return b; } },
        { "XML cut short", [] (auto) { return blockAround ("<NIVOLA_STATE schemaVersion=\"1\"><PARAM id="); } },
        { "plain text, no block", [] (auto xml) { return juce::MemoryBlock (xml->toString().toRawUTF8(), xml->toString().getNumBytesAsUTF8()); } },
        { "legacy root", edited ([] (auto& xml) { xml.setTagName ("QUILBRANE_STATE"); }) },
        { "other root", edited ([] (auto& xml) { xml.setTagName ("NIVOLA_STATES"); }) },
        { "schema 2", edited ([] (auto& xml) { xml.setAttribute ("schemaVersion", 2); }) },
        { "schema 0", edited ([] (auto& xml) { xml.setAttribute ("schemaVersion", 0); }) },
        { "bypass missing", edited ([] (auto& xml) { xml.removeChildElement (childWithId (xml, "bypass"), true); }) },
        { "output missing", edited ([] (auto& xml) { xml.removeChildElement (childWithId (xml, "output"), true); }) },
        { "depth twice, same value", edited ([] (auto& xml) { xml.addChildElement (new juce::XmlElement (*childWithId (xml, "depth"))); }) },
        { "id in other case", edited ([] (auto& xml) { childWithId (xml, "room")->setAttribute ("id", "Room"); }) },
        { "value missing", edited ([] (auto& xml) { childWithId (xml, "mix")->removeAttribute ("value"); }) },
        { "value nan", withDepthValue ("nan") },
        { "value NaN", withDepthValue ("NaN") },
        { "value inf", withDepthValue ("inf") },
        { "value -INF", withDepthValue ("-INF") },
        { "value 1e999", withDepthValue ("1e999") },
        { "self-expanding entity",
          [] (auto) { return blockAround ("<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><NIVOLA_STATE>&a;</NIVOLA_STATE>"); } },
        { "nested 100000 deep",
          [] (auto) { return blockAround ("<NIVOLA_STATE>" + juce::String::repeatedString ("<a>", 100000) + "</NIVOLA_STATE>"); } },
    };

    // Each case restores the known state, snapshots it and overwrites the same case.nivola. It
    // then needs both a false return and an unchanged snapshot, so a loader that applied some
    // values before refusing fails here.
    for (const auto& c : cases)
    {
        startFromKnownState();
        const auto before = observe();
        const auto file = write (c.bytes (sourceXml()));

        EXPECT_FALSE (load (file)) << c.what;
        EXPECT_TRUE (observe() == before) << c.what;
    }
}

TEST_F (PresetFileTest, AcceptedFilesApplyTheFileAndShowItsName)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> edit;
        const char* id; // a value the case decides, or nullptr
        float expected;
    };

    const Case cases[] = {
        { "as saved", [] (auto&) {}, "depth", 0.8f },
        { "root tag in lower case", [] (auto& xml) { xml.setTagName ("nivola_state"); }, nullptr, 0 },
        { "no schemaVersion", [] (auto& xml) { xml.removeAttribute ("schemaVersion"); }, nullptr, 0 },
        { "child naming no parameter", [] (auto& xml) { xml.createNewChildElement ("PARAM")->setAttribute ("id", "colour"); }, nullptr, 0 },
        { "children in reverse order",
          [] (auto& xml)
          {
              // Copies are inserted at the front, so they come out reversed. They are copied again
              // because deleteAllChildElements frees the originals, and the OwnedArray frees its
              // own copies when the lambda returns.
              juce::OwnedArray<juce::XmlElement> reversed;

              for (auto* child : xml.getChildIterator())
                  reversed.insert (0, new juce::XmlElement (*child));

              xml.deleteAllChildElements();

              for (auto* child : reversed)
                  xml.addChildElement (new juce::XmlElement (*child));
          },
          "depth", 0.8f },
        { "value that holds no number", [] (auto& xml) { childWithId (xml, "room")->setAttribute ("value", "wide"); }, "room", 4.0f },
        { "value beyond a float", [] (auto& xml) { childWithId (xml, "decay")->setAttribute ("value", "1e39"); }, "decay", 1.2f },
        { "text inside the root", [] (auto& xml) { xml.addTextElement ("notes"); }, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        startFromKnownState();
        auto xml = sourceXml();
        c.edit (*xml);
        const auto file = write (toBytes (*xml), "Warm Hall.nivola");

        // Stops at the first refused case, since the checks after it would only compare against an
        // unloaded state.
        ASSERT_TRUE (load (file)) << c.what;
        // Each check expects the source's values in place of the known state's: program 12 becomes
        // 30, scale 150 becomes 125, and the shown name is the file name without its extension.
        EXPECT_EQ (processor->currentProgram.load(), 30) << c.what;
        EXPECT_EQ (processor->uiScale.load(), 125) << c.what;
        EXPECT_EQ (contentObject().lastFactoryProgram, 30) << c.what;
        EXPECT_EQ (contentObject().userPresetName, "Warm Hall") << c.what;

        if (c.id != nullptr)
        {
            EXPECT_FLOAT_EQ (plainValue (c.id), c.expected) << c.what;
        }

        // The open editor keeps its size; the stored one applies to the next editor.
        EXPECT_EQ (editor->getWidth(), 1200) << c.what;
    }
}

TEST_F (PresetFileTest, TheSizeCeilingIsExactlyOneMebibyte)
{
    // The two files are one byte apart around 1048576, so the boundary itself is tested; the size
    // asserts confirm that paddedTo hit both targets exactly.
    const auto atLimit = write (paddedTo (*sourceXml(), 1048576), "limit.nivola");
    const auto over = write (paddedTo (*sourceXml(), 1048577), "over.nivola");
    ASSERT_EQ (atLimit.getSize(), 1048576);
    ASSERT_EQ (over.getSize(), 1048577);

    EXPECT_TRUE (load (atLimit));
    EXPECT_FALSE (load (over));

    // A one-byte file, a path that does not exist and a folder named like a preset must each be
    // refused.
    const auto tiny = write (juce::MemoryBlock ("V", 1), "tiny.nivola");
    EXPECT_FALSE (load (tiny));
    EXPECT_FALSE (load (folder.getChildFile ("missing.nivola")));

    const auto aFolder = folder.getChildFile ("folder.nivola");
    ASSERT_TRUE (aFolder.createDirectory());
    EXPECT_FALSE (load (aFolder));
}

TEST_F (PresetFileTest, SavedFileLoadsBackEveryValue)
{
    auto& ed = dynamic_cast<NivolaEditor&> (*editor);
    std::map<juce::String, float> saved;
    // Each parameter gets a different normalised value, 0.043 apart: 0.07, 0.113, 0.156 and so on.
    float normalised = 0.07f;

    // Every parameter away from its default and from every preset.
    for (auto* p : processor->getParameters())
    {
        p->setValueNotifyingHost (normalised);
        normalised += 0.043f;
    }

    // A direct store into the program number, with no call that could move the values set above.
    processor->currentProgram = 17;
    ed.setUiScale (75);

    for (auto* p : processor->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            saved[withId->paramID] = plainValue (withId->paramID);

    const auto file = folder.getChildFile ("Round Trip.nivola");
    ASSERT_TRUE (ed.savePresetFile (file));

    juce::MemoryBlock state, written;
    processor->getStateInformation (state);
    ASSERT_TRUE (file.loadFileAsData (written));
    // The file must hold exactly the bytes that getStateInformation gives, with nothing added or
    // missing.
    EXPECT_TRUE (written == state);

    // Program and scale are moved away before the load, so the checks below pass only if the file
    // restores them; values are compared exactly, not within a tolerance.
    processor->setCurrentProgram (NivolaProcessor::initProgram);
    ed.setUiScale (100);
    ASSERT_TRUE (ed.loadPresetFile (file));

    for (const auto& [id, value] : saved)
        EXPECT_EQ (plainValue (id), value) << id;

    EXPECT_EQ (processor->currentProgram.load(), 17);
    EXPECT_EQ (processor->uiScale.load(), 75);
}

TEST_F (PresetFileTest, SavingReplacesWholeAndNeverMakesTheFolder)
{
    auto& ed = dynamic_cast<NivolaEditor&> (*editor);
    const auto file = folder.getChildFile ("Existing.nivola");
    // Roughly 400000 bytes of old text, far more than a saved state, so a save that wrote over the
    // start without truncating would leave the file too long.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old ", 100000)));

    ASSERT_TRUE (ed.savePresetFile (file));
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    EXPECT_EQ (file.getSize(), (juce::int64) state.getSize());

    // With the folder gone, the save must fail, and it must not create the folder.
    ASSERT_TRUE (folder.deleteRecursively());
    EXPECT_FALSE (ed.savePresetFile (file));
    EXPECT_FALSE (folder.exists());
}

TEST_F (PresetFileTest, TheLoadedNameStaysUntilTheProgramChangesElsewhere)
{
    auto& c = contentObject();
    auto& button = child<juce::Button> ("preset");

    ASSERT_TRUE (load (write (toBytes (*sourceXml()), "Cathedral Vox.nivola")));
    c.timerCallback();
    c.timerCallback();
    EXPECT_EQ (button.getButtonText(), "Cathedral Vox");

    // A host's program change.
    processor->setCurrentProgram (4);
    // One timer tick after the host's change clears the loaded name. The button then shows the
    // part of the program name after its first " - ", which is empty for a name without that
    // separator.
    c.timerCallback();
    EXPECT_EQ (c.userPresetName, "");
    EXPECT_EQ (button.getButtonText(), processor->getProgramName (4).fromFirstOccurrenceOf (" - ", false, false));
}

//==============================================================================
TEST_F (PresetFileTest, OnlyOneNivolaFileIsWelcomeOnTheEditor)
{
    struct Case
    {
        juce::StringArray files;
        bool interested;
    };

    // Only the extension is judged, in any letter case; two files or none are declined.
    const Case cases[] = {
        { { "/data/Hall.nivola" }, true },
        { { "/data/HALL.NIVOLA" }, true },
        { { "/data/presets.nivola" }, true }, // a folder so named is refused only when loading
        { { "/data/Hall.nivola.txt" }, false },
        { { "/data/Hall.xml" }, false },
        { { "/data/nivola" }, false },
        { { "/data/A.nivola", "/data/B.nivola" }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (contentObject().isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (", ");
}

TEST_F (PresetFileTest, DroppingAFileLoadsItOrSaysWhyNot)
{
    auto& c = contentObject();
    startFromKnownState();
    const auto before = observe();

    auto xml = sourceXml();
    xml->setTagName ("QUILBRANE_STATE");
    // A legacy root tag is refused: the state stays as observe saw it, and a modal information
    // overlay explains why.
    c.filesDropped ({ write (toBytes (*xml), "Old.nivola").getFullPathName() }, 10, 10);

    EXPECT_TRUE (observe() == before);
    auto* info = dynamic_cast<nivola::ui::InfoOverlay*> (c.overlay.get());
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->title, "NIVOLA / PRESET FILE");
    EXPECT_EQ (info->body, "This file is not a valid NIVOLA preset. No settings were changed.");
    EXPECT_TRUE (info->isVisible());
    EXPECT_TRUE (info->isCurrentlyModal());
    info->closeButton.triggerClick();
    editortest::runPendingMessages();
    EXPECT_FALSE (info->isVisible());

    // Two files at once: nothing at all.
    const auto good = write (toBytes (*sourceXml()), "Good.nivola");
    // The same path given twice still counts as two files.
    c.filesDropped ({ good.getFullPathName(), good.getFullPathName() }, 0, 0);
    EXPECT_TRUE (observe() == before);

    // Clearing the earlier overlay lets the check below tell that a successful drop shows none.
    c.overlay.reset();
    c.filesDropped ({ good.getFullPathName() }, 0, 0);
    EXPECT_TRUE (c.overlay == nullptr);
    EXPECT_EQ (c.userPresetName, "Good");
    EXPECT_FLOAT_EQ (plainValue ("depth"), 0.8f);
}

// The folder lies in the user's Documents, as the platform names it (Windows asks its shell),
// three folders deep with the platform's separators.
TEST (PresetFolder, LiesInTheUsersDocuments)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Checked first, so the expected path below is built only where Documents lies inside the
    // private home.
    ASSERT_EQ (documents.getFullPathName(), editortest::privateHomeFolder().getChildFile ("Documents").getFullPathName());

    const auto separator = juce::File::getSeparatorString();
    EXPECT_EQ (nivola::ui::getPresetFolder().getFullPathName(),
               documents.getFullPathName() + separator + "DROVASK AUDIO" + separator + "NIVOLA" + separator + "Presets");
}

namespace
{
// What a host's wrapper hears from the processor: the programs it is told were chosen.
class ProgramAnnouncements : public juce::AudioProcessorListener
{
public:
    std::vector<int> programs;

    // Records the processor's program at each announcement flagged as a program change and ignores
    // the rest, so the list's length counts announcements.
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.programChanged)
            programs.push_back (processor->getCurrentProgram());
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
};
} // namespace

// A program the plug-in chooses itself is announced as a program change, which JUCE's wrappers pass
// to the host's Program parameter; the host would otherwise keep, save and send back an older one.
TEST_F (PresetFileTest, EveryProgramTheEditorChoosesIsAnnouncedToTheHost)
{
    auto& c = contentObject();
    const auto file = write (toBytes (*sourceXml()), "Mine.nivola");

    const struct
    {
        const char* what;
        std::function<void()> choose;
        int program;
    } cases[] = {
        { "the next arrow", [&] { c.selectNextPreset(); }, 13 },
        { "the previous arrow", [&] { c.selectPreviousPreset(); }, 11 },
        { "the preset menu", [&] { c.handlePresetMenuResult (41); }, 40 },
        { "Init in the main menu", [&] { c.handleMenuResult (1); }, NivolaProcessor::initProgram },
        { "a preset file loaded", [&] { load (file); }, 30 },
        { "a preset file dropped", [&] { c.filesDropped ({ file.getFullPathName() }, 10, 10); }, 30 },
    };

    for (const auto& choice : cases)
    {
        startFromKnownState();
        ProgramAnnouncements host;
        // Added after startFromKnownState so that its change to program 12 is not recorded, and
        // removed before host goes out of scope.
        processor->addListener (&host);
        choice.choose();
        processor->removeListener (&host);

        // Exactly one announcement of the chosen program is expected, so none or a repeat fails.
        // Menu result 41 selects program 40, and loading or dropping the file selects the source's
        // program 30.
        EXPECT_EQ (host.programs, std::vector<int> { choice.program }) << choice.what;
    }
}

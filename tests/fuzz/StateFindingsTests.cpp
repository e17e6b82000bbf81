#include "HangWatchdog.h"
#include "StateInvariants.h"
#include "StateMutator.h"
#include "StateReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::string repeated (const std::string& piece, int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += piece;

    return text;
}

// The XML text a processor saves with values, program and scale away from their defaults, so that
// a restore that falls back to anything else shows.
std::string distinctiveStateText()
{
    NivolaProcessor processor;

    for (const auto& [id, value] : { std::pair { "depth", 0.8f }, { "room", 21.0f }, { "mix", 0.6f }, { "listen", 2.0f } })
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    processor.currentProgram = 7;
    processor.uiScale = 125;

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return std::string (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
}

// That text with the children of the named parameters left out and content added at the end of
// the root.
std::string stateWith (const std::vector<std::string>& missingIds, const std::string& content)
{
    auto text = distinctiveStateText();

    for (const auto& id : missingIds)
    {
        const auto start = text.find ("<PARAM id=\"" + id + "\"");
        text.erase (start, text.find ("/>", start) + 2 - start);
    }

    return text.insert (text.rfind ("</"), content);
}
} // namespace

// Inputs that broke an invariant during mutation runs, kept as fixed cases so that they are
// checked on every build whatever the random sequence does.
TEST (StateFindings, RestoredDataSavesAsItWasRead)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // JUCE's parser keeps a repeated attribute twice and so does the tree built from it; reading
    // takes the first copy and writing the XML lets the last one win.
    const char* const texts[] = {
        "<NIVOLA_STATE><PARAM id=\"depth\" value=\"0.38\" value=\"0.75\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE><PARAM id=\"depth\" id=\"room\" value=\"0.5\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE factoryProgram=\"3\" factoryProgram=\"7\"/>",
        "<NIVOLA_STATE uiScale=\"125\" uiScale=\"150\"/>",
        "<NIVOLA_STATE schemaVersion=\"1\" schemaVersion=\"2\"/>",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        NivolaProcessor processor;
        const auto block = wrapXmlText (text);
        processor.setStateInformation (block.data(), (int) block.size());

        EXPECT_EQ (findStateViolation (processor), "");
        EXPECT_EQ (findSavedStateViolation (processor), "");
        EXPECT_EQ (findRoundTripViolation (processor), "");
    }
}

// The product writes its state itself rather than through an XmlElement; the bytes have to be
// those JUCE writes for the same tree, so that states read the same before and after.
TEST (StateFindings, SavedBytesAreThoseJuceWritesForTheSameTree)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::MemoryBlock blob ("\x01\x02\xff", 3);

    const std::string restored[] = {
        {},
        "<NIVOLA_STATE note=\"a &amp; b &lt;c&gt; &quot;q&quot; 'a' caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"
            " tab&#9;line&#10;cr&#13; `^ {[(|)]}\\~\"><PARAM id=\"room\" value=\"12.5\"/><OTHER x=\"1\"><DEEP y=\"\"/>"
            "</OTHER><PARAM id=\"futureKnob\" value=\"nan\"/><R\xc3\xa9 \xc3\xa9t\xc3\xa9=\"1\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE base64:blob=\"" + blob.toBase64Encoding().toStdString() + "\" base64:plain=\"not base 64\"/>",
        "<quilbrane_state><PARAM id=\"room\"/><PARAM id=\"depth\" value=\"1e39\"/></quilbrane_state>",
    };

    for (const auto& text : restored)
    {
        SCOPED_TRACE (text);
        NivolaProcessor processor;

        if (! text.empty())
        {
            const auto block = wrapXmlText (text);
            processor.setStateInformation (block.data(), (int) block.size());
        }

        processor.apvts.getParameter ("decay")->setValueNotifyingHost (0.3f);
        EXPECT_EQ (findSavedBytesViolation (processor), "");
    }
}

TEST (StateFindings, ParserTrapsReturnPromptly)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    HangWatchdog watchdog (std::chrono::seconds (10));

    const std::pair<const char*, std::string> cases[] = {
        // A processing instruction inside element content followed by text: the reader skips the
        // instruction as white space, then rolls back to it to read the text, forever.
        { "processing instruction before text",
          "<NIVOLA_STATE><?p?>x</NIVOLA_STATE>" },
        { "processing instruction after a broken tag",
          "<NIVOLA_STATE><PARAM id=\"room\" value=\"8\"/<?pi data?>></NIVOLA_STATE>" },
        // Stray UTF-8 continuation bytes decode as ASCII ('\xA3' as '#', '\xA6' as '&'), and stepping
        // back over them after a read lands before where the read began, so the reader meets the
        // same reference again and again, growing its string each time.
        { "stray continuation bytes in a value",
          "<NIVOLA_STATE><PARAM id=\"room\" value=\"a\xA3\xA6\"/></NIVOLA_STATE>" },
        { "stray continuation bytes in an attribute",
          "<NIVOLA_STATE><PARAM id=\"depg\x1B\xA3\xA6value=\"0.35\"RAM id=\"early\" value=\"0.9\"/></NIVOLA_STATE>" },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        NivolaProcessor processor;
        const auto block = wrapXmlText (text);

        watchdog.arm (block, name);
        processor.setStateInformation (block.data(), (int) block.size());
        watchdog.disarm();

        EXPECT_EQ (findStateViolation (processor), "");
        EXPECT_EQ (findSavedStateViolation (processor), "");
    }
}

// Restoring adds a child for each parameter the data does not name and keeps one child for each
// parameter it names; what is then saved has to be read again by both readers, however close to
// a limit the data was.
TEST (StateFindings, StatesAtEveryLimitSaveInAFormEveryReaderTakes)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto depthOfLevels = [] (int levels) { return repeated ("<a>", levels) + repeated ("</a>", levels); };
    std::string foreignNames;

    for (int i = 0; i < maximumForeignNames; ++i)
        foreignNames += "<n" + std::to_string (i) + "/>";

    const std::vector<std::string> allButDepth = { "room", "pan", "spread", "absorption", "early", "tail", "decay",
                                                   "damping", "lowcut", "width", "lowfocus", "air", "protect", "motion",
                                                   "levellock", "mix", "output", "routing", "listen", "bypass" };

    // A block is its text and nine bytes of framing.
    const auto commentToTheSizeLimit = maximumStateSize - 9 - stateWith ({ "mix" }, "<!---->").size();

    const std::pair<const char*, std::string> cases[] = {
        { "element limit, one parameter missing", stateWith ({ "mix" }, repeated ("<a/>", maximumXmlElements - 21)) },
        { "element limit, all but one parameter missing", stateWith (allButDepth, repeated ("<a/>", maximumXmlElements - 2)) },
        { "element limit, a parameter named twice", stateWith ({}, "<PARAM id=\"room\" value=\"25\"/>" + repeated ("<a/>", maximumXmlElements - 23)) },
        { "a parameter named twice", stateWith ({}, "<OTHER id=\"room\" value=\"25\"/>") },
        { "nesting limit, one parameter missing", stateWith ({ "mix" }, depthOfLevels (maximumXmlNesting)) },
        { "name limit, one parameter missing", stateWith ({ "mix" }, foreignNames) },
        { "size limit, one parameter missing", stateWith ({ "mix" }, "<!--" + std::string (commentToTheSizeLimit, 'c') + "-->") },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        const auto block = wrapXmlText (text);
        NivolaProcessor processor;
        ASSERT_TRUE (readHostState (block.data(), block.size(), parameterIdsOf (processor)).isValid());
        processor.setStateInformation (block.data(), (int) block.size());

        EXPECT_EQ (findStateViolation (processor), "");
        EXPECT_EQ (findSavedStateViolation (processor), "");
        EXPECT_EQ (findRoundTripViolation (processor), "");
    }
}

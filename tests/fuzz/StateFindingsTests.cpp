#include "HangWatchdog.h"
#include "StateInvariants.h"
#include "StateMutator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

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

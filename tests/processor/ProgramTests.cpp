/*
 * Exercises the processor's program interface: 50 factory programs at indices 0 to 49 and Init at
 * 50, name lookup for any index, what setCurrentProgram writes to each parameter, what a listening
 * host is told, and a program set from a thread other than the message thread. editEverything
 * first moves parameters away from both defaults and preset values, so a program that leaves a
 * parameter unwritten is caught. Parameter state is compared through normalisedValues snapshots in
 * host order.
 */
#include "FactoryPresets.h"
#include "ProcessorTestSupport.h"

#include <climits>
#include <thread>
#include <vector>

namespace
{
// Snapshot in getParameters order; two snapshots are equal only when their counts and every float
// match exactly.
std::vector<float> normalisedValues (NivolaProcessor& processor)
{
    std::vector<float> values;

    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());

    return values;
}

// Records what a host would be told while a program is chosen.
struct HostSpy : public juce::AudioProcessorListener
{
    NivolaProcessor& processor;
    int parameterChanges = 0;
    int gestures = 0;
    // Stays true only if getCurrentProgram already equals expectedProgram at every parameter
    // notification, i.e. the index changes before any parameter write.
    bool programKnownBeforeFirstChange = true;
    // -1 until the test names the program it is about to choose.
    int expectedProgram = -1;

    // Registers in the constructor and removes itself in the destructor, so the spy hears only
    // what happens in its scope.
    explicit HostSpy (NivolaProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostSpy() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (processor.getCurrentProgram() != expectedProgram)
            programKnownBeforeFirstChange = false;

        ++parameterChanges;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Begin and end both add to one counter; any gesture at all makes it non-zero.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};
} // namespace

class ProgramTest : public ProcessorTest
{
protected:
    // Moves every kind of parameter away from both its default and any preset value.
    void editEverything()
    {
        setPlainValue ("depth", 0.99f);
        setPlainValue ("pan", -0.77f);
        setPlainValue ("output", 7.5f);
        setPlainValue ("levellock", 0.1f);
        // Discrete parameters take plain values too: routing 1 is Send, listen 3 is the fourth
        // choice, Late field, and bypass 1 is On.
        setPlainValue ("routing", 1.0f);
        setPlainValue ("listen", 3.0f);
        setPlainValue ("bypass", 1.0f);
    }
};

TEST_F (ProgramTest, FiftyOneProgramsWithFixedNames)
{
    // 51 programs: the 50 factory presets plus Init.
    EXPECT_EQ (processor->getNumPrograms(), 51);

    struct Case { int index; const char* name; };
    // One past the end, negative indices and both int extremes must all give an empty name.
    const Case cases[] = {
        { 0, "01 - The Placement" },
        { 5, "06 - Luminous Chamber Send" },
        { 49, "50 - Tail Only Return" },
        { 50, "Init" },
        { 51, "" },
        { -1, "" },
        { INT_MAX, "" },
        { INT_MIN, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor->getProgramName (c.index), c.name) << c.index;

    // Renaming is ignored; the factory name stays.
    processor->changeProgramName (3, "Renamed");
    EXPECT_EQ (processor->getProgramName (3), "04 - Drum Perspective");
}

TEST_F (ProgramTest, StartsAtInit)
{
    EXPECT_EQ (processor->getCurrentProgram(), 50);
    // The atomic currentProgram member must also read Init, not only the getter.
    EXPECT_EQ (processor->currentProgram.load(), 50);
}

TEST_F (ProgramTest, IndicesOutsideTheRangeChangeNothing)
{
    // Program 3 is chosen first, so the check can tell that a rejected index left both the index
    // and every value in place.
    processor->setCurrentProgram (3);
    editEverything();
    const auto before = normalisedValues (*processor);

    for (const int index : { 51, -1, 1000, INT_MAX, INT_MIN })
    {
        processor->setCurrentProgram (index);
        EXPECT_EQ (processor->getCurrentProgram(), 3) << index;
        EXPECT_EQ (normalisedValues (*processor), before) << index;
    }
}

TEST_F (ProgramTest, InitReturnsEveryParameterToItsDefault)
{
    processor->setCurrentProgram (12);
    editEverything();

    processor->setCurrentProgram (50);

    EXPECT_EQ (processor->getCurrentProgram(), 50);

    // Skewed ranges do not map a normalised value back onto itself bit for bit.
    for (auto* p : processor->getParameters())
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (64);

    // Beyond the normalised values, the built Settings must have bypass off, routing Insert and
    // listen Full scene.
    const Settings s = processor->buildSettings();
    EXPECT_FALSE (s.bypass);
    EXPECT_FALSE (s.routing);
    EXPECT_EQ (s.listen, 0);
}

TEST_F (ProgramTest, FirstPresetAndInitDifferOnlyInTheIndex)
{
    editEverything();
    processor->setCurrentProgram (50);
    const auto init = normalisedValues (*processor);

    editEverything();
    // Preset 0 is loaded over fresh edits; since it equals default Settings, its snapshot must
    // match Init's within float tolerance.
    processor->setCurrentProgram (0);

    EXPECT_EQ (processor->getCurrentProgram(), 0);
    const auto first = normalisedValues (*processor);
    ASSERT_EQ (first.size(), init.size());

    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_FLOAT_EQ (first[i], init[i]) << i;
}

TEST_F (ProgramTest, EveryPresetArrivesAsItsSettings)
{
    const auto presets = makeFactoryPresets();

    // Only the factory rows are walked; index 50, Init, is covered by its own tests.
    for (int index = 0; index < (int) presets.size(); ++index)
    {
        SCOPED_TRACE (presets[(size_t) index].name);
        editEverything();

        processor->setCurrentProgram (index);

        EXPECT_EQ (processor->getCurrentProgram(), index);

        const Settings& expected = presets[(size_t) index].settings;
        const Settings actual = processor->buildSettings();

        for (const auto& spec : parameterSpecs)
            EXPECT_NEAR (settingsField (actual, spec), settingsField (expected, spec),
                         2.0e-6f * (spec.max - spec.min)) << spec.id;

        EXPECT_EQ (actual.routing, expected.routing);
        // Loading a program puts listen back to Full scene and bypass off, although editEverything
        // had set both.
        EXPECT_EQ (actual.listen, 0);
        EXPECT_FALSE (actual.bypass);
    }
}

TEST_F (ProgramTest, RoutingFollowsThePreset)
{
    processor->setCurrentProgram (5);
    // Normalised 1 on the two-choice routing parameter is Send.
    EXPECT_EQ (parameter ("routing").getValue(), 1.0f);
    EXPECT_EQ (parameter ("routing").getCurrentValueAsText(), "Send (wet only)");

    processor->setCurrentProgram (6);
    EXPECT_EQ (parameter ("routing").getValue(), 0.0f);
    EXPECT_EQ (parameter ("routing").getCurrentValueAsText(), "Insert");
}

TEST_F (ProgramTest, ChoosingTheCurrentProgramAgainDiscardsEdits)
{
    // Index 20 is the one preset with a non-zero pan, so a leftover edit of pan would show.
    processor->setCurrentProgram (20);
    const auto chosen = normalisedValues (*processor);
    EXPECT_NEAR (plainValue ("pan"), 0.22f, 1.0e-6f);

    editEverything();
    // Choosing the same index again must still write every value instead of being skipped as
    // unchanged.
    processor->setCurrentProgram (20);

    EXPECT_EQ (normalisedValues (*processor), chosen);
}

TEST_F (ProgramTest, HostHearsEveryWriteWithoutGesturesAndAfterTheIndexChanged)
{
    editEverything();

    HostSpy spy (*processor);
    spy.expectedProgram = 30;
    // The spy expects every notification to see index 30 already set, and no gesture begin or end.
    processor->setCurrentProgram (30);

    EXPECT_GT (spy.parameterChanges, 0);
    EXPECT_EQ (spy.gestures, 0);
    EXPECT_TRUE (spy.programKnownBeforeFirstChange);
}

TEST_F (ProgramTest, InitNotifiesTheHostWithoutGestures)
{
    editEverything();

    HostSpy spy (*processor);
    spy.expectedProgram = 50;
    // Init must follow the same rules as a factory preset.
    processor->setCurrentProgram (50);

    EXPECT_GT (spy.parameterChanges, 0);
    EXPECT_EQ (spy.gestures, 0);
    EXPECT_TRUE (spy.programKnownBeforeFirstChange);
}

// A host's thread hands the program's writes to the message thread and waits for them. When the
// message thread cannot take them (here it is busy waiting for that very thread), the host must
// not hang: after a while its own thread writes the program.
TEST_F (ProgramTest, HostThreadIsNotHeldByABusyMessageThread)
{
    editEverything();

    // join blocks the thread that owns the message loop, so work handed to it cannot run until the
    // host thread ends; the program must still be applied.
    std::thread host ([this] { processor->setCurrentProgram (30); });
    host.join();

    // A second processor, set on this thread, supplies the expected values for preset 31.
    NivolaProcessor reference;
    reference.setCurrentProgram (30);

    EXPECT_EQ (processor->getCurrentProgram(), 30);
    EXPECT_EQ (normalisedValues (*processor), normalisedValues (reference));
}

/*
 * Tests NivolaProcessor's accepted bus layouts, how buildSettings reads raw parameter values, and
 * how processBlock and processBlockBypassed hand audio to the engine. The block tests compare bit
 * for bit with a ReverbEngine driven directly. They set parameters, prepare the processor, and
 * build the reference from the processor's own buildSettings, so both start from the same
 * settings. Inputs are seeded noise, so the processor's buffer and the reference's buffer hold
 * identical samples.
 */
#include "ProcessorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
// The rate of every prepare in this file, for processor and reference alike.
constexpr double sampleRate = 48000.0;

std::vector<float> noise (int numSamples, juce::int64 seed)
{
    // The same seed always yields the same samples; nextFloat's [0, 1) is mapped to [-0.8, 0.8).
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);

    for (auto& s : samples)
        s = random.nextFloat() * 1.6f - 0.8f;

    return samples;
}

juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Channel ch is seeded 1000 + ch. Two buffers of the same size are therefore identical,
        // while the channels within one buffer differ.
        const auto samples = noise (numSamples, 1000 + ch);
        buffer.copyFrom (ch, 0, samples.data(), numSamples);
    }

    return buffer;
}

std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    const float* p = buffer.getReadPointer (channel);
    return std::vector<float> (p, p + buffer.getNumSamples());
}

// Bit-exact comparison: the processor must hand the engine exactly what a direct caller would.
void expectSameSamples (const std::vector<float>& actual, const std::vector<float>& expected)
{
    // An ASSERT inside a void helper returns from the helper only, so the first mismatch ends this
    // comparison and the test goes on.
    ASSERT_EQ (actual.size(), expected.size());

    // Float equality here is exact ==; a NaN on both sides would still fail.
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ (actual[i], expected[i]) << "sample " << i;
}

// One input and one output bus; returns whether the processor accepted the layout.
bool setLayout (NivolaProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return processor.setBusesLayout (layout);
}

// An engine driven directly, prepared the way the processor prepares its own.
struct ReferenceEngine
{
    std::unique_ptr<ReverbEngine> engine = std::make_unique<ReverbEngine>();

    explicit ReferenceEngine (const Settings& settings)
    {
        // Uses the same rate as the processor and the settings taken from its snapshot.
        engine->prepare (sampleRate, settings);
    }

    // Runs a mono-output block in chunks and folds it the way a mono bus needs it.
    std::vector<float> foldMono (const Settings& settings, std::vector<float> samples, int chunkSize)
    {
        engine->setParameters (settings);
        std::vector<float> right ((size_t) chunkSize);

        for (int pos = 0; pos < (int) samples.size(); pos += chunkSize)
        {
            // The last chunk is shorter: 1000 samples in chunks of 256 give 256, 256, 256 and 232.
            const int n = std::min (chunkSize, (int) samples.size() - pos);
            float* x = samples.data() + pos;
            engine->process (x, nullptr, x, right.data(), n);

            for (int i = 0; i < n; ++i)
                x[i] = (x[i] + right[(size_t) i]) * 0.5f;
        }

        return samples;
    }
};
} // namespace

//==============================================================================
using BusLayoutTest = ProcessorTest;

// Only the first three rows are accepted. Both channel count and channel set matter: two discrete
// channels are refused where stereo is accepted, and one discrete channel is refused where mono is
// accepted.
TEST_F (BusLayoutTest, AcceptsExactlyMonoToMonoMonoToStereoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case { const char* what; Set in; Set out; bool supported; };
    const Case cases[] = {
        { "mono -> mono",               Set::mono(),                 Set::mono(),                 true },
        { "mono -> stereo",             Set::mono(),                 Set::stereo(),               true },
        { "stereo -> stereo",           Set::stereo(),               Set::stereo(),               true },
        { "stereo -> mono",             Set::stereo(),               Set::mono(),                 false },
        { "disabled -> stereo",         Set::disabled(),             Set::stereo(),               false },
        { "disabled -> mono",           Set::disabled(),             Set::mono(),                 false },
        { "two discrete -> stereo",     Set::discreteChannels (2),   Set::stereo(),               false },
        { "LCR -> stereo",              Set::createLCR(),            Set::stereo(),               false },
        { "quadraphonic -> stereo",     Set::quadraphonic(),         Set::stereo(),               false },
        { "stereo -> disabled",         Set::stereo(),               Set::disabled(),             false },
        { "mono -> disabled",           Set::mono(),                 Set::disabled(),             false },
        { "stereo -> two discrete",     Set::stereo(),               Set::discreteChannels (2),   false },
        { "mono -> two discrete",       Set::mono(),                 Set::discreteChannels (2),   false },
        { "stereo -> 5.1",              Set::stereo(),               Set::create5point1(),        false },
        { "mono -> one discrete",       Set::mono(),                 Set::discreteChannels (1),   false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported) << c.what;
    }
}

// A layout missing its input bus or its output bus is refused, even though the bus it has is
// stereo.
TEST_F (BusLayoutTest, RefusesALayoutWithoutBuses)
{
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor->isBusesLayoutSupported (noInput));

    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor->isBusesLayoutSupported (noOutput));
}

// Only the first input and first output bus decide; the 7.1 second input does not cause a refusal.
TEST_F (BusLayoutTest, ExtraBusesAreNotExamined)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::create7point1());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->isBusesLayoutSupported (layout));
}

//==============================================================================
using SettingsSnapshotTest = ProcessorTest;

// Routing and bypass count as on only above 0.5, so 0.5 is off and 0.5001 is on. Listen truncates
// (2.7 gives 2, 3.99 gives 3). Negative listen values, 4.0 and more, huge values and non-finite
// values all give 0, and NaN routing or bypass gives off.
TEST_F (SettingsSnapshotTest, DiscreteRawValuesAreReadWithStrictThresholdsAndTruncation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case { float routing, listen, bypass; bool send; int32_t listenMode; bool bypassed; };
    const Case cases[] = {
        { 0.5f,    0.0f,    0.5f,    false, 0, false },
        { 0.5001f, 1.0f,    0.5001f, true,  1, true },
        { 1.0f,    2.7f,    1.0f,    true,  2, true },
        { 0.0f,    3.99f,   0.0f,    false, 3, false },
        { 0.0f,    -0.5f,   0.0f,    false, 0, false },
        { 0.0f,    -1.5f,   0.0f,    false, 0, false },
        { 0.0f,    4.0f,    0.0f,    false, 0, false },
        { 0.0f,    nan,     0.0f,    false, 0, false },
        { 0.0f,    inf,     0.0f,    false, 0, false },
        { 0.0f,    -inf,    0.0f,    false, 0, false },
        { 0.0f,    3.0e9f,  0.0f,    false, 0, false },
        { 0.0f,    -3.0e9f, 0.0f,    false, 0, false },
        { nan,     0.0f,    nan,     false, 0, false },
    };

    // These are the atomics behind the parameters. store writes the raw number as given, so values
    // outside a parameter's range reach buildSettings.
    auto* routing = processor->apvts.getRawParameterValue ("routing");
    auto* listen = processor->apvts.getRawParameterValue ("listen");
    auto* bypass = processor->apvts.getRawParameterValue ("bypass");

    for (const auto& c : cases)
    {
        routing->store (c.routing);
        listen->store (c.listen);
        bypass->store (c.bypass);

        const Settings s = processor->buildSettings();
        EXPECT_EQ (s.routing, c.send) << "routing " << c.routing;
        EXPECT_EQ (s.listen, c.listenMode) << "listen " << c.listen;
        EXPECT_EQ (s.bypass, c.bypassed) << "bypass " << c.bypass;
    }
}

TEST_F (SettingsSnapshotTest, ContinuousRawValuesAreClampedOrReplaced)
{
    // Room above its range is clamped to 30 and output below its range to -24. NaN depth becomes
    // 0.3 and infinite decay becomes 1.2, while an in-range mix passes unchanged.
    processor->apvts.getRawParameterValue ("room")->store (1000.0f);
    processor->apvts.getRawParameterValue ("output")->store (-100.0f);
    processor->apvts.getRawParameterValue ("depth")->store (std::numeric_limits<float>::quiet_NaN());
    processor->apvts.getRawParameterValue ("decay")->store (std::numeric_limits<float>::infinity());
    processor->apvts.getRawParameterValue ("mix")->store (0.25f);

    const Settings s = processor->buildSettings();
    EXPECT_EQ (s.room, 30.0f);
    EXPECT_EQ (s.output, -24.0f);
    EXPECT_EQ (s.depth, 0.3f);
    EXPECT_EQ (s.decay, 1.2f);
    EXPECT_EQ (s.mix, 0.25f);
}

//==============================================================================
class BlockTest : public ProcessorTest
{
protected:
    // An empty MIDI buffer passed with every block.
    juce::MidiBuffer midi;
};

TEST_F (BlockTest, BlocksBeforePrepareLeaveTheBufferUnchanged)
{
    for (const bool mono : { false, true })
    {
        // Each layout gets a fresh processor that is never prepared; the fixture's processor is
        // not used here.
        auto fresh = std::make_unique<NivolaProcessor>();
        const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (setLayout (*fresh, set, set));

        // The buffer always has two channels, even under the mono layout, and neither may change.
        auto buffer = makeBuffer (2, 300);
        const auto original = buffer;

        fresh->processBlock (buffer, midi);
        fresh->processBlockBypassed (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            expectSameSamples (channelOf (buffer, ch), channelOf (original, ch));
    }
}

TEST_F (BlockTest, EmptyBlockIsHarmless)
{
    // The test passes if blocks of zero samples go through without failing and the buffer keeps
    // its size.
    processor->prepareToPlay (sampleRate, 256);
    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);
    processor->processBlockBypassed (empty, midi);
    EXPECT_EQ (empty.getNumSamples(), 0);
}

TEST_F (BlockTest, StereoBlockIsTheEngineOutputInPlace)
{
    setPlainValue ("depth", 0.7f);
    setPlainValue ("pan", -0.4f);
    // Parameters are set before prepare, so the reference built below sees the same settings.
    processor->prepareToPlay (sampleRate, 512);

    ReferenceEngine reference (processor->buildSettings());
    auto expected = makeBuffer (2, 512);
    reference.engine->setParameters (processor->buildSettings());
    reference.engine->process (expected.getReadPointer (0), expected.getReadPointer (1),
                               expected.getWritePointer (0), expected.getWritePointer (1), 512);

    auto buffer = makeBuffer (2, 512);
    processor->processBlock (buffer, midi);

    expectSameSamples (channelOf (buffer, 0), channelOf (expected, 0));
    expectSameSamples (channelOf (buffer, 1), channelOf (expected, 1));
}

TEST_F (BlockTest, MonoInputGivesTheEngineNoRightInput)
{
    // Mono in, stereo out: the reference engine gets nullptr as its right input.
    ASSERT_TRUE (setLayout (*processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    setPlainValue ("pan", 0.6f);
    processor->prepareToPlay (sampleRate, 512);

    ReferenceEngine reference (processor->buildSettings());
    const auto input = noise (512, 7);
    std::vector<float> expectedLeft = input, expectedRight (512);
    reference.engine->setParameters (processor->buildSettings());
    reference.engine->process (expectedLeft.data(), nullptr, expectedLeft.data(), expectedRight.data(), 512);

    // Whatever sits in the second channel must not leak into the result.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.copyFrom (0, 0, input.data(), 512);
    const auto garbage = noise (512, 99);
    // Channel 1 carries unrelated noise, seed 99, which must not reach either output channel.
    buffer.copyFrom (1, 0, garbage.data(), 512);

    processor->processBlock (buffer, midi);

    expectSameSamples (channelOf (buffer, 0), expectedLeft);
    expectSameSamples (channelOf (buffer, 1), expectedRight);
}

// Each row gives the announced block size, the actual block length and the chunk length the mono
// fold is expected to use. A positive announcement is the chunk length; with 512 announced and 100
// samples given, one chunk of 100 runs. An announcement of 0 or below gives one-sample chunks, so
// 37 samples run as 37 chunks.
TEST_F (BlockTest, MonoOutputFoldsDownInChunksOfTheAnnouncedBlockSize)
{
    struct Case { int announced; int blockSize; int chunk; };
    const Case cases[] = {
        { 256, 1000, 256 },  // 256 + 256 + 256 + 232
        { 256, 256, 256 },
        { 512, 100, 512 },
        { 0, 37, 1 },        // a nonsensical announcement still leaves room for one sample
        { -5, 20, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "announced " << c.announced << ", block " << c.blockSize);

        // A fresh processor per case, so no case inherits engine state from another.
        auto mono = std::make_unique<NivolaProcessor>();
        ASSERT_TRUE (setLayout (*mono, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
        mono->apvts.getParameter ("width")->setValueNotifyingHost (0.2f);
        mono->prepareToPlay (sampleRate, c.announced);

        ReferenceEngine reference (mono->buildSettings());
        const auto input = noise (c.blockSize, 3);
        const auto expected = reference.foldMono (mono->buildSettings(), input, c.chunk);

        // A second channel beyond the bus is left alone.
        juce::AudioBuffer<float> buffer (2, c.blockSize);
        buffer.copyFrom (0, 0, input.data(), c.blockSize);
        const auto untouched = noise (c.blockSize, 11);
        buffer.copyFrom (1, 0, untouched.data(), c.blockSize);

        mono->processBlock (buffer, midi);

        expectSameSamples (channelOf (buffer, 0), expected);
        expectSameSamples (channelOf (buffer, 1), untouched);
    }
}

// After preparing with 64 and then 512, a 700-sample block must fold as 512 + 188, so the 512
// announcement is the one in force.
TEST_F (BlockTest, ScratchKeepsTheLargestAnnouncementAcrossPrepares)
{
    ASSERT_TRUE (setLayout (*processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    processor->prepareToPlay (sampleRate, 64);
    processor->prepareToPlay (sampleRate, 512);

    ReferenceEngine reference (processor->buildSettings());
    const auto input = noise (700, 5);
    const auto expected = reference.foldMono (processor->buildSettings(), input, 512);

    juce::AudioBuffer<float> buffer (1, 700);
    buffer.copyFrom (0, 0, input.data(), 700);
    processor->processBlock (buffer, midi);

    expectSameSamples (channelOf (buffer, 0), expected);
}

TEST_F (BlockTest, BypassedCallForcesTheEngineBypass)
{
    processor->prepareToPlay (sampleRate, 512);
    ASSERT_FALSE (processor->buildSettings().bypass);

    Settings bypassed = processor->buildSettings();
    bypassed.bypass = true;

    // The expected output comes from an engine whose settings are the processor's with bypass
    // forced on.
    ReferenceEngine withBypass (processor->buildSettings());
    auto expected = makeBuffer (2, 512);
    withBypass.engine->setParameters (bypassed);
    withBypass.engine->process (expected.getReadPointer (0), expected.getReadPointer (1),
                                expected.getWritePointer (0), expected.getWritePointer (1), 512);

    ReferenceEngine withoutBypass (processor->buildSettings());
    auto active = makeBuffer (2, 512);
    withoutBypass.engine->setParameters (processor->buildSettings());
    withoutBypass.engine->process (active.getReadPointer (0), active.getReadPointer (1),
                                   active.getWritePointer (0), active.getWritePointer (1), 512);
    // Unless bypass changes the output, matching it would prove nothing.
    ASSERT_NE (channelOf (expected, 0), channelOf (active, 0)) << "bypass must be audible for this test";

    auto buffer = makeBuffer (2, 512);
    // The bypass parameter is off, yet processBlockBypassed must give the bypassed engine's
    // output.
    processor->processBlockBypassed (buffer, midi);

    expectSameSamples (channelOf (buffer, 0), channelOf (expected, 0));
    expectSameSamples (channelOf (buffer, 1), channelOf (expected, 1));
}

TEST_F (BlockTest, RawBypassOfExactlyOneHalfIsNotBypassed)
{
    processor->prepareToPlay (sampleRate, 512);
    // Exactly 0.5 is not above the threshold, so the block must match the active engine.
    processor->apvts.getRawParameterValue ("bypass")->store (0.5f);

    Settings active = processor->buildSettings();
    ASSERT_FALSE (active.bypass);

    ReferenceEngine reference (active);
    auto expected = makeBuffer (2, 512);
    reference.engine->setParameters (active);
    reference.engine->process (expected.getReadPointer (0), expected.getReadPointer (1),
                               expected.getWritePointer (0), expected.getWritePointer (1), 512);

    auto buffer = makeBuffer (2, 512);
    processor->processBlock (buffer, midi);

    expectSameSamples (channelOf (buffer, 0), channelOf (expected, 0));
}

#if defined(__SSE__)
TEST_F (BlockTest, FloatingPointModeIsRestoredAfterTheBlock)
{
    processor->prepareToPlay (sampleRate, 64);

    // Only the control bits matter; the exception flags may legitimately change.
    constexpr unsigned int controlBits = ~0x3fu;
    const unsigned int before = _mm_getcsr() & controlBits;

    auto buffer = makeBuffer (2, 64);
    processor->processBlock (buffer, midi);
    processor->processBlockBypassed (buffer, midi);

    // Whatever mode a block sets up inside, both calls must leave the control bits as they found
    // them.
    EXPECT_EQ (_mm_getcsr() & controlBits, before);
}
#endif

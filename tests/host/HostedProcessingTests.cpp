/*
 * Checks which bus layouts the hosted plug-in accepts, and that its output matches a ReverbEngine
 * driven directly with the same settings. engineOutput reproduces the processor's sequence of
 * calls on the engine, and hostedOutput pushes the same noise through processBlock one block at a
 * time. The two are then compared sample by sample within 1e-6, once for each accepted layout and
 * again with the host's bypass on.
 */
#include "HostedPluginTest.h"

#include "ReverbEngine.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Both paths use the same rate and block size, and the signal is a whole number of blocks (512 *
// 24 = 12288 samples), so every loop step handles a full block without running past the end.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 24;

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Uniform noise in [-0.5, 0.5) that repeats for the same seed; separate seeds keep left and right
// different.
std::vector<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);

    for (auto& s : samples)
        s = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;

    return samples;
}

// What the plug-in should produce, computed by running the engine alone the way the processor
// drives it: prepared with the settings, handed them again before every block, and run with
// denormals flushed.
struct Signals
{
    std::vector<float> left, right;
};

Signals engineOutput (const Settings& settings, const Signals& input, bool monoIn, bool monoOut)
{
    const juce::ScopedNoDenormals noDenormals;

    ReverbEngine engine;
    engine.prepare (sampleRate, settings);

    // Left starts as a copy of the input and is processed in place. Right starts silent and takes
    // the input only for stereo in; for mono in, the engine gets nullptr as its right input.
    Signals out { input.left, std::vector<float> (input.left.size()) };

    if (! monoIn)
        out.right = input.right;

    for (int start = 0; start < (int) input.left.size(); start += blockSize)
    {
        engine.setParameters (settings);
        auto* l = out.left.data() + start;
        auto* r = out.right.data() + start;
        engine.process (l, monoIn ? nullptr : r, l, r, blockSize);

        // Mono output is the mean of the engine's two outputs: l = 0.4 and r = 0.2 give 0.3.
        if (monoOut)
            for (int i = 0; i < blockSize; ++i)
                l[i] = (l[i] + r[i]) * 0.5f;
    }

    return out;
}

Signals hostedOutput (juce::AudioPluginInstance& plugin, const Signals& input, int numOutputs)
{
    plugin.prepareToPlay (sampleRate, blockSize);

    const auto numInputs = plugin.getTotalNumInputChannels();
    Signals out { std::vector<float> (input.left.size()), std::vector<float> (input.left.size()) };
    // The buffer has as many channels as the wider side, so mono in with stereo out still has a
    // channel for the right output.
    juce::AudioBuffer<float> buffer (std::max (numInputs, numOutputs), blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < (int) input.left.size(); start += blockSize)
    {
        // Clearing each block keeps a mono input's second channel silent, rather than holding the
        // previous block's output.
        buffer.clear();
        buffer.copyFrom (0, 0, input.left.data() + start, blockSize);

        if (numInputs == 2)
            buffer.copyFrom (1, 0, input.right.data() + start, blockSize);

        plugin.processBlock (buffer, midi);

        // With one output only channel 0 is read, and out.right stays zero.
        std::copy_n (buffer.getReadPointer (0), blockSize, out.left.data() + start);

        if (numOutputs == 2)
            std::copy_n (buffer.getReadPointer (1), blockSize, out.right.data() + start);
    }

    plugin.releaseResources();
    return out;
}

// Expects b to be at least as long as a.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;

    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));

    return largest;
}

bool isAllZero (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return s == 0.0f; });
}
} // namespace

TEST_F (HostedPluginTest, AcceptsMonoOrStereoInWithAtLeastAsManyOut)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Row { juce::AudioChannelSet in, out; bool supported; };
    const Row rows[] = {
        { mono, mono, true },
        { mono, stereo, true },
        { stereo, stereo, true },
        { stereo, mono, false },
        { juce::AudioChannelSet::createLCR(), stereo, false },
        { stereo, juce::AudioChannelSet::createLCR(), false },
        { juce::AudioChannelSet::discreteChannels (2), stereo, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.in.getDescription() + " -> " + row.out.getDescription());
        // The first pass only asks whether each layout is supported; the second pass applies the
        // supported ones.
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layoutOf (row.in, row.out)), row.supported);
    }

    for (const auto& row : rows)
    {
        if (! row.supported)
            continue;

        SCOPED_TRACE (row.in.getDescription() + " -> " + row.out.getDescription());
        ASSERT_TRUE (plugin->setBusesLayout (layoutOf (row.in, row.out)));
        EXPECT_EQ (plugin->getTotalNumInputChannels(), row.in.size());
        EXPECT_EQ (plugin->getTotalNumOutputChannels(), row.out.size());
    }
}

TEST_F (HostedPluginTest, HostedBlocksMatchTheEngineRunDirectly)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Row { const char* name; juce::AudioChannelSet in, out; bool bypass; };
    const Row rows[] = {
        { "stereo to stereo", stereo, stereo, false },
        { "mono to stereo", mono, stereo, false },
        { "mono to mono", mono, mono, false },
        { "stereo to stereo, bypassed by the host", stereo, stereo, true },
    };

    const auto numSamples = blockSize * numBlocks;
    const Signals input { noise (numSamples, 17), noise (numSamples, 29) };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        // A new instance per row, so that a layout or bypass state cannot carry over from the
        // previous row.
        auto fresh = PluginHost::get().createInstance (sampleRate, blockSize);
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (fresh->setBusesLayout (layoutOf (row.in, row.out)));

        // Bypass is switched through the host's parameter, and the expected settings get the same
        // flag.
        if (row.bypass)
            findHostedParameter (*fresh, "bypass")->setValueNotifyingHost (1.0f);

        Settings settings;
        settings.bypass = row.bypass;
        const auto monoIn = row.in == mono;
        const auto monoOut = row.out == mono;
        // The default settings go through sanitiseSettings before the engine sees them.
        const auto expected = engineOutput (sanitiseSettings (settings), input, monoIn, monoOut);
        const auto actual = hostedOutput (*fresh, input, row.out.size());

        // A silent reference would let any silent plug-in pass, so the expected left output must
        // contain a non-zero sample.
        ASSERT_FALSE (isAllZero (expected.left));
        EXPECT_LE (largestDifference (actual.left, expected.left), 1.0e-6f);

        // With mono output the plug-in gives no right channel, so only left is compared.
        if (! monoOut)
        {
            EXPECT_LE (largestDifference (actual.right, expected.right), 1.0e-6f);
        }
    }
}

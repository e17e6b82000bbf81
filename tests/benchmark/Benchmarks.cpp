// Real-time factors (seconds of audio rendered per second of CPU time on one thread) of the
// engine alone and of the plug-in's block path around it. Run: build/tests/nivola_benchmark
#include "NivolaProcessor.h"
#include "ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
struct Signal
{
    std::vector<float> left, right;

    explicit Signal (int length)
        : left ((size_t) length), right ((size_t) length)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] = noise (random);
            right[(size_t) i] = noise (random);
        }
    }
};

// Renders blocks of noise in place; `moveDepth` changes the depth every block so that an
// early-reflection crossfade is always running.
void renderEngine (benchmark::State& state, double sampleRate, int blockSize, bool moveDepth)
{
    const int signalLength = 1 << 16;
    const Signal source (signalLength + blockSize);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    ReverbEngine engine;
    Settings settings;
    engine.prepare (sampleRate, settings);

    int position = 0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        std::copy_n (source.left.begin() + position, blockSize, left.begin());
        std::copy_n (source.right.begin() + position, blockSize, right.begin());
        position = (position + blockSize) % signalLength;

        if (moveDepth)
            settings.depth = 0.2f + 0.6f * (float) (blocks % 97) / 97.0f;

        engine.setParameters (settings);
        engine.process (left.data(), right.data(), left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        ++blocks;
    }

    state.counters["realtime_factor"] = benchmark::Counter ((double) blocks * blockSize / sampleRate,
                                                             benchmark::Counter::kIsRate);
}

// The same noise through the processor's processBlock, so that the cost of the per-block
// parameter snapshot shows next to steady48k.
void renderProcessor (benchmark::State& state, const juce::AudioChannelSet& channels)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const int signalLength = 1 << 16;
    const Signal source (signalLength + blockSize);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    NivolaProcessor processor;
    processor.setBusesLayout ({ { channels }, { channels } });
    processor.prepareToPlay (sampleRate, blockSize);

    const int numChannels = channels.size();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, source.left.data() + position, blockSize);
        if (numChannels > 1)
            buffer.copyFrom (1, 0, source.right.data() + position, blockSize);
        position = (position + blockSize) % signalLength;

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }

    state.counters["realtime_factor"] = benchmark::Counter ((double) blocks * blockSize / sampleRate,
                                                             benchmark::Counter::kIsRate);
}

void steady48k (benchmark::State& state)          { renderEngine (state, 48000.0, 512, false); }
void movingGeometry48k (benchmark::State& state)  { renderEngine (state, 48000.0, 512, true); }
void steady96k (benchmark::State& state)          { renderEngine (state, 96000.0, 512, false); }
void steady192k (benchmark::State& state)         { renderEngine (state, 192000.0, 512, false); }
void steady48kBlock32 (benchmark::State& state)   { renderEngine (state, 48000.0, 32, false); }
void steady48kBlock1024 (benchmark::State& state) { renderEngine (state, 48000.0, 1024, false); }
void processorStereo48k (benchmark::State& state) { renderProcessor (state, juce::AudioChannelSet::stereo()); }
void processorMono48k (benchmark::State& state)   { renderProcessor (state, juce::AudioChannelSet::mono()); }
} // namespace

BENCHMARK (steady48k)->MinTime (1.0);
BENCHMARK (movingGeometry48k)->MinTime (1.0);
BENCHMARK (steady96k)->MinTime (1.0);
BENCHMARK (steady192k)->MinTime (1.0);
BENCHMARK (steady48kBlock32)->MinTime (1.0);
BENCHMARK (steady48kBlock1024)->MinTime (1.0);
BENCHMARK (processorStereo48k)->MinTime (1.0);
BENCHMARK (processorMono48k)->MinTime (1.0);

BENCHMARK_MAIN();

// Real-time factors (seconds of audio rendered per second of CPU time on one thread) of the
// engine alone, on every instruction-set path this processor has, and of the plug-in's block
// path around it. Run: build/tests/nivola_benchmark
// NIVOLA_SIMD=sse2, avx2 or avx512 in the environment keeps only that path's engine rows.
#include "NivolaProcessor.h"
#include "ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <cstring>
#include <random>
#include <string>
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
void renderEngine (benchmark::State& state, SimdPath path, double sampleRate, int blockSize, bool moveDepth)
{
    const int signalLength = 1 << 16;
    const Signal source (signalLength + blockSize);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    const auto engine = std::make_unique<ReverbEngine>();
    Settings settings;
    engine->prepare (sampleRate, settings, path);

    int position = 0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        std::copy_n (source.left.begin() + position, blockSize, left.begin());
        std::copy_n (source.right.begin() + position, blockSize, right.begin());
        position = (position + blockSize) % signalLength;

        if (moveDepth)
            settings.depth = 0.2f + 0.6f * (float) (blocks % 97) / 97.0f;

        engine->setParameters (settings);
        engine->process (left.data(), right.data(), left.data(), right.data(), blockSize);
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

void processorStereo48k (benchmark::State& state) { renderProcessor (state, juce::AudioChannelSet::stereo()); }
void processorMono48k (benchmark::State& state)   { renderProcessor (state, juce::AudioChannelSet::mono()); }

// The engine rows of one path: defaults at 48 kHz in 512-sample blocks, the same with the room
// moving, higher rates, and the small and odd blocks that hosts send at automation points.
void registerEngineRows (SimdPath path)
{
    const struct
    {
        const char* name;
        double sampleRate;
        int blockSize;
        bool moveDepth;
    } rows[] = { { "steady48k", 48000.0, 512, false },      { "movingGeometry48k", 48000.0, 512, true },
                 { "steady96k", 96000.0, 512, false },      { "steady192k", 192000.0, 512, false },
                 { "steady48kBlock1", 48000.0, 1, false },  { "steady48kBlock7", 48000.0, 7, false },
                 { "steady48kBlock32", 48000.0, 32, false }, { "steady48kBlock33", 48000.0, 33, false },
                 { "steady48kBlock64", 48000.0, 64, false }, { "steady48kBlock1024", 48000.0, 1024, false } };

    for (const auto& row : rows)
        benchmark::RegisterBenchmark ((std::string (row.name) + "/" + simdPathName (path)).c_str(),
                                      [path, row] (benchmark::State& state)
                                      { renderEngine (state, path, row.sampleRate, row.blockSize, row.moveDepth); })
            ->MinTime (1.0);
}

bool pathWanted (SimdPath path)
{
    const char* only = std::getenv ("NIVOLA_SIMD");
    return only == nullptr || std::strcmp (only, simdPathName (path)) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    for (const auto path : { SimdPath::sse2, SimdPath::avx2, SimdPath::avx512 })
        if (simdPathAvailable (path) && pathWanted (path))
            registerEngineRows (path);

    benchmark::RegisterBenchmark ("processorStereo48k", processorStereo48k)->MinTime (1.0);
    benchmark::RegisterBenchmark ("processorMono48k", processorMono48k)->MinTime (1.0);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

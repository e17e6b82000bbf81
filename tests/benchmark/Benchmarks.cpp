// Real-time factors (seconds of audio rendered per second of CPU time on one thread) of the
// engine alone, on every instruction-set path this processor has, and of the plug-in's block
// path around it, and the throughput of reading the largest state accepted, in the shapes that
// cost a reader the most. Run: build/tests/nivola_benchmark
// NIVOLA_SIMD=sse2, avx2 or avx512 in the environment keeps only that path's engine rows.
#include "NivolaProcessor.h"
#include "ReverbEngine.h"
#include "StateReader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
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

// A state the product saved, grown to exactly the size ceiling with copies of one piece of
// content, padded with white space.
std::string stateBlockOfShape (const std::string& piece)
{
    juce::MemoryBlock saved;
    NivolaProcessor().getStateInformation (saved);
    std::string text (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
    const auto rootEnd = text.rfind ("</");
    const auto textSize = maximumStateSize - 9;

    std::string content;

    while (text.size() + content.size() + piece.size() <= textSize)
        content += piece;

    content += std::string (textSize - text.size() - content.size(), ' ');
    text.insert (rootEnd, content);

    std::string block = "VC2!";

    for (int i = 0; i < 4; ++i)
        block += (char) ((text.size() >> (8 * i)) & 0xff);

    return block + text + '\0';
}

std::string repeated (const std::string& text, int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += text;

    return result;
}

std::string attributes (int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"1\"";

    return text;
}

const std::string textNodes = "x<a/>";
const std::string manyElements = "<PARAM id=\"unknown\" value=\"1\"/>";
// Just long enough that a megabyte of them stays under the element limit.
const std::string elementsUnderTheLimit = "<PARAM id=\"unknown\" value=\"111\"/>";
const std::string manyAttributes = "<e" + attributes (maximumForeignNames - 1) + "/>";
const std::string longAttributeValues = "<e v=\"" + std::string (100000, 'v') + "\"/>";
const std::string escapedValues = "<e v=\"" + repeated ("&amp;&#233;&#x20AC;\xc3\xa9", 1000) + "\"/>";
const std::string deepNesting = repeated ("<a>", maximumXmlNesting) + repeated ("</a>", maximumXmlNesting);

void runOnState (benchmark::State& state, const std::string& piece, bool asPresetFile,
                 const std::function<void (NivolaProcessor&, const std::string&)>& read)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    NivolaProcessor processor;
    const auto block = stateBlockOfShape (piece);

    // Refusing costs time too: some shapes are refused only once most of the block is read.
    const auto accepted = asPresetFile ? readPresetState (block.data(), block.size(), parameterIdsOf (processor))
                                       : readHostState (block.data(), block.size(), parameterIdsOf (processor));
    state.SetLabel (accepted.isValid() ? "accepted" : "refused");

    for (auto _ : state)
        read (processor, block);

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.size());
}

// What loading a preset file does once the file is read: the checks, then the restore.
void loadPreset (benchmark::State& state, const std::string& piece)
{
    runOnState (state, piece, true, [] (NivolaProcessor& processor, const std::string& block)
    {
        auto checked = readPresetState (block.data(), block.size(), parameterIdsOf (processor));

        if (checked.isValid())
            processor.restoreState (std::move (checked));
    });
}

void restoreHostState (benchmark::State& state, const std::string& piece)
{
    runOnState (state, piece, false, [] (NivolaProcessor& processor, const std::string& block)
    {
        processor.setStateInformation (block.data(), (int) block.size());
    });
}

// A host saving the project after restoring such a state.
void saveAfterRestore (benchmark::State& state, const std::string& piece)
{
    runOnState (state, piece, false, [] (NivolaProcessor& processor, const std::string& block)
    {
        processor.setStateInformation (block.data(), (int) block.size());
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    });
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

BENCHMARK_CAPTURE (loadPreset, textNodes, textNodes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadPreset, manyElements, manyElements)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadPreset, elementsUnderTheLimit, elementsUnderTheLimit)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadPreset, manyAttributes, manyAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadPreset, longAttributeValues, longAttributeValues)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadPreset, escapedValues, escapedValues)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadPreset, deepNesting, deepNesting)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreHostState, textNodes, textNodes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreHostState, manyElements, manyElements)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreHostState, elementsUnderTheLimit, elementsUnderTheLimit)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreHostState, manyAttributes, manyAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreHostState, longAttributeValues, longAttributeValues)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreHostState, escapedValues, escapedValues)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restoreHostState, deepNesting, deepNesting)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveAfterRestore, manyElements, manyElements)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveAfterRestore, elementsUnderTheLimit, elementsUnderTheLimit)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveAfterRestore, manyAttributes, manyAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveAfterRestore, escapedValues, escapedValues)->Unit (benchmark::kMillisecond);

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

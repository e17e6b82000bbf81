// Real-time factors (seconds of audio rendered per second of CPU time on one thread) of the
// engine alone, on every instruction-set path this processor has, and of the plug-in's block
// path around it; the throughput of reading a state of the largest size accepted, in the shapes
// that cost a reader the most, as a ratio to reading a state that is one comment, and of saving
// each accepted shape, as a ratio to restoring it. Run: build/tests/nivola_benchmark
// NIVOLA_SIMD=sse2, avx2 or avx512 in the environment keeps only that path's engine rows.
#include "NivolaProcessor.h"
#include "ReverbEngine.h"
#include "StateReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double notApplicable = std::numeric_limits<double>::quiet_NaN();

// Every row carries the same counters, so that the CSV output, which takes its columns from the
// first row, holds all rows; a counter that does not apply to a row is NaN there.
// realtime_factor: seconds of audio per second of CPU time. ratio: the row's time against the
// time its name compares it with.
void setCounters (benchmark::State& state, double secondsOfAudio, double ratio)
{
    state.counters["realtime_factor"] = benchmark::Counter (secondsOfAudio, benchmark::Counter::kIsRate);
    state.counters["ratio"] = ratio;
}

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

    setCounters (state, (double) blocks * blockSize / sampleRate, notApplicable);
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

    setCounters (state, (double) blocks * blockSize / sampleRate, notApplicable);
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

std::string nested (int levels, const std::string& open, const std::string& close)
{
    return repeated (open, levels) + repeated (close, levels);
}

// Megabyte shapes, each the costliest of its kind for some part of reading, restoring or saving.
// The comment is the cheapest megabyte of all: the one every other restore is compared with.
struct Shape
{
    const char* name;
    std::string piece;
    std::string rootAttributes = {};
};

const Shape shapes[] = {
    { "comment", "<!--" + std::string (maximumStateSize - 4096, 'c') + "-->" },
    { "textNodes", "x<a/>" },
    { "manyElements", "<PARAM id=\"unknown\" value=\"1\"/>" },
    // Just long enough that a megabyte of them stays under the element limit.
    { "elementsUnderTheLimit", "<PARAM id=\"unknown\" value=\"111\"/>" },
    { "manyAttributes", "<e" + attributes (maximumForeignNames - 1) + "/>" },
    { "longAttributeValues", "<e v=\"" + std::string (100000, 'v') + "\"/>" },
    { "escapedValues", "<e v=\"" + repeated ("&amp;&#233;&#x20AC;\xc3\xa9", 1000) + "\"/>" },
    { "deepNesting", nested (maximumXmlNesting, "<a>", "</a>") },
    // Padded so that a megabyte of them stays under the element limit.
    { "deepNestingUnderTheLimit", nested (maximumXmlNesting, "<a v=\"" + std::string (40, 'a') + "\">", "</a>") },
    { "nestedParamPairs", "<PARAM id=\"room\" value=\"8\"><PARAM id=\"depth\" value=\"0.5\"/></PARAM>" },
    // Base-64 values whose declared byte counts their characters cannot fill, and ones they can.
    { "declaredBinaryOnTheRoot", " ", " base64:blob=\"2000000000.AAAA\"" },
    { "declaredBinaryOnParameters", "<PARAM id=\"room\" value=\"9\" base64:x=\"1000000000.A\"/>" },
    // Padded so that a megabyte of them stays under the element limit.
    { "declaredBinaryOnForeignElements", "<x base64:a=\"2000000000.A\"/>" + std::string (6, ' ') },
    { "fittingBinaryOnForeignElements", "<x base64:a=\"3.AAAA\"/>" + std::string (12, ' ') },
};

// A state the product saved, with the shape's root attributes, grown to exactly the size ceiling
// with copies of its piece of content, padded with white space.
std::string stateBlockOfShape (const Shape& shape)
{
    juce::MemoryBlock saved;
    NivolaProcessor().getStateInformation (saved);
    std::string text (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
    text.insert (text.find ("<NIVOLA_STATE") + std::strlen ("<NIVOLA_STATE"), shape.rootAttributes);
    const auto rootEnd = text.rfind ("</");
    const auto textSize = maximumStateSize - 9;

    std::string content;

    while (text.size() + content.size() + shape.piece.size() <= textSize)
        content += shape.piece;

    content += std::string (textSize - text.size() - content.size(), ' ');
    text.insert (rootEnd, content);

    std::string block = "VC2!";

    for (int i = 0; i < 4; ++i)
        block += (char) ((text.size() >> (8 * i)) & 0xff);

    return block + text + '\0';
}


using StateCall = std::function<void (NivolaProcessor&, const std::string&)>;

// The shortest of several calls: the least disturbed by whatever else the machine does.
double fastestSeconds (NivolaProcessor& processor, const std::string& block, const StateCall& call, int runs)
{
    double fastest = std::numeric_limits<double>::max();

    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        call (processor, block);
        fastest = std::min (fastest, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    return fastest;
}

bool accepts (NivolaProcessor& processor, const std::string& block, bool asPresetFile)
{
    const auto ids = parameterIdsOf (processor);
    return (asPresetFile ? readPresetState (block.data(), block.size(), ids)
                         : readHostState (block.data(), block.size(), ids)).isValid();
}

// What loading a preset file does once the file is read: the checks, then the restore.
void loadPreset (NivolaProcessor& processor, const std::string& block)
{
    auto checked = readPresetState (block.data(), block.size(), parameterIdsOf (processor));

    if (checked.isValid())
        processor.restoreState (std::move (checked));
}

void restoreHostState (NivolaProcessor& processor, const std::string& block)
{
    processor.setStateInformation (block.data(), (int) block.size());
}

// The plug-in's state as JUCE's VST3 host keeps it in a project: in base 64, inside an XML
// document of the host's own, in a binary XML block of its own.
std::string juceHostBlock (const std::string& pluginState)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (pluginState.data(), pluginState.size()).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (head, block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

// A project reopened through JUCE's VST3 host: what the host does with its block before the
// plug-in's restore, as in the measurements made through a host.
void restoreThroughJuceHost (NivolaProcessor& processor, const std::string& hostBlock)
{
    if (const auto head = juce::AudioProcessor::getXmlFromBinary (hostBlock.data(), (int) hostBlock.size()))
    {
        juce::MemoryBlock pluginState;
        pluginState.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
        processor.setStateInformation (pluginState.getData(), (int) pluginState.getSize());
    }
}

void saveState (NivolaProcessor& processor, const std::string&)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    benchmark::DoNotOptimize (saved.getData());
}

// Times call in the benchmark's loop; ratio is its fastest time against the fastest of reference.
// The reference runs before the loop and after it, so that neither side alone meets a cold cache
// or a memory allocator that has yet to settle on the sizes.
void timeAgainst (benchmark::State& state, NivolaProcessor& processor, const std::string& block,
                  const StateCall& call, const std::function<double()>& reference)
{
    double referenceSeconds = reference();
    double fastest = std::numeric_limits<double>::max();

    for (auto _ : state)
        fastest = std::min (fastest, fastestSeconds (processor, block, call, 1));

    referenceSeconds = std::min (referenceSeconds, reference());
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.size());
    setCounters (state, notApplicable, fastest / referenceSeconds);
}

enum class StatePath
{
    presetFile,
    hostState,
    throughJuceHost,
};

// Times reading one shape; ratio is its time against the comment state's, read the same way.
void readShape (benchmark::State& state, const Shape& shape, StatePath path)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    NivolaProcessor processor;
    const bool asPresetFile = path == StatePath::presetFile;
    const auto framed = [path] (const std::string& block) { return path == StatePath::throughJuceHost ? juceHostBlock (block) : block; };
    const StateCall read = asPresetFile                       ? StateCall (loadPreset)
                         : path == StatePath::throughJuceHost ? StateCall (restoreThroughJuceHost)
                                                              : StateCall (restoreHostState);

    // Refusing costs time too: some shapes are refused only once most of the block is read.
    const auto block = stateBlockOfShape (shape);
    state.SetLabel (accepts (processor, block, asPresetFile) ? "accepted" : "refused");

    const auto comment = framed (stateBlockOfShape (shapes[0]));
    timeAgainst (state, processor, framed (block), read, [&] { return fastestSeconds (processor, comment, read, 10); });
}

// Times a host saving the project after restoring the shape; ratio is saving's time against
// restoring's.
void saveShape (benchmark::State& state, const Shape& shape)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    NivolaProcessor processor;
    const auto block = stateBlockOfShape (shape);

    if (! accepts (processor, block, false))
    {
        state.SkipWithError ("a refused state is never saved");
        return;
    }

    // Restoring last leaves the processor holding the shape for the saves.
    timeAgainst (state, processor, block, saveState, [&] { return fastestSeconds (processor, block, restoreHostState, 5); });
}

void registerStateRows()
{
    const std::pair<const char*, StatePath> paths[] = { { "loadPreset/", StatePath::presetFile },
                                                        { "restoreHostState/", StatePath::hostState },
                                                        { "restoreThroughJuceHost/", StatePath::throughJuceHost } };

    for (const auto& [prefix, path] : paths)
        for (const auto& shape : shapes)
            benchmark::RegisterBenchmark ((prefix + std::string (shape.name)).c_str(),
                                          [&shape, path = path] (benchmark::State& state) { readShape (state, shape, path); })
                ->Unit (benchmark::kMillisecond);

    for (const auto& shape : shapes)
        if (NivolaProcessor processor; accepts (processor, stateBlockOfShape (shape), false))
            benchmark::RegisterBenchmark ((std::string ("saveAfterRestore/") + shape.name).c_str(),
                                          [&shape] (benchmark::State& state) { saveShape (state, shape); })
                ->Unit (benchmark::kMillisecond);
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

    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        registerStateRows();
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

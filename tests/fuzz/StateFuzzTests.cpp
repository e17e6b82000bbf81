#include "HangWatchdog.h"
#include "StateInvariants.h"
#include "StateMutator.h"
#include "StateReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Family = StateMutator::Family;
using Bytes = StateMutator::Bytes;

// Iterations per family; NIVOLA_FUZZ_ITERATIONS in the environment runs longer or shorter
// campaigns, NIVOLA_FUZZ_SEED other sequences.
int iterations()
{
    if (const char* text = std::getenv ("NIVOLA_FUZZ_ITERATIONS"))
        return std::max (1, std::atoi (text));

    return NIVOLA_FUZZ_DEFAULT_ITERATIONS;
}

std::uint64_t baseSeed()
{
    if (const char* text = std::getenv ("NIVOLA_FUZZ_SEED"))
        return std::strtoull (text, nullptr, 10);

    return 20240611;
}

// Restored processors cost a little each; checking every saved state again would dominate the
// run for no extra reach.
constexpr int roundTripInterval = 16;

// Far beyond the slowest legitimate restore even in a Debug build with sanitizers.
constexpr std::chrono::seconds hangLimit { 20 };

// Above this size the current state is no longer mutated further, so that content kept from
// earlier rounds cannot pile up.
constexpr size_t largestEvolvedState = 64 * 1024;

Bytes save (NivolaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

void restore (NivolaProcessor& processor, const Bytes& block)
{
    processor.setStateInformation (block.data(), (int) block.size());
}

void setPlain (NivolaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::string replaceAll (std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);

    return text;
}

// Valid states of every kind a host may hold: defaults, several programs, edited values at
// each interface scale, and the legacy and lower-case root tags.
std::vector<Bytes> validStates()
{
    std::vector<Bytes> states;
    NivolaProcessor processor;
    states.push_back (save (processor));

    for (const int program : { 0, 5, 20, 43, 47, 49 })
    {
        processor.setCurrentProgram (program);
        states.push_back (save (processor));
    }

    const float extremes[][4] = { { 0.0f, 4.0f, 0.15f, -24.0f }, { 1.0f, 30.0f, 6.0f, 12.0f } };
    const int scales[] = { 75, 150 };

    for (int i = 0; i < 2; ++i)
    {
        setPlain (processor, "depth", extremes[i][0]);
        setPlain (processor, "room", extremes[i][1]);
        setPlain (processor, "decay", extremes[i][2]);
        setPlain (processor, "output", extremes[i][3]);
        setPlain (processor, "listen", (float) (i * 3));
        setPlain (processor, "bypass", (float) i);
        processor.uiScale = scales[i];
        states.push_back (save (processor));
    }

    const auto text = [] (const Bytes& block) { return std::string (block.begin() + 8, block.end() - 1); };
    states.push_back (wrapXmlText (replaceAll (text (states.back()), "NIVOLA_STATE", "QUILBRANE_STATE")));
    states.push_back (wrapXmlText (replaceAll (text (states.front()), "NIVOLA_STATE", "nivola_state")));
    return states;
}

// The start of an input as text, with bytes outside printable ASCII escaped.
std::string printable (const Bytes& block)
{
    static constexpr size_t shown = 4000;
    std::string text;

    for (size_t i = 0; i < std::min (block.size(), shown); ++i)
    {
        const auto b = block[i];

        if (b >= 32 && b < 127)
        {
            text += (char) b;
        }
        else
        {
            static constexpr char hex[] = "0123456789ABCDEF";
            text += "\\x";
            text += hex[b >> 4];
            text += hex[b & 15];
        }
    }

    return block.size() > shown ? text + "..." : text;
}
} // namespace

class StateFuzzTest : public ::testing::TestWithParam<Family>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_P (StateFuzzTest, AnyDataLeavesALegalPlayableState)
{
    const auto family = GetParam();
    const auto seeds = validStates();
    StateMutator mutator (baseSeed() * 31 + (std::uint64_t) family);

    NivolaProcessor processor;
    constexpr int blockSize = 64;
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    HangWatchdog watchdog (hangLimit);
    const auto start = std::chrono::steady_clock::now();
    double slowestCall = 0.0;
    std::string slowestDescription;
    const auto parameterIds = parameterIdsOf (processor);
    NivolaProcessor reloaded;

    // Each oversized input is a mebibyte, some thousand times the size of the others; inputs at
    // the limits are a few hundred kilobytes to a mebibyte.
    const int count = family == Family::oversized ? std::max (2, iterations() / 50)
                    : family == Family::atLimits  ? std::max (2, iterations() / 20)
                                                  : iterations();

    for (int iteration = 0; iteration < count; ++iteration)
    {
        // Mostly a valid state, sometimes whatever the processor holds after earlier rounds.
        auto current = save (processor);
        const bool evolve = iteration % 4 == 3 && current.size() <= largestEvolvedState;
        const auto& base = evolve ? current : seeds[(size_t) iteration % seeds.size()];

        std::string description;
        const auto input = mutator.mutate (base, family, description);

        watchdog.arm (input, std::string (StateMutator::nameOf (family)) + " iteration "
                                 + std::to_string (iteration) + ": " + description);
        const bool accepted = readHostState (input.data(), input.size(), parameterIds).isValid();
        const bool acceptedAsPreset = readPresetState (input.data(), input.size(), parameterIds).isValid();
        const auto before = std::chrono::steady_clock::now();
        restore (processor, input);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
        watchdog.disarm();

        if (took.count() > slowestCall)
        {
            slowestCall = took.count();
            slowestDescription = description;
        }

        std::string violation;

        if (acceptedAsPreset && ! accepted)
            violation = "accepted as a preset file but refused as host state";

        if (violation.empty() && ! accepted && save (processor) != current)
            violation = "refused data changed the state";

        if (violation.empty())
            violation = findStateViolation (processor);

        if (violation.empty())
            violation = findProcessingViolation (processor, buffer);

        if (violation.empty())
            violation = findSavedStateViolation (processor);

        if (violation.empty() && accepted)
            violation = findRoundTripViolation (processor, reloaded);

        if (violation.empty() && iteration % roundTripInterval == 0)
            violation = findRoundTripViolation (processor);

        if (violation.empty() && iteration % roundTripInterval == 0)
            violation = findSavedBytesViolation (processor);

        if (! violation.empty())
        {
            FAIL() << "iteration " << iteration << " (" << description << "): " << violation
                   << "\ninput: " << printable (input)
                   << "\ninput kept in " << keepFailingInput (input, StateMutator::nameOf (family));
        }
    }

    const std::chrono::duration<double> total = std::chrono::steady_clock::now() - start;
    RecordProperty ("iterations", count);
    RecordProperty ("seconds", std::to_string (total.count()));

    // Inputs reach a few megabytes at most; a restore that takes this long grows faster than its
    // input does.
    EXPECT_LT (slowestCall, 5.0) << "slowest input: " << slowestDescription;
}

INSTANTIATE_TEST_SUITE_P (Families, StateFuzzTest,
                          ::testing::Values (Family::bitFlips, Family::byteEdits, Family::truncation,
                                             Family::lengthField, Family::xmlValues, Family::xmlStructure,
                                             Family::xmlText, Family::randomBytes, Family::oversized,
                                             Family::atLimits),
                          [] (const ::testing::TestParamInfo<Family>& familyInfo)
                          {
                              return std::string (StateMutator::nameOf (familyInfo.param));
                          });

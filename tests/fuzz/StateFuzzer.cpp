#include "StateInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// Notes when a restore hands the parameter state a new tree. Data that is refused leaves the tree
// as it was, and that tree's saved form was checked when it came.
struct RestoreWatch : juce::ValueTree::Listener
{
    bool restored = false;

    void valueTreeRedirected (juce::ValueTree&) override { restored = true; }
};

struct Harness
{
    Harness()
    {
        processor.prepareToPlay (48000.0, buffer.getNumSamples());
        processor.apvts.state.addListener (&watch);
    }

    ~Harness() { processor.apvts.state.removeListener (&watch); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    NivolaProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 64 };
    RestoreWatch watch;
};
} // namespace

// Entry point for coverage-guided fuzzing with libFuzzer. One processor lives across all inputs,
// so that each restore starts from whatever the previous ones left; every input has to leave the
// same invariants standing as in the bounded test, and a violation aborts so that libFuzzer keeps
// the input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static Harness harness;
    auto& processor = harness.processor;

    if (size > (size_t) 0x7fffffff)
        return 0;

    harness.watch.restored = false;
    processor.setStateInformation (data, (int) size);

    auto violation = findStateViolation (processor);

    if (violation.empty())
        violation = findProcessingViolation (processor, harness.buffer);

    if (violation.empty() && harness.watch.restored)
        violation = findSavedStateViolation (processor);

    if (! violation.empty())
    {
        std::fprintf (stderr, "%s\n", violation.c_str());
        std::abort();
    }

    return 0;
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// The values of a program chosen off the plug-in's message thread. They are written silently and
// told, inside the host's call, only to the handler the host gave when it connected. JUCE keeps its
// controller, the handler the host set last, the parameter listeners and the editor in step only
// when a value is announced through the parameter's listeners on the message thread; that is done
// here, once the host has processed a block that began after the change, or after reportDelayMs
// where no block runs. Announced sooner, the values would overwrite an edit that a host made just
// after its call and holds back for its next block.
class UnheardValues : private juce::Timer
{
public:
    static constexpr int reportDelayMs = 100;

    explicit UnheardValues (juce::AudioProcessor& processorToReport);
    ~UnheardValues() override;

    // The thread that wrote the values, right after writing them.
    void programWrittenSilently();

    // A state restored after a silent program replaces its values, and a host restores its
    // controller from the same state, so the program's values are not reported again: a report
    // arriving after the restore would hand a host older values to apply. True once after each
    // silent program: the restored values are then told to the host inside its call as well, or
    // the host might apply the program's values after them.
    bool stateRestored() noexcept;

    // The audio thread, around each block; neither waits nor allocates.
    void blockStarted() noexcept;
    void blockFinished() noexcept;

private:
    static constexpr int pollIntervalMs = 20;

    void timerCallback() override;
    bool mayReport() const noexcept;
    void reportEveryValue();

    juce::AudioProcessor& processor;
    std::atomic<uint32_t> changes { 0 };
    std::atomic<uint32_t> changesBeforeRestore { 0 };
    std::atomic<uint32_t> firstBlockAfterChange { 0 };
    std::atomic<uint32_t> changedAtMs { 0 };
    std::atomic<uint32_t> blocksStarted { 0 };
    std::atomic<uint32_t> blocksFinished { 0 };
    uint32_t reported = 0; // the message thread's own

    JUCE_DECLARE_NON_COPYABLE (UnheardValues)
};

#include "UnheardValues.h"

namespace
{
// Whether counter a has reached b, where both count up and may wrap around.
bool hasReached (uint32_t a, uint32_t b) noexcept
{
    return (int32_t) (a - b) >= 0;
}
} // namespace

UnheardValues::UnheardValues (juce::AudioProcessor& processorToReport)
    : processor (processorToReport)
{
}

UnheardValues::~UnheardValues()
{
    stopTimer();
}

void UnheardValues::programWrittenSilently()
{
    firstBlockAfterChange.store (blocksStarted.load() + 1);
    changedAtMs.store (juce::Time::getMillisecondCounter());
    // Counted last, so that the message thread, once it sees the count, sees this change's block
    // and time too.
    changes.fetch_add (1);
    startTimer (pollIntervalMs);
}

bool UnheardValues::stateRestored() noexcept
{
    const auto counted = changes.load();
    return changesBeforeRestore.exchange (counted) != counted;
}

void UnheardValues::blockStarted() noexcept
{
    blocksStarted.fetch_add (1);
}

void UnheardValues::blockFinished() noexcept
{
    blocksFinished.store (blocksStarted.load());
}

bool UnheardValues::mayReport() const noexcept
{
    return hasReached (blocksFinished.load(), firstBlockAfterChange.load())
        || juce::Time::getMillisecondCounter() - changedAtMs.load() >= (uint32_t) reportDelayMs;
}

void UnheardValues::timerCallback()
{
    const auto seen = changes.load();

    if (seen == changesBeforeRestore.load())
        reported = seen;

    if (seen == reported)
    {
        // A change counted after the look above started the timer itself, either before this stop
        // (seen by the second look) or after it.
        stopTimer();

        if (changes.load() != reported)
            startTimer (pollIntervalMs);

        return;
    }

    if (! mayReport())
        return;

    reported = seen;
    reportEveryValue();
}

void UnheardValues::reportEveryValue()
{
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

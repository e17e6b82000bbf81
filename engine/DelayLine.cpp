/*
 * Sizes, clears and block-writes a DelayLine. Both resize and clear put writePos back to 0, and
 * writeRun wraps writePos just as write does.
 */
#include "DelayLine.h"

#include <algorithm>

void DelayLine::resize (int32_t numSamples)
{
    buffer.resize ((size_t) std::max (numSamples, 0), 0.0f);
    writePos = 0;
}

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writePos = 0;
}

void DelayLine::writeRun (const float* source, int32_t count) noexcept
{
    const auto n = size();

    while (count > 0)
    {
        // Each chunk stops at the buffer's end: with n = 100, writePos 90 and count 20, 10 samples
        // go to the end and 10 to the start.
        const auto chunk = std::min (count, n - writePos);
        copySamples (source, chunk, buffer.data() + writePos);
        source += chunk;
        count -= chunk;
        writePos += chunk;

        if (writePos == n)
            writePos = 0;
    }
}

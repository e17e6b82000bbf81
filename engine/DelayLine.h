#pragma once

#include "EngineMath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The longest stretch of samples that the engine's block-wise loops handle at once.
constexpr int32_t maxRunLength = 64;

// A circular history of samples. read (n) returns the sample written n writes ago.
struct DelayLine
{
    std::vector<float> buffer;
    int32_t writePos = 0;

    // The only operation that allocates.
    void resize (int32_t numSamples);
    void clear() noexcept;

    NIVOLA_INLINE int32_t size() const noexcept { return static_cast<int32_t> (buffer.size()); }

    void write (float x) noexcept
    {
        buffer[(std::size_t) writePos] = x;
        if (++writePos == size())
            writePos = 0;
    }

    float read (int32_t delay) const noexcept
    {
        auto index = writePos - delay;
        if (index < 0)
            index += size();
        return buffer[(std::size_t) index];
    }

    float readInterpolated (float delay) const noexcept
    {
        const auto whole = static_cast<int32_t> (delay);
        const float fraction = delay - static_cast<float> (whole);
        return (1.0f - fraction) * read (whole) + fraction * read (whole + 1);
    }

    // Block forms of the operations above, for loops that handle a run of samples at once.
    void writeRun (const float* source, int32_t count) noexcept;

    // The `count` samples starting at writePos + offset (offset in [-size, 0]), in order: read in
    // place, or copied into `scratch` when they wrap around the end of the buffer.
    NIVOLA_INLINE const float* window (int32_t offset, int32_t count, float* scratch) const noexcept
    {
        auto start = writePos + offset;
        if (start < 0)
            start += size();

        if (start + count <= size())
            return buffer.data() + start;

        const auto head = size() - start;
        for (int32_t k = 0; k < count; ++k)
            scratch[k] = k < head ? buffer[(std::size_t) (start + k)] : buffer[(std::size_t) (k - head)];
        return scratch;
    }

    // The last `count` (at most maxRunLength) writes are a run of samples; out[j * stride]
    // receives what readInterpolated (delay) returned just before the j-th of those writes.
    // Needs delay + count < size.
    NIVOLA_INLINE void readInterpolatedRun (float delay, int32_t count, float* out, int32_t stride = 1) const noexcept
    {
        const auto whole = static_cast<int32_t> (delay);
        const float fraction = delay - static_cast<float> (whole);
        const float keep = 1.0f - fraction;

        // w[j] is the sample at delay whole + 1 for sample j, and at delay whole for sample j - 1.
        float scratch[maxRunLength + 1];
        const float* w = window (-count - whole - 1, count + 1, scratch);

        for (int32_t j = 0; j < count; ++j)
            out[j * stride] = keep * w[j + 1] + fraction * w[j];
    }
};

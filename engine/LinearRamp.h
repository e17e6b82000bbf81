#pragma once

#include "EngineMath.h"

#include <cstdint>

// A linear glide of one value. A glide always ends exactly on its target, so a parameter that
// has settled is bit-identical to the value that was asked for.
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int32_t remaining = 0;

    // Restarts the glide from wherever it is now; a repeated target leaves a glide undisturbed.
    void setTarget (float value, int32_t steps) noexcept
    {
        if (value == target)
            return;

        target = value;
        remaining = steps > 1 ? steps : 1;
        step = (value - current) / static_cast<float> (remaining);
    }

    void snapTo (float value) noexcept
    {
        current = target = value;
        step = 0.0f;
        remaining = 0;
    }

    NIVOLA_INLINE void advance() noexcept
    {
        if (remaining > 0)
        {
            current += step;

            if (--remaining == 0)
                current = target;
        }
    }

    NIVOLA_INLINE bool isGliding() const noexcept { return remaining > 0; }
};

// Advances the glide through `length` samples, writing each sample's value to row[0 .. length),
// then repeats the last value up to row[padded - 1] so that whole vectors can be read. Nothing at
// or past row[padded] is written.
inline void glideRun (LinearRamp& ramp, float* row, int32_t length, int32_t padded) noexcept
{
    int32_t j = 0;

    for (; ramp.isGliding() && j < length; ++j)
    {
        ramp.advance();
        row[j] = ramp.current;
    }

    for (; j < padded; ++j)
        row[j] = ramp.current;
}

// The glide length of every ramp: 30 ms, truncated toward zero, at least one sample.
inline int32_t rampSteps (double sampleRate) noexcept
{
    const auto steps = static_cast<int32_t> (0.03 * sampleRate);
    return steps > 1 ? steps : 1;
}

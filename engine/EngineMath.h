#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Forces inlining even in unoptimised builds. The vector kernels, compiled once per instruction
// set, call only helpers marked so: no out-of-line copy of them is ever emitted.
#define NIVOLA_INLINE inline __attribute__ ((always_inline))

// The one rule every one-pole low-pass of the engine uses to turn a cutoff into its pole
// y = (y - x) * c + x. The cutoff is capped at 0.45 times the rate so the pole stays positive.
inline float onePoleCoefficient (float cutoffHz, double sampleRate) noexcept
{
    const auto rate = static_cast<float> (sampleRate);
    const float cap = 0.45f * rate;
    const float cutoff = cap < cutoffHz ? cap : cutoffHz;
    return std::exp (cutoff * -6.2831855f / rate);
}

// Runs are short, at most a few dozen samples: copied in place rather than through the C
// runtime's memmove, whose call costs more than such a copy in some runtimes. The engine is
// built so that the compiler does not turn this loop back into that call.
NIVOLA_INLINE void copySamples (const float* source, int32_t count, float* destination) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        destination[i] = source[i];
}

// onePoleCoefficient worked out again only when its cutoff or rate changes. Glides rest for long
// stretches, and the exponential costs tens of nanoseconds in some C runtimes.
class CachedOnePoleCoefficient
{
public:
    float operator() (float cutoffHz, double sampleRate) noexcept
    {
        if (! (cutoffHz == lastCutoff && sampleRate == lastRate))
        {
            lastCutoff = cutoffHz;
            lastRate = sampleRate;
            coefficient = onePoleCoefficient (cutoffHz, sampleRate);
        }

        return coefficient;
    }

private:
    float lastCutoff = std::numeric_limits<float>::quiet_NaN();
    double lastRate = 0.0;
    float coefficient = 0.0f;
};

// Every stored filter state and every output passes through here: NaN and infinity never enter
// the engine's memory, and decaying values stop before they become subnormal.
// Written without branches so that loops over many states still vectorise.
NIVOLA_INLINE float flushSample (float x) noexcept
{
    const float magnitude = __builtin_fabsf (x);
    const bool keep = (magnitude > 1.0e-25f) & (magnitude <= std::numeric_limits<float>::max());
    return keep ? x : 0.0f;
}

// condition ? a : b without a branch, for choices that follow the signal and so defeat branch
// prediction.
NIVOLA_INLINE float selectFloat (bool condition, float a, float b) noexcept
{
    uint32_t bitsA, bitsB;
    std::memcpy (&bitsA, &a, sizeof (float));
    std::memcpy (&bitsB, &b, sizeof (float));
    const uint32_t mask = 0u - static_cast<uint32_t> (condition);
    const uint32_t bits = (bitsA & mask) | (bitsB & ~mask);
    float result;
    std::memcpy (&result, &bits, sizeof (float));
    return result;
}

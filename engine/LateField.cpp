/*
 * Sizes, clears and steers the late field. prepare scales the sixteen network lines and each
 * channel's four allpass diffusers to the sample rate, then clears everything through reset.
 * update refreshes the damping coefficient, re-aims the per-line decay and input gain ramps when
 * the decay time changes, and steps the rotation's oscillator. process runs a copy of the input
 * through the diffusers and hands it to the kernels' processLate, which works on the lines, ramps,
 * damping state and rotation kept here.
 */
#include "LateField.h"

#include "EngineMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t lineLengths48k[LateField::numLines] = {
    1103, 1301, 1451, 1601, 1801, 1999, 2203, 2411, 2593, 2801, 3011, 3203, 3413, 3613, 3821, 4001
};
constexpr int32_t diffuserLengthsLeft48k[LateField::numDiffusers] = { 149, 211, 263, 293 };
constexpr int32_t diffuserLengthsRight48k[LateField::numDiffusers] = { 163, 229, 277, 313 };

constexpr float allpassGain = 0.62f;
constexpr double lfoStep = 5.44;
constexpr double floatPi = 3.1415927410125732;

// Rounds a 48 kHz length to the nearest sample at `sampleRate`: 1103 becomes 1013 at 44.1 kHz
// (1013.39) and 2206 at 96 kHz.
int32_t scaledLength (int32_t length48k, double sampleRate)
{
    return static_cast<int32_t> (std::round (length48k * sampleRate / 48000.0));
}
} // namespace

void AllpassStage::process (float* samples, int32_t count) noexcept
{
    alignas (32) float scratch[maxRunLength];
    alignas (32) float written[maxRunLength];

    // A chunk no longer than the delay reads only samples written before the chunk began.
    while (count > 0)
    {
        // Example: a 3-sample stage given 64 samples works through 21 chunks of 3 and a last chunk
        // of 1.
        const int32_t chunk = std::min (count, length);
        const float* delayed = line.window (-length, chunk, scratch);

        for (int32_t j = 0; j < chunk; ++j)
        {
            const float x = samples[j];
            // With y = delayed - g x and x + g y stored back into the line, the stage has the
            // header's transfer function; the caller's buffer receives y.
            const float y = delayed[j] - allpassGain * x;
            written[j] = flushSample (x + allpassGain * y);
            samples[j] = y;
        }

        line.writeRun (written, chunk);
        samples += chunk;
        count -= chunk;
    }
}

void LateField::prepare (double newSampleRate, SimdPath path)
{
    kernels = &vectorKernels (path);
    sampleRate = newSampleRate;

    for (int i = 0; i < numLines; ++i)
    {
        lengths[i] = std::max (scaledLength (lineLengths48k[i], sampleRate), 7);
        lines[i].resize (std::max (lengths[i] + 2, 8));
    }

    const auto prepareDiffusers = [this] (AllpassStage (&stages)[numDiffusers], const int32_t (&lengths48k)[numDiffusers])
    {
        for (int k = 0; k < numDiffusers; ++k)
        {
            stages[k].length = std::max (scaledLength (lengths48k[k], sampleRate), 3);
            stages[k].line.resize (std::max (stages[k].length + 2, 8));
        }
    };

    prepareDiffusers (diffuserLeft, diffuserLengthsLeft48k);
    prepareDiffusers (diffuserRight, diffuserLengthsRight48k);
    reset();
}

void LateField::reset() noexcept
{
    for (auto& line : lines)
        line.clear();

    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserLeft[k].line.clear();
        diffuserRight[k].line.clear();
    }

    for (int i = 0; i < numLines; ++i)
    {
        dampState[i] = 0.0f;
        // These values last only until the first update, which snaps both ramps to their aimed
        // targets because snap is set below.
        decayGain[i].snapTo (0.0f);
        inputGain[i].snapTo (1.0f);
    }

    lfoPhase = 0.0;
    rotSin = 0.0f;
    rotCos = 1.0f;
    snap = true;
}

void LateField::aimGains (float decayT60) noexcept
{
    const auto sr = static_cast<float> (sampleRate);
    const auto steps = rampSteps (sampleRate);

    for (int i = 0; i < numLines; ++i)
    {
        // Loss per pass scaled to the line's length: every line falls 60 dB in decayT60 seconds.
        const float g = std::pow (10.0f, -3.0f * static_cast<float> (lengths[i]) / (sr * decayT60));
        // Worked: a 1103-sample line at 48 kHz with a 2 s decay gives g = 10^(-0.0345) ≈ 0.924 and
        // an input gain of about 0.383. Only the feedback gain is capped at 0.9995; the input gain
        // comes from the uncapped g.
        const float decay = std::min (g, 0.9995f);
        const float input = std::sqrt (std::max (0.0f, 1.0f - g * g));

        decayGain[i].setTarget (decay, steps);
        inputGain[i].setTarget (input, steps);

        if (snap)
        {
            decayGain[i].snapTo (decay);
            inputGain[i].snapTo (input);
        }
    }

    targetsDecayT60 = decayT60;
}

void LateField::update (float decayT60, float dampingHz, float motion) noexcept
{
    dampCoef = dampingCoefficient (dampingHz, sampleRate);

    // An unchanged decay time would give every ramp the target it already has.
    if (snap || decayT60 != targetsDecayT60)
        aimGains (decayT60);

    snap = false;

    lfoPhase += lfoStep / sampleRate;
    if (lfoPhase >= 1.0)
        lfoPhase -= 1.0;

    // The angle swings at most motion × 0.22 radians either way: motion 1 gives ±0.22 rad.
    const float angle = static_cast<float> (std::sin (2.0 * floatPi * lfoPhase)) * (motion * 0.22f);
    rotSin = std::sin (angle);
    rotCos = std::cos (angle);
}

void hadamard16 (float* x) noexcept
{
    for (int h = 1; h < 16; h *= 2)
        for (int b = 0; b < 16; b += 2 * h)
            for (int j = b; j < b + h; ++j)
            {
                const float a = x[j];
                const float c = x[j + h];
                x[j] = a + c;
                x[j + h] = a - c;
            }

    for (int i = 0; i < 16; ++i)
        x[i] *= 0.25f;
}

void LateField::diffuse (float* left, float* right, int32_t count) noexcept
{
    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserLeft[k].process (left, count);
        diffuserRight[k].process (right, count);
    }
}

void LateField::process (const float* inLeft, const float* inRight,
                         float* outLeft, float* outRight, int32_t count) noexcept
{
    alignas (32) float diffused[2][maxRunLength];
    // Copied to scratch because diffuse works in place and the inputs are const; count must fit
    // maxRunLength.
    copySamples (inLeft, count, diffused[0]);
    copySamples (inRight, count, diffused[1]);
    diffuse (diffused[0], diffused[1], count);
    // With no updates, the whole run uses the coefficients set by the last update call.
    kernels->processLate (*this, diffused[0], diffused[1], outLeft, outRight, count, LateFieldUpdates {});
}

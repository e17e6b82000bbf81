#pragma once

#include "DelayLine.h"
#include "LinearRamp.h"
#include "VectorKernels.h"

#include <cstdint>

// The coefficient updates that the late field takes partway through a run: from sample at[i] of
// the run on, those of update (decayT60[i], dampingHz[i], motion[i]). A run of maxRunLength
// samples holds at most two ends of the engine's 32-sample coefficient intervals before its last
// sample.
struct LateFieldUpdates
{
    static constexpr int maxUpdates = 2;

    int count = 0;
    int32_t at[maxUpdates] = {};
    float decayT60[maxUpdates] = {};
    float dampingHz[maxUpdates] = {};
    float motion[maxUpdates] = {};
};

// One diffusion allpass (-g + z^-N) / (1 - g z^-N) with g = 0.62.
struct AllpassStage
{
    DelayLine line;
    int32_t length = 1;

    // Runs `count` samples through the stage in place.
    void process (float* samples, int32_t count) noexcept;
};

// The diffuse tail: a 16-line feedback delay network behind four series allpasses per channel,
// mixed by a Hadamard matrix and turned pair by pair through a slowly swinging angle.
struct LateField
{
    static constexpr int numLines = 16;
    static constexpr int numDiffusers = 4;

    double sampleRate = 48000.0;
    DelayLine lines[numLines];
    int32_t lengths[numLines] = {};
    LinearRamp decayGain[numLines];
    LinearRamp inputGain[numLines];
    alignas (32) float dampState[numLines] = {};
    AllpassStage diffuserLeft[numDiffusers];
    AllpassStage diffuserRight[numDiffusers];
    float dampCoef = 0.0f;
    CachedOnePoleCoefficient dampingCoefficient;
    float rotSin = 0.0f;
    float rotCos = 1.0f;
    double lfoPhase = 0.0;
    bool snap = true;
    float targetsDecayT60 = 0.0f; // the decay time the gain ramps were last aimed at
    const VectorKernels* kernels = nullptr;

    void prepare (double newSampleRate, SimdPath path = fastestSimdPath());
    void reset() noexcept;
    void update (float decayT60, float dampingHz, float motion) noexcept;

    // Renders `count` samples (at most maxRunLength) from the pre-delayed input.
    void process (const float* inLeft, const float* inRight,
                  float* outLeft, float* outRight, int32_t count) noexcept;

    // The first half of process: runs `count` samples (at most maxRunLength) of pre-delayed
    // input through the diffusers, in place. The diffusers never change, so a caller that changes
    // the network's coefficients within a stretch can diffuse the whole stretch at once.
    void diffuse (float* left, float* right, int32_t count) noexcept;

private:
    void aimGains (float decayT60) noexcept;
};

// In-place fast Walsh-Hadamard transform of 16 values in natural order, scaled by 0.25 so that
// it is orthonormal and its own inverse.
void hadamard16 (float* x) noexcept;

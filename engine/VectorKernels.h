#pragma once

#include "DelayLine.h"

#include <cstdint>

struct EarlyReflectionBank;
struct LateField;
struct LateFieldUpdates;
class ReverbEngine;

// The instruction sets that the engine's inner loops are built for. The paths run the same
// filters with the same roundings; only AVX-512, which sums the early reflections sixteen taps to
// a lane, adds their contributions in another order. Each path on its own gives the same bits
// whatever the block sizes.
enum class SimdPath
{
    sse2,
    avx2,
    avx512
};

// The inner loops of one instruction set, each compiled in its own translation unit.
struct VectorKernels
{
    // Renders `count` samples (at most maxRunLength) of the bank from the last `count` writes of
    // the input lines.
    void (*renderBank) (EarlyReflectionBank& bank, const DelayLine (&inputLines)[2],
                        float* left, float* right, int32_t count) noexcept;

    // Runs `count` samples (at most maxRunLength) of diffused input through the late field's
    // network of lines, taking `updates` on the way.
    void (*processLate) (LateField& field, const float* inLeft, const float* inRight,
                         float* outLeft, float* outRight, int32_t count, const LateFieldUpdates& updates) noexcept;

    // The engine's mix of the run in engine.run, from the dry input and the rendered reflections
    // and late field to the output.
    void (*mixRun) (ReverbEngine& engine) noexcept;
};

// True when this processor and its operating system can run the path.
bool simdPathAvailable (SimdPath path) noexcept;

// The widest path that this processor can run.
SimdPath fastestSimdPath() noexcept;

const char* simdPathName (SimdPath path) noexcept;

// The kernels of `path`, or of the fastest available path when this processor cannot run it.
const VectorKernels& vectorKernels (SimdPath path) noexcept;

#pragma once

#include "DelayLine.h"
#include "Settings.h"

#include <cstdint>

// One reflected path: a delayed, low-passed and panned copy of its source's input channel.
struct ReflectionTap
{
    float delaySamples = 1.0f;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float lowpassCoef = 0.0f;
    float lowpassState = 0.0f;
};

// 48 image-source taps: two virtual sources (one per input channel) with 24 first- and
// second-order wall images each. The taps are stored field by field, source 0 first, so that
// the render can run all of them through one vectorisable loop.
struct EarlyReflectionBank
{
    static constexpr int numSources = 2;
    static constexpr int tapsPerSource = 24;
    static constexpr int numTaps = numSources * tapsPerSource;

    alignas (32) float delaySamples[numTaps];
    alignas (32) float gainLeft[numTaps];
    alignas (32) float gainRight[numTaps];
    alignas (32) float lowpassCoef[numTaps];
    alignas (32) float lowpassState[numTaps];

    float minDelayMs = 0.0f;
    float maxDelayMs = 0.0f;
    float lateDelaySamples = 1.0f;
    Settings params;

    EarlyReflectionBank() noexcept { initialiseTaps (numSources); }

    // Puts the 24 taps of each of the first `sources` sources back to unit delay and no gain.
    void initialiseTaps (int sources) noexcept;

    ReflectionTap tap (int source, int index) const noexcept;
    void setTap (int source, int index, const ReflectionTap& value) noexcept;
};

// The room's length for its width: rooms are 1.45 times as long as they are wide.
float roomLength (float roomWidth) noexcept;

// How far in front of the listener the source stands, in metres: 0.75 m at depth 0 and 0.67 of
// the room's length at depth 1. The editor shows this distance.
float sourceDistance (const Settings& settings) noexcept;

// Rewrites the whole bank from the room geometry of `settings` and copies `settings` into
// the bank's params.
void computeBank (EarlyReflectionBank& bank, const Settings& settings, double sampleRate) noexcept;

// The bank is rendered by VectorKernels::renderBank. The input lines already hold the run's
// inputs (the last `count` writes), so sample j reads the history as it stood just before its own
// write.

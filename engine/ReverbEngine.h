#pragma once

#include "DelayLine.h"
#include "EarlyReflectionBank.h"
#include "LateField.h"
#include "LinearRamp.h"
#include "Settings.h"

#include <cstdint>

// Places a dry mono or stereo source in a modelled room: direct sound, two crossfaded
// early-reflection banks, a late field, transient protection, level compensation, low cut,
// bass focus, listen and routing gains, output trim and bypass.
//
// Life cycle: prepare (allocates), reset (clears), setParameters + process per block (never
// allocate, lock or throw). Not thread-safe: one thread at a time.
class ReverbEngine
{
public:
    enum Ramp
    {
        depthRamp, earlyRamp, tailRamp, widthRamp, protectRamp, mixRamp, outputGainRamp,
        sendRamp, bypassRamp, panRamp, airRamp, levellockRamp, lowcutRamp, lowfocusRamp,
        decayRamp, dampingRamp, motionRamp, listenDirectRamp, listenEarlyRamp, listenTailRamp,
        numRamps
    };

    static constexpr int32_t coefficientInterval = maxRunLength;

    void prepare (double newSampleRate, const Settings& settings);
    void reset() noexcept;
    void setParameters (const Settings& settings) noexcept;

    // inRight may be null (mono input); outputs may be the input buffers.
    void process (const float* inLeft, const float* inRight,
                  float* outLeft, float* outRight, int32_t numSamples) noexcept;

    double sampleRate = 48000.0;
    bool prepared = false;
    Settings params;
    DelayLine inputLines[2];
    EarlyReflectionBank banks[2];
    LateField late;
    int32_t activeBank = 0;
    int32_t crossfadeRemaining = 0;
    int32_t crossfadeLength = 2880;
    int32_t coefficientCounter = 0;
    LinearRamp ramps[numRamps];
    float airState[2] = {};
    float lowCutState[2] = {};
    float bassFocusState = 0.0f;
    float airCoef = 0.0f;
    float lowCutCoef = 0.0f;
    float bassFocusCoef = 0.0f;
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    float detectorCoefs[4] = {};

private:
    struct Run;

    enum MixGain
    {
        directGain, earlyGain, tailGain, panLeftGain, panRightGain, airAmountGain, placedGain,
        directSendGain, dryGain, numMixGains
    };

    void updateCoefficients() noexcept;
    float rampTarget (Ramp ramp) const noexcept;
    int32_t nextRunLength (int32_t samplesLeft) const noexcept;
    void renderEarly (Run& run) noexcept;
    static void mixGains (Run& run, int32_t first) noexcept;
    void advanceRamps (Run& run) noexcept;
    void mixRun (Run& run) noexcept;
};

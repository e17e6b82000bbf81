#pragma once

#include "DelayLine.h"
#include "EarlyReflectionBank.h"
#include "LateField.h"
#include "LinearRamp.h"
#include "Settings.h"
#include "VectorKernels.h"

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

    enum MixGain
    {
        directGain, earlyGain, tailGain, panLeftGain, panRightGain, airAmountGain, placedGain,
        directSendGain, dryGain, numMixGains
    };

    // The filter coefficients follow the glides once every this many samples.
    static constexpr int32_t coefficientInterval = 32;
    static_assert (maxRunLength <= LateFieldUpdates::maxUpdates * coefficientInterval,
                   "the late field takes the updates of a run from LateFieldUpdates");

    // Scratch of one run: a stretch of at most maxRunLength samples in which the banks being
    // heard do not change, so each stage can process the whole stretch at once. Rows are padded
    // to whole vectors of eight; the padding holds whatever an earlier run left there and nothing
    // reads it into a result.
    struct Run
    {
        int32_t length = 0;
        int32_t padded = 0; // length rounded up to whole vectors of eight
        alignas (32) float coefficients[3][maxRunLength] = {}; // air, low cut and bass focus, by sample
        alignas (32) float dry[2][maxRunLength] = {};
        alignas (32) float early[2][maxRunLength] = {};
        alignas (32) float preDelayed[2][maxRunLength] = {}; // the late field's input, diffused in place
        alignas (32) float late[2][maxRunLength] = {};
        alignas (32) float rampValues[numRamps][maxRunLength] = {};
        bool rampSettled[numRamps] = {}; // the row holds the glide's settled value in every slot
        alignas (32) float gains[numMixGains][maxRunLength] = {};
        float cosinePan = 0.0f, panCosine = 1.0f; // the last cosine taken, and of which pan
        alignas (32) float transient[maxRunLength] = {};
        alignas (32) float darkened[2][maxRunLength] = {};
        alignas (32) float wet[2][maxRunLength] = {};
        alignas (32) float direct[2][maxRunLength] = {};
        alignas (32) float mid[maxRunLength] = {};
        alignas (32) float widened[maxRunLength] = {};
        alignas (32) float out[2][maxRunLength] = {};
    };

    // Chooses the inner loops of `path` (of the fastest path the processor has when it lacks
    // that one); by default the fastest.
    void prepare (double newSampleRate, const Settings& settings, SimdPath path = fastestSimdPath());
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
    CachedOnePoleCoefficient airCoefficient, lowCutCoefficient, bassFocusCoefficient;
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    float detectorCoefs[4] = {};
    SimdPath simdPath = SimdPath::sse2;
    const VectorKernels* kernels = nullptr;
    Run run;

private:
    void updateCoefficients (int32_t sample) noexcept;
    float rampTarget (Ramp ramp) const noexcept;
    int32_t nextRunLength (int32_t samplesLeft) const noexcept;
    void renderEarly() noexcept;
    void advanceRamps() noexcept;
    void processLateAndCoefficients() noexcept;
};

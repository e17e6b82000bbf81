/*
 * Declares the model's pieces from the bottom up. Free helpers clamp settings, flush samples and
 * derive filter coefficients. A ring-buffer DelayLine and a LinearRamp that steps a value toward
 * its target underlie everything. An EarlyReflectionBank holds per-source taps that computeBank
 * fills and renderBank reads, and a LateField has sixteen delay lines and two four-stage
 * diffusers. ReferenceEngine owns two banks, the late field and one ramp per Ramp entry, reading
 * smoothed values through value while bank geometry comes straight from params.
 */
#pragma once

#include "Settings.h"

#include <cstdint>
#include <utility>
#include <vector>

// A deliberately plain, one-sample-at-a-time model of the reverb engine, written apart from the
// product code so that tests can compare the two sample for sample. Every member is public so a
// test can look inside; nothing here is tuned for speed.
namespace reference
{
using Settings = ::Settings;
using StereoSample = std::pair<float, float>;

Settings sanitise (const Settings& settings);

float flushSample (float x);
float onePoleCoefficient (float cutoffHz, double sampleRate);
int32_t rampSteps (double sampleRate);

struct DelayLine
{
    // A ring buffer, with writePos naming the slot written next.
    std::vector<float> buffer;
    int32_t writePos = 0;

    void resize (int32_t n);
    void clear();
    void write (float x);
    float read (int32_t n) const;
    float readInterpolated (float d) const;
};

struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    // Steps left; zero means current equals target and advance does nothing.
    int32_t remaining = 0;

    void setTarget (float value, int32_t steps);
    void snapTo (float value);
    void advance();
};

//==============================================================================
struct ReflectionTap
{
    // A fractional delay in samples for readInterpolated, and the default of one keeps an
    // uncomputed tap in range.
    float delaySamples = 1.0f;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float lowpassCoef = 0.0f;
    float lowpassState = 0.0f;
};

struct EarlyReflectionBank
{
    // Rows are the two sources, and the 24 columns hold their order 1 and 2 images.
    ReflectionTap taps[2][24];
    float minDelayMs = 0.0f;
    float maxDelayMs = 0.0f;
    // The fractional input delay for the late field, derived from the minimum and maximum delays.
    float lateDelaySamples = 1.0f;
    // The settings this bank was computed from, which geometryEquals checks to decide whether a
    // recompute is needed.
    Settings params;
};

void initialiseTaps (EarlyReflectionBank& bank, int sources);
void computeBank (EarlyReflectionBank& bank, const Settings& settings, double sampleRate);
StereoSample renderBank (EarlyReflectionBank& bank, const DelayLine (&inputLines)[2]);

//==============================================================================
struct AllpassStage
{
    DelayLine line;
    // Delay in samples; prepare gives the line at least length + 2 slots.
    int32_t length = 1;
};

void hadamard16 (float (&x)[16]);

struct LateField
{
    // Lengths at 48000 Hz, which prepare scales to the actual rate.
    static constexpr int32_t lineLengths48k[16] = { 1103, 1301, 1451, 1601, 1801, 1999, 2203, 2411,
                                                     2593, 2801, 3011, 3203, 3413, 3613, 3821, 4001 };
    static constexpr int32_t diffuserLeftLengths48k[4] = { 149, 211, 263, 293 };
    static constexpr int32_t diffuserRightLengths48k[4] = { 163, 229, 277, 313 };

    double sampleRate = 48000.0;
    DelayLine lines[16];
    int32_t lengths[16] = {};
    LinearRamp decayGain[16];
    LinearRamp inputGain[16];
    float dampState[16] = {};
    AllpassStage diffuserLeft[4];
    AllpassStage diffuserRight[4];
    float dampCoef = 0.0f;
    float rotSin = 0.0f;
    float rotCos = 1.0f;
    double lfoPhase = 0.0;
    // When set, the next update jumps gains straight to their targets; reset sets it.
    bool snap = true;

    void prepare (double rate);
    void reset();
    void update (float decayT60, float dampingHz, float motion);
    StereoSample process (float inLeft, float inRight);
};

//==============================================================================
struct ReferenceEngine
{
    // Values index ramps and select the target in rampTarget, so each new entry needs a matching
    // case there.
    enum Ramp
    {
        depth, early, tail, width, protect, mix, outputGain, send, bypass, pan,
        air, levellock, lowcut, lowfocus, decay, damping, motion,
        listenDirect, listenEarly, listenTail,
        numRamps
    };

    double sampleRate = 48000.0;
    bool prepared = false;
    Settings params;
    DelayLine inputLines[2];
    EarlyReflectionBank banks[2];
    LateField late;
    // Index of the bank being heard; the other is idle or crossfading in.
    int32_t activeBank = 0;
    int32_t crossfadeRemaining = 0;
    // The default equals 0.06 s at 48000 Hz, and prepare recomputes it.
    int32_t crossfadeLength = 2880;
    // Counts samples up to 32 between coefficient updates.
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
    // Attack and release for the fast envelope, then attack and release for the slow one.
    float detectorCoefs[4] = {};

    ReferenceEngine();

    void prepare (double rate, const Settings& settings);
    void reset();
    void setParameters (const Settings& settings);
    void process (const float* inL, const float* inR, float* outL, float* outR, int n);

    void updateCoefficients();
    float rampTarget (int ramp) const;
    // Returns the current ramped value, not the target.
    float value (int ramp) const { return ramps[ramp].current; }
};

} // namespace reference

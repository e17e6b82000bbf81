#include "ReverbEngine.h"

#include "EngineMath.h"
#include "Float8.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double minimumRate = 8000.0;
constexpr double maximumRate = 384000.0;
constexpr double historySeconds = 1.25;
constexpr double crossfadeSeconds = 0.06;
constexpr float halfPi = 3.14159265f * 0.5f;

// 1 / (2 pi tau) for the detector's time constants of 1 ms, 25 ms, 40 ms and 160 ms.
constexpr float detectorCutoffs[4] = { 159.15492f, 6.3661976f, 3.9788735f, 0.99471837f };

double clampRate (double rate) noexcept
{
    if (! std::isfinite (rate))
        return 48000.0;

    return std::clamp (rate, minimumRate, maximumRate);
}

float follow (float envelope, float peak, float attack, float release) noexcept
{
    const float c = selectFloat (peak > envelope, attack, release);
    return (envelope - peak) * c + peak;
}

float onePoleStep (float& state, float x, float coef) noexcept
{
    state = flushSample ((state - x) * coef + x);
    return state;
}
} // namespace

// Scratch of one run: a stretch of at most 32 samples in which neither the filter coefficients
// nor the banks being heard change, so each stage can process the whole stretch at once.
struct ReverbEngine::Run
{
    int32_t length = 0;
    int32_t padded = 0; // length rounded up to whole vectors of eight
    bool endsWithUpdate = false;
    alignas (32) float dry[2][maxRunLength];
    alignas (32) float early[2][maxRunLength];
    alignas (32) float preDelayed[2][maxRunLength];
    alignas (32) float late[2][maxRunLength];
    alignas (32) float rampValues[numRamps][maxRunLength];
    alignas (32) float gains[numMixGains][maxRunLength];
    float cosinePan = 0.0f, panCosine = 1.0f; // the last cosine taken, and of which pan
    alignas (32) float transient[maxRunLength];
    alignas (32) float darkened[2][maxRunLength];
    alignas (32) float wet[2][maxRunLength];
    alignas (32) float direct[2][maxRunLength];
    alignas (32) float mid[maxRunLength];
    alignas (32) float widened[maxRunLength];
    alignas (32) float out[2][maxRunLength];
};

void ReverbEngine::prepare (double newSampleRate, const Settings& settings)
{
    sampleRate = clampRate (newSampleRate);
    params = sanitiseSettings (settings);

    const auto historyLength = 8 + static_cast<int32_t> (historySeconds * sampleRate);
    for (auto& line : inputLines)
        line.resize (historyLength);

    late.prepare (sampleRate);
    crossfadeLength = std::max (1, static_cast<int32_t> (crossfadeSeconds * sampleRate));

    for (int i = 0; i < 4; ++i)
        detectorCoefs[i] = onePoleCoefficient (detectorCutoffs[i], sampleRate);

    prepared = true;
    reset();
}

void ReverbEngine::reset() noexcept
{
    if (! prepared)
        return;

    for (auto& line : inputLines)
        line.clear();

    late.reset();
    computeBank (banks[0], params, sampleRate);
    computeBank (banks[1], params, sampleRate);
    activeBank = 0;
    crossfadeRemaining = 0;

    for (int r = 0; r < numRamps; ++r)
        ramps[r].snapTo (rampTarget (static_cast<Ramp> (r)));

    coefficientCounter = 0;
    airState[0] = airState[1] = 0.0f;
    lowCutState[0] = lowCutState[1] = 0.0f;
    bassFocusState = 0.0f;
    fastEnvelope = slowEnvelope = 0.0f;
    updateCoefficients();
}

void ReverbEngine::setParameters (const Settings& settings) noexcept
{
    params = sanitiseSettings (settings);

    if (! prepared)
        return;

    const auto steps = rampSteps (sampleRate);
    for (int r = 0; r < numRamps; ++r)
        ramps[r].setTarget (rampTarget (static_cast<Ramp> (r)), steps);

    // A geometry change that arrives during a crossfade waits for the crossfade to end.
    if (crossfadeRemaining != 0 || sameGeometry (params, banks[activeBank].params))
        return;

    computeBank (banks[1 - activeBank], params, sampleRate);
    crossfadeRemaining = crossfadeLength;
}

float ReverbEngine::rampTarget (Ramp ramp) const noexcept
{
    const auto flag = [] (bool on) { return on ? 1.0f : 0.0f; };

    switch (ramp)
    {
        case depthRamp:        return params.depth;
        case earlyRamp:        return params.early;
        case tailRamp:         return params.tail;
        case widthRamp:        return params.width;
        case protectRamp:      return params.protect;
        case mixRamp:          return params.mix;
        case outputGainRamp:   return std::pow (10.0f, params.output * 0.05f);
        case sendRamp:         return flag (params.routing);
        case bypassRamp:       return flag (params.bypass);
        case panRamp:          return params.pan;
        case airRamp:          return params.air;
        case levellockRamp:    return params.levellock;
        case lowcutRamp:       return params.lowcut;
        case lowfocusRamp:     return params.lowfocus;
        case decayRamp:        return params.decay;
        case dampingRamp:      return params.damping;
        case motionRamp:       return params.motion;
        case listenDirectRamp: return flag (params.listen == 0 || params.listen == 1);
        case listenEarlyRamp:  return flag (params.listen == 0 || params.listen == 2);
        case listenTailRamp:   return flag (params.listen == 0 || params.listen == 3);
        case numRamps:         break;
    }

    return 0.0f;
}

void ReverbEngine::updateCoefficients() noexcept
{
    const float air = ramps[airRamp].current;
    const float depth = ramps[depthRamp].current;
    airCoef = onePoleCoefficient (20000.0f / (air * depth * 5.0f + 1.0f), sampleRate);
    lowCutCoef = onePoleCoefficient (ramps[lowcutRamp].current, sampleRate);
    bassFocusCoef = onePoleCoefficient (ramps[lowfocusRamp].current, sampleRate);
    late.update (ramps[decayRamp].current, ramps[dampingRamp].current, ramps[motionRamp].current);
}

int32_t ReverbEngine::nextRunLength (int32_t samplesLeft) const noexcept
{
    auto length = std::min (samplesLeft, coefficientInterval - coefficientCounter);

    if (crossfadeRemaining > 0)
        length = std::min (length, crossfadeRemaining);

    return length;
}

void ReverbEngine::process (const float* inLeft, const float* inRight,
                            float* outLeft, float* outRight, int32_t numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || inLeft == nullptr || outLeft == nullptr || outRight == nullptr)
        return;

    Run run {};

    for (int32_t done = 0; done < numSamples; done += run.length)
    {
        run.length = nextRunLength (numSamples - done);
        run.padded = (run.length + 7) & ~7;
        run.endsWithUpdate = coefficientCounter + run.length == coefficientInterval;

        for (int32_t j = 0; j < run.length; ++j)
        {
            run.dry[0][j] = flushSample (inLeft[done + j]);
            run.dry[1][j] = inRight != nullptr ? flushSample (inRight[done + j]) : run.dry[0][j];
        }

        // The taps and the pre-delay read the history as it stood before each sample's own write.
        inputLines[0].writeRun (run.dry[0], run.length);
        inputLines[1].writeRun (run.dry[1], run.length);

        renderEarly (run);
        late.process (run.preDelayed[0], run.preDelayed[1], run.late[0], run.late[1], run.length);
        mixRun (run);
        std::copy_n (run.out[0], run.length, outLeft + done);
        std::copy_n (run.out[1], run.length, outRight + done);

        coefficientCounter = run.endsWithUpdate ? 0 : coefficientCounter + run.length;
    }
}

void ReverbEngine::renderEarly (Run& run) noexcept
{
    auto& active = banks[activeBank];
    const auto n = run.length;

    renderBank (active, inputLines, run.early[0], run.early[1], n);
    inputLines[0].readInterpolatedRun (active.lateDelaySamples, n, run.preDelayed[0]);
    inputLines[1].readInterpolatedRun (active.lateDelaySamples, n, run.preDelayed[1]);

    if (crossfadeRemaining == 0)
        return;

    auto& incoming = banks[1 - activeBank];
    alignas (32) float fading[2][maxRunLength];
    alignas (32) float fadingDelayed[2][maxRunLength];
    renderBank (incoming, inputLines, fading[0], fading[1], n);
    inputLines[0].readInterpolatedRun (incoming.lateDelaySamples, n, fadingDelayed[0]);
    inputLines[1].readInterpolatedRun (incoming.lateDelaySamples, n, fadingDelayed[1]);

    const auto length = static_cast<float> (crossfadeLength);

    for (int32_t j = 0; j < n; ++j)
    {
        // Smoothstep from 0 on the first sample to just below 1 on the last.
        const float e = 1.0f - static_cast<float> (crossfadeRemaining - j) / length;
        const float w = e * e * (3.0f - 2.0f * e);

        for (int c = 0; c < 2; ++c)
        {
            run.early[c][j] += (fading[c][j] - run.early[c][j]) * w;
            run.preDelayed[c][j] += (fadingDelayed[c][j] - run.preDelayed[c][j]) * w;
        }
    }

    crossfadeRemaining -= n;

    if (crossfadeRemaining > 0)
        return;

    activeBank = 1 - activeBank;

    // The geometry moved on while this crossfade ran: fade towards the latest one next.
    if (! sameGeometry (params, banks[activeBank].params))
    {
        computeBank (banks[1 - activeBank], params, sampleRate);
        crossfadeRemaining = crossfadeLength;
    }
}

// Advances the glides through the run, keeping each sample's values.
void ReverbEngine::advanceRamps (Run& run) noexcept
{
    for (int r = 0; r < numRamps; ++r)
        glideRun (ramps[r], run.rampValues[r], run.length, run.padded);
}

// Everything the mix takes from the glides, for eight samples from `first`.
NIVOLA_INLINE void ReverbEngine::mixGains (Run& run, int32_t first) noexcept
{
    const auto value = [&] (Ramp r) { return load8 (run.rampValues[r] + first); };
    const auto store = [&] (MixGain g, Float8 v) { store8 (run.gains[g] + first, v); };

    const Float8 depth = value (depthRamp);
    const Float8 early = value (earlyRamp);
    const Float8 tail = value (tailRamp);
    const Float8 gd = 1.0f / (4.0f * depth + 1.0f);
    const Float8 ge = 0.88f * depth + 0.12f;
    const Float8 gt = 0.68f * depth + 0.12f;

    // Level compensation keeps the placed scene's energy steady as the distance changes.
    const Float8 energy = max8 ((ge * early) * (ge * early) + gd * gd + (gt * tail) * (gt * tail), broadcast8 (0.04f));
    const Float8 compensation = 1.0f + value (levellockRamp) * (1.0f / sqrt8 (energy) - 1.0f);

    // Only the channel away from the source is attenuated.
    const Float8 pan = value (panRamp);
    Float8 panLeft, panRight;
    for (int k = 0; k < 8; ++k)
    {
        if (pan[k] != run.cosinePan)
        {
            run.cosinePan = pan[k];
            run.panCosine = std::cos (pan[k] * halfPi);
        }

        panLeft[k] = pan[k] > 0.0f ? run.panCosine : 1.0f;
        panRight[k] = pan[k] < 0.0f ? run.panCosine : 1.0f;
    }

    const Float8 mix = value (mixRamp);
    const Float8 send = value (sendRamp);

    store (directGain, gd * value (listenDirectRamp));
    store (earlyGain, early * ge * value (listenEarlyRamp));
    store (tailGain, tail * gt * value (listenTailRamp));
    store (panLeftGain, panLeft);
    store (panRightGain, panRight);
    store (airAmountGain, depth * value (airRamp));
    store (placedGain, mix * compensation);
    store (directSendGain, 1.0f - send);
    store (dryGain, (1.0f - mix) * (1.0f - send));
}

NIVOLA_VECTOR_CLONES
void ReverbEngine::mixRun (Run& run) noexcept
{
    advanceRamps (run);
    for (int32_t j = 0; j < run.padded; j += 8)
        mixGains (run, j);

    // The coefficient update of a run's last sample comes after that sample's glides have moved
    // and before its filters run.
    const float before[3] = { airCoef, lowCutCoef, bassFocusCoef };
    if (run.endsWithUpdate)
        updateCoefficients();
    const float after[3] = { airCoef, lowCutCoef, bassFocusCoef };
    const int32_t last = run.length - 1;
    const auto coefficient = [&] (int32_t j, int k) { return run.endsWithUpdate && j == last ? after[k] : before[k]; };

    // Transient detector and air low-pass: recursive, one sample after another, on local copies
    // of the states so that they stay in registers.
    float fast = fastEnvelope, slow = slowEnvelope, airL = airState[0], airR = airState[1];

    for (int32_t j = 0; j < run.length; ++j)
    {
        const float xL = run.dry[0][j];
        const float xR = run.dry[1][j];
        const float peak = std::max (std::fabs (xR), std::fabs (xL));
        fast = follow (fast, peak, detectorCoefs[0], detectorCoefs[1]);
        slow = follow (slow, peak, detectorCoefs[2], detectorCoefs[3]);
        run.transient[j] = std::clamp ((fast - slow) / (fast + 0.000001f), 0.0f, 1.0f);
        run.darkened[0][j] = onePoleStep (airL, xL, coefficient (j, 0));
        run.darkened[1][j] = onePoleStep (airR, xR, coefficient (j, 0));
    }

    fastEnvelope = fast;
    slowEnvelope = slow;
    airState[0] = airL;
    airState[1] = airR;

    // Direct sound and wet sum, eight samples at a time.
    for (int32_t j = 0; j < run.padded; j += 8)
    {
        const auto gain = [&] (MixGain k) { return load8 (run.gains[k] + j); };
        const auto ramp = [&] (Ramp r) { return load8 (run.rampValues[r] + j); };
        const Float8 transient = load8 (run.transient + j);
        const Float8 earlyDuck = 1.0f - 0.3f * ramp (protectRamp) * transient;
        const Float8 tailDuck = 1.0f - 0.8f * ramp (protectRamp) * transient;

        for (int c = 0; c < 2; ++c)
        {
            const Float8 x = load8 (run.dry[c] + j);
            const Float8 pan = gain (c == 0 ? panLeftGain : panRightGain);
            store8 (run.direct[c] + j, (x + (load8 (run.darkened[c] + j) - x) * gain (airAmountGain)) * pan * gain (directGain));
            store8 (run.wet[c] + j, gain (earlyGain) * load8 (run.early[c] + j) * earlyDuck
                                        + gain (tailGain) * load8 (run.late[c] + j) * tailDuck);
        }
    }

    // Wet low cut and bass focus: recursive again.
    float lowCutL = lowCutState[0], lowCutR = lowCutState[1], bass = bassFocusState;

    for (int32_t j = 0; j < run.length; ++j)
    {
        const float wetL = run.wet[0][j];
        const float wetR = run.wet[1][j];
        const float highL = wetL - onePoleStep (lowCutL, wetL, coefficient (j, 1));
        const float highR = wetR - onePoleStep (lowCutR, wetR, coefficient (j, 1));

        // Below the focus frequency the wet signal becomes mono; above it the side is widened.
        const float side = (highL - highR) * 0.5f;
        run.mid[j] = (highR + highL) * 0.5f;
        run.widened[j] = (side - onePoleStep (bass, side, coefficient (j, 2))) * run.rampValues[widthRamp][j];
    }

    lowCutState[0] = lowCutL;
    lowCutState[1] = lowCutR;
    bassFocusState = bass;

    // Placement amount, routing, output gain and bypass.
    for (int32_t j = 0; j < run.padded; j += 8)
    {
        const auto gain = [&] (MixGain k) { return load8 (run.gains[k] + j); };
        const auto ramp = [&] (Ramp r) { return load8 (run.rampValues[r] + j); };
        const Float8 bypass = ramp (bypassRamp);
        const Int8 bypassed = bypass == 1.0f;
        const Float8 mid = load8 (run.mid + j);
        const Float8 widened = load8 (run.widened + j);

        for (int c = 0; c < 2; ++c)
        {
            const Float8 x = load8 (run.dry[c] + j);
            const Float8 wet = c == 0 ? mid + widened : mid - widened;
            const Float8 y = ramp (outputGainRamp) * (gain (placedGain) * (load8 (run.direct[c] + j) * gain (directSendGain) + wet)
                                                  + gain (dryGain) * x);
            const Float8 blended = flush8 (y + (x - y) * bypass);
            store8 (run.out[c] + j, (Float8) (((Int8) x & bypassed) | ((Int8) blended & ~bypassed)));
        }
    }
}

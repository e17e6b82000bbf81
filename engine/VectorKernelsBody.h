// The engine's inner loops, compiled once per instruction set: each VectorKernels*.cpp file sets
// NIVOLA_KERNEL_NAMESPACE and includes this file, and the build gives each of them its own
// instruction-set options. Everything defined here has internal linkage, and every helper that
// it takes from the engine's headers is always inlined, so that the linker never meets two
// differently compiled copies of one inline function and keeps the wider one for everybody.
// No standard-library function is called for the same reason.

#include "EarlyReflectionBank.h"
#include "EngineMath.h"
#include "Float8.h"
#include "LateField.h"
#include "ReverbEngine.h"
#include "VectorKernels.h"

namespace NIVOLA_KERNEL_NAMESPACE
{
namespace
{
#include "VectorKernelLanes.h"

// out[j] = the sum of the lanes of sums[j], added pairwise, for the first `count` samples. Eight
// samples at a time, the vectors are turned so that each lane holds one sample and then added
// pairwise, which gives the same bits without a horizontal sum per sample. sums holds whole
// vectors of eight samples.
NIVOLA_INLINE void addAcross (const Float8* sums, int32_t count, float* out) noexcept
{
    for (int32_t j = 0; j < count; j += 8)
    {
        alignas (32) float turned[8][8];
        const Float8 rows[8] = { sums[j], sums[j + 1], sums[j + 2], sums[j + 3],
                                 sums[j + 4], sums[j + 5], sums[j + 6], sums[j + 7] };
        turn8 (rows, turned[0], 8);

        const Float8 lanes[8] = { load8 (turned[0]), load8 (turned[1]), load8 (turned[2]), load8 (turned[3]),
                                  load8 (turned[4]), load8 (turned[5]), load8 (turned[6]), load8 (turned[7]) };
        alignas (32) float total[8];
        store8 (total, addPairwise (lanes));

        for (int32_t k = 0; k < 8 && j + k < count; ++k)
            out[j + k] = total[k];
    }
}

// DelayLine::readInterpolatedRun for whole vectors: the samples past `count` up to the next
// multiple of eight read later history (or older, where the window wraps) that nothing uses, so
// that no run length needs a scalar tail.
NIVOLA_INLINE void readInterpolatedPadded (const DelayLine& line, float delay, int32_t count, float* out) noexcept
{
    const auto whole = static_cast<int32_t> (delay);
    const float fraction = delay - static_cast<float> (whole);
    const float keep = 1.0f - fraction;
    const int32_t padded = (count + 7) & ~7;

    float scratch[maxRunLength + 1];
    const float* w = line.window (-count - whole - 1, padded + 1, scratch);

    for (int32_t j = 0; j < padded; j += 8)
        store8 (out + j, keep * load8 (w + j + 1) + fraction * load8 (w + j));
}

//==============================================================================
void renderBank (EarlyReflectionBank& bank, const DelayLine (&inputLines)[2],
                 float* left, float* right, int32_t count) noexcept
{
    constexpr int numTaps = EarlyReflectionBank::numTaps;
    constexpr int groups = numTaps / wideLanes;

    // Each tap's inputs are read along time, then turned sample-major so that the filters
    // below run across taps. Samples past `count` are padding that nothing uses.
    alignas (32) float byTap[numTaps][maxRunLength];
    alignas (32) float inputs[maxRunLength][numTaps];
    const int32_t padded = (count + 7) & ~7;

    for (int t = 0; t < numTaps; ++t)
        readInterpolatedPadded (inputLines[t / EarlyReflectionBank::tapsPerSource], bank.delaySamples[t], count, byTap[t]);

    for (int t = 0; t < numTaps; t += 8)
        for (int32_t j = 0; j < padded; j += 8)
        {
            const Float8 rows[8] = { load8 (byTap[t] + j), load8 (byTap[t + 1] + j), load8 (byTap[t + 2] + j),
                                     load8 (byTap[t + 3] + j), load8 (byTap[t + 4] + j), load8 (byTap[t + 5] + j),
                                     load8 (byTap[t + 6] + j), load8 (byTap[t + 7] + j) };
            turn8 (rows, &inputs[j][t], numTaps);
        }

    Wide state[groups], coef[groups], gainLeft[groups], gainRight[groups];

    for (int g = 0; g < groups; ++g)
    {
        state[g] = loadLanes<Wide> (bank.lowpassState + wideLanes * g);
        coef[g] = loadLanes<Wide> (bank.lowpassCoef + wideLanes * g);
        gainLeft[g] = loadLanes<Wide> (bank.gainLeft + wideLanes * g);
        gainRight[g] = loadLanes<Wide> (bank.gainRight + wideLanes * g);
    }

    Float8 sumsLeft[maxRunLength], sumsRight[maxRunLength];

    for (int32_t j = 0; j < count; ++j)
    {
        Wide sumLeft {}, sumRight {};

        for (int g = 0; g < groups; ++g)
        {
            const Wide x = loadLanes<Wide> (inputs[j] + wideLanes * g);
            state[g] = flushVector ((state[g] - x) * coef[g] + x);
            sumLeft += state[g] * gainLeft[g];
            sumRight += state[g] * gainRight[g];
        }

        sumsLeft[j] = foldToEight (sumLeft);
        sumsRight[j] = foldToEight (sumRight);
    }

    for (int32_t j = count; j < padded; ++j)
        sumsLeft[j] = sumsRight[j] = Float8 {};

    addAcross (sumsLeft, count, left);
    addAcross (sumsRight, count, right);

    for (int g = 0; g < groups; ++g)
        storeLanes (bank.lowpassState + wideLanes * g, state[g]);
}

//==============================================================================
// Output and input signs of line i come from its bits: bit 0 negates the left output, bit 1 the
// right output, bit 2 the left input and bit 3 the right input.
constexpr float signOfBit (int line, int bit) { return ((line >> bit) & 1) != 0 ? -1.0f : 1.0f; }

constexpr int lineVectors = LateField::numLines / wideLanes;

struct LineConstants
{
    alignas (32) float alternating[16] {}; // -1, 1, -1, 1, ...
    alignas (32) float signs[4][16] {};    // by bit: 1 where a line's bit is clear, -1 where set
    alignas (32) float outLeft[LateField::numLines] {};
    alignas (32) float outRight[LateField::numLines] {};
    alignas (32) float inLeft[LateField::numLines] {};
    alignas (32) float inRight[LateField::numLines] {};

    constexpr LineConstants()
    {
        for (int i = 0; i < LateField::numLines; ++i)
        {
            alternating[i] = (i & 1) != 0 ? 1.0f : -1.0f;
            for (int bit = 0; bit < 4; ++bit)
                signs[bit][i] = signOfBit (i, bit);
            outLeft[i] = signOfBit (i, 0);
            outRight[i] = signOfBit (i, 1);
            inLeft[i] = signOfBit (i, 2);
            inRight[i] = signOfBit (i, 3);
        }
    }
};

constexpr LineConstants signs;

#ifdef __AVX512F__
// The Hadamard transform of all sixteen lines in one vector, each butterfly taking the sum into
// the lower line and the difference into the upper one, in the order of the scalar transform.
NIVOLA_INLINE void hadamardLines (Wide (&u)[lineVectors]) noexcept
{
    const auto sign = [] (int bit) { return loadLanes<Wide> (signs.signs[bit]); };
    Wide x = u[0];
    x = __builtin_shufflevector (x, x, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14) + x * sign (0);
    x = __builtin_shufflevector (x, x, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13) + x * sign (1);
    x = __builtin_shufflevector (x, x, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11) + x * sign (2);
    x = __builtin_shufflevector (x, x, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7) + x * sign (3);
    u[0] = x * 0.25f;
}

NIVOLA_INLINE Wide swapPairs (Wide x) noexcept
{
    return __builtin_shufflevector (x, x, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
}
#else
// The same transform on lines 0..7 in u[0] and 8..15 in u[1], butterfly for butterfly the same
// sums.
NIVOLA_INLINE void hadamardLines (Wide (&u)[lineVectors]) noexcept
{
    const auto butterflies = [] (Float8 x)
    {
        x = swapAdjacent (x) + x * load8 (signs.signs[0]);
        x = swapAdjacentPairs (x) + x * load8 (signs.signs[1]);
        return swapHalves (x) + x * load8 (signs.signs[2]);
    };

    const Float8 low = butterflies (u[0]);
    const Float8 high = butterflies (u[1]);
    u[0] = (low + high) * 0.25f;
    u[1] = (low - high) * 0.25f;
}

NIVOLA_INLINE Wide swapPairs (Wide x) noexcept
{
    return swapAdjacent (x);
}
#endif

// The coefficients of the late field's network in whole vectors, taken again after each update.
struct NetworkCoefficients
{
    Wide damping, cosine, signedSine;

    explicit NetworkCoefficients (const LateField& field) noexcept
    {
        for (int k = 0; k < wideLanes; ++k)
        {
            damping[k] = field.dampCoef;
            cosine[k] = field.rotCos;
            signedSine[k] = signs.alternating[k] * field.rotSin;
        }
    }
};

// Turns each pair (a, b) of lines through the angle whose sine and cosine are given.
NIVOLA_INLINE Wide rotatePairs (Wide x, const NetworkCoefficients& c) noexcept
{
    return x * c.cosine + swapPairs (x) * c.signedSine;
}

void processLate (LateField& field, const float* inLeft, const float* inRight,
                  float* outLeft, float* outRight, int32_t count, const LateFieldUpdates& updates) noexcept
{
    constexpr int numLines = LateField::numLines;

    // Every line is longer than a run (184 samples at the lowest rate), so the whole run can be
    // read before any of it is written back.
    alignas (32) float scratch[numLines][maxRunLength];
    alignas (32) float delayed[maxRunLength][numLines];
    alignas (32) float feedback[maxRunLength][numLines];
    const int32_t padded = (count + 7) & ~7;

    // Read along each line, then turned sample-major so that the network runs across lines.
    // The padding past `count` reads older history that nothing uses.
    const float* rows[numLines];
    for (int i = 0; i < numLines; ++i)
        rows[i] = field.lines[i].window (-field.lengths[i], padded, scratch[i]);

    for (int first = 0; first < numLines; first += 8)
        for (int32_t j = 0; j < padded; j += 8)
        {
            const float* const* r = rows + first;
            const Float8 block[8] = { load8 (r[0] + j), load8 (r[1] + j), load8 (r[2] + j), load8 (r[3] + j),
                                      load8 (r[4] + j), load8 (r[5] + j), load8 (r[6] + j), load8 (r[7] + j) };
            turn8 (block, &delayed[j][first], numLines);
        }

    // The outputs need only the lines as read, so they are taken eight samples at a time along
    // the lines, in the order of a per-sample sum of lines i and i + 8 followed by a pairwise sum
    // of the eight lanes.
    for (int32_t j = 0; j < padded; j += 8)
    {
        Float8 left[8], right[8];
        for (int k = 0; k < 8; ++k)
        {
            const Float8 low = load8 (rows[k] + j), high = load8 (rows[k + 8] + j);
            left[k] = low * (signs.outLeft[k] * 0.25f) + high * (signs.outLeft[k + 8] * 0.25f);
            right[k] = low * (signs.outRight[k] * 0.25f) + high * (signs.outRight[k + 8] * 0.25f);
        }

        alignas (32) float totals[2][8];
        store8 (totals[0], addPairwise (left));
        store8 (totals[1], addPairwise (right));

        for (int32_t k = 0; k < 8 && j + k < count; ++k)
        {
            outLeft[j + k] = totals[0][k];
            outRight[j + k] = totals[1][k];
        }
    }

    const auto anyGliding = [&field]
    {
        bool gliding = false;
        for (int i = 0; i < numLines; ++i)
            gliding = gliding || field.decayGain[i].isGliding() || field.inputGain[i].isGliding();
        return gliding;
    };
    bool gliding = anyGliding();

    alignas (32) float decay[numLines];
    alignas (32) float inject[numLines];
    const auto takeGains = [&]
    {
        for (int i = 0; i < numLines; ++i)
        {
            decay[i] = field.decayGain[i].current;
            inject[i] = field.inputGain[i].current * 0.25f;
        }
    };
    takeGains();

    NetworkCoefficients coefficients (field);
    Wide damp[lineVectors];
    for (int b = 0; b < lineVectors; ++b)
        damp[b] = loadLanes<Wide> (field.dampState + wideLanes * b);

    for (int32_t j = 0, nextUpdate = 0; j < count; ++j)
    {
        if (nextUpdate < updates.count && j == updates.at[nextUpdate])
        {
            field.update (updates.decayT60[nextUpdate], updates.dampingHz[nextUpdate], updates.motion[nextUpdate]);
            ++nextUpdate;
            coefficients = NetworkCoefficients (field);
            gliding = anyGliding();
            takeGains();
        }

        if (gliding)
        {
            for (int i = 0; i < numLines; ++i)
            {
                field.decayGain[i].advance();
                field.inputGain[i].advance();
            }
            takeGains();
        }

        Wide u[lineVectors];
        for (int b = 0; b < lineVectors; ++b)
        {
            const Wide v = loadLanes<Wide> (delayed[j] + wideLanes * b);
            damp[b] = flushVector ((damp[b] - v) * coefficients.damping + v);
            u[b] = damp[b] * loadLanes<Wide> (decay + wideLanes * b);
        }

        hadamardLines (u);

        const float dL = inLeft[j];
        const float dR = inRight[j];

        for (int b = 0; b < lineVectors; ++b)
        {
            const auto lanes = [b] (const float* row) { return loadLanes<Wide> (row + wideLanes * b); };
            const Wide rotated = rotatePairs (u[b], coefficients);
            storeLanes (feedback[j] + wideLanes * b,
                        flushVector (rotated + lanes (inject) * (lanes (signs.inLeft) * dL + lanes (signs.inRight) * dR)));
        }
    }

    for (int b = 0; b < lineVectors; ++b)
        storeLanes (field.dampState + wideLanes * b, damp[b]);

    alignas (32) float byLine[numLines][maxRunLength];

    for (int32_t j = 0; j < padded; j += 8)
        for (int first = 0; first < numLines; first += 8)
        {
            const Float8 block[8] = { load8 (feedback[j] + first), load8 (feedback[j + 1] + first),
                                      load8 (feedback[j + 2] + first), load8 (feedback[j + 3] + first),
                                      load8 (feedback[j + 4] + first), load8 (feedback[j + 5] + first),
                                      load8 (feedback[j + 6] + first), load8 (feedback[j + 7] + first) };
            turn8 (block, &byLine[first][j], maxRunLength);
        }

    for (int i = 0; i < numLines; ++i)
        field.lines[i].writeRun (byLine[i], count);
}

//==============================================================================
using Run = ReverbEngine::Run;
using Ramp = ReverbEngine::Ramp;
using MixGain = ReverbEngine::MixGain;

constexpr float halfPi = 3.14159265f * 0.5f;

NIVOLA_INLINE float follow (float envelope, float peak, float attack, float release) noexcept
{
    const float c = selectFloat (peak > envelope, attack, release);
    return (envelope - peak) * c + peak;
}

NIVOLA_INLINE float onePoleStep (float& state, float x, float coef) noexcept
{
    state = flushSample ((state - x) * coef + x);
    return state;
}

NIVOLA_INLINE float clampUnit (float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Everything the mix takes from the glides, for eight samples from `first`.
NIVOLA_INLINE void mixGains (Run& run, int32_t first) noexcept
{
    const auto value = [&] (Ramp r) { return load8 (run.rampValues[r] + first); };
    const auto store = [&] (MixGain g, Float8 v) { store8 (run.gains[g] + first, v); };

    const Float8 depth = value (ReverbEngine::depthRamp);
    const Float8 early = value (ReverbEngine::earlyRamp);
    const Float8 tail = value (ReverbEngine::tailRamp);
    const Float8 gd = 1.0f / (4.0f * depth + 1.0f);
    const Float8 ge = 0.88f * depth + 0.12f;
    const Float8 gt = 0.68f * depth + 0.12f;

    // Level compensation keeps the placed scene's energy steady as the distance changes.
    const Float8 energy = max8 ((ge * early) * (ge * early) + gd * gd + (gt * tail) * (gt * tail), broadcast8 (0.04f));
    const Float8 compensation = 1.0f + value (ReverbEngine::levellockRamp) * (1.0f / sqrt8 (energy) - 1.0f);

    // Only the channel away from the source is attenuated.
    const Float8 pan = value (ReverbEngine::panRamp);
    Float8 panLeft, panRight;
    for (int k = 0; k < 8; ++k)
    {
        if (pan[k] != run.cosinePan)
        {
            run.cosinePan = pan[k];
            run.panCosine = __builtin_cosf (pan[k] * halfPi);
        }

        panLeft[k] = pan[k] > 0.0f ? run.panCosine : 1.0f;
        panRight[k] = pan[k] < 0.0f ? run.panCosine : 1.0f;
    }

    const Float8 mix = value (ReverbEngine::mixRamp);
    const Float8 send = value (ReverbEngine::sendRamp);

    store (ReverbEngine::directGain, gd * value (ReverbEngine::listenDirectRamp));
    store (ReverbEngine::earlyGain, early * ge * value (ReverbEngine::listenEarlyRamp));
    store (ReverbEngine::tailGain, tail * gt * value (ReverbEngine::listenTailRamp));
    store (ReverbEngine::panLeftGain, panLeft);
    store (ReverbEngine::panRightGain, panRight);
    store (ReverbEngine::airAmountGain, depth * value (ReverbEngine::airRamp));
    store (ReverbEngine::placedGain, mix * compensation);
    store (ReverbEngine::directSendGain, 1.0f - send);
    store (ReverbEngine::dryGain, (1.0f - mix) * (1.0f - send));
}

void mixRun (ReverbEngine& engine) noexcept
{
    auto& run = engine.run;

    for (int32_t j = 0; j < run.padded; j += 8)
        mixGains (run, j);

    // Transient detector and air low-pass: recursive, one sample after another, on local copies
    // of the states so that they stay in registers.
    float fast = engine.fastEnvelope, slow = engine.slowEnvelope, airL = engine.airState[0], airR = engine.airState[1];

    for (int32_t j = 0; j < run.length; ++j)
    {
        const float xL = run.dry[0][j];
        const float xR = run.dry[1][j];
        const float magnitudeL = __builtin_fabsf (xL), magnitudeR = __builtin_fabsf (xR);
        const float peak = magnitudeR < magnitudeL ? magnitudeL : magnitudeR;
        fast = follow (fast, peak, engine.detectorCoefs[0], engine.detectorCoefs[1]);
        slow = follow (slow, peak, engine.detectorCoefs[2], engine.detectorCoefs[3]);
        run.transient[j] = clampUnit ((fast - slow) / (fast + 0.000001f));
        run.darkened[0][j] = onePoleStep (airL, xL, run.coefficients[0][j]);
        run.darkened[1][j] = onePoleStep (airR, xR, run.coefficients[0][j]);
    }

    engine.fastEnvelope = fast;
    engine.slowEnvelope = slow;
    engine.airState[0] = airL;
    engine.airState[1] = airR;

    // Direct sound and wet sum, eight samples at a time.
    for (int32_t j = 0; j < run.padded; j += 8)
    {
        const auto gain = [&] (MixGain k) { return load8 (run.gains[k] + j); };
        const Float8 protect = load8 (run.rampValues[ReverbEngine::protectRamp] + j);
        const Float8 transient = load8 (run.transient + j);
        const Float8 earlyDuck = 1.0f - 0.3f * protect * transient;
        const Float8 tailDuck = 1.0f - 0.8f * protect * transient;

        for (int c = 0; c < 2; ++c)
        {
            const Float8 x = load8 (run.dry[c] + j);
            const Float8 pan = gain (c == 0 ? ReverbEngine::panLeftGain : ReverbEngine::panRightGain);
            store8 (run.direct[c] + j, (x + (load8 (run.darkened[c] + j) - x) * gain (ReverbEngine::airAmountGain)) * pan
                                           * gain (ReverbEngine::directGain));
            store8 (run.wet[c] + j, gain (ReverbEngine::earlyGain) * load8 (run.early[c] + j) * earlyDuck
                                        + gain (ReverbEngine::tailGain) * load8 (run.late[c] + j) * tailDuck);
        }
    }

    // Wet low cut and bass focus: recursive again.
    float lowCutL = engine.lowCutState[0], lowCutR = engine.lowCutState[1], bass = engine.bassFocusState;

    for (int32_t j = 0; j < run.length; ++j)
    {
        const float wetL = run.wet[0][j];
        const float wetR = run.wet[1][j];
        const float highL = wetL - onePoleStep (lowCutL, wetL, run.coefficients[1][j]);
        const float highR = wetR - onePoleStep (lowCutR, wetR, run.coefficients[1][j]);

        // Below the focus frequency the wet signal becomes mono; above it the side is widened.
        const float side = (highL - highR) * 0.5f;
        run.mid[j] = (highR + highL) * 0.5f;
        run.widened[j] = (side - onePoleStep (bass, side, run.coefficients[2][j])) * run.rampValues[ReverbEngine::widthRamp][j];
    }

    engine.lowCutState[0] = lowCutL;
    engine.lowCutState[1] = lowCutR;
    engine.bassFocusState = bass;

    // Placement amount, routing, output gain and bypass.
    for (int32_t j = 0; j < run.padded; j += 8)
    {
        const auto gain = [&] (MixGain k) { return load8 (run.gains[k] + j); };
        const Float8 outputGain = load8 (run.rampValues[ReverbEngine::outputGainRamp] + j);
        const Float8 bypass = load8 (run.rampValues[ReverbEngine::bypassRamp] + j);
        const Int8 bypassed = bypass == 1.0f;
        const Float8 mid = load8 (run.mid + j);
        const Float8 widened = load8 (run.widened + j);

        for (int c = 0; c < 2; ++c)
        {
            const Float8 x = load8 (run.dry[c] + j);
            const Float8 wet = c == 0 ? mid + widened : mid - widened;
            const Float8 y = outputGain * (gain (ReverbEngine::placedGain) * (load8 (run.direct[c] + j) * gain (ReverbEngine::directSendGain) + wet)
                                           + gain (ReverbEngine::dryGain) * x);
            const Float8 blended = flushVector (y + (x - y) * bypass);
            store8 (run.out[c] + j, (Float8) (((Int8) x & bypassed) | ((Int8) blended & ~bypassed)));
        }
    }
}
} // namespace

extern const VectorKernels table;
const VectorKernels table { &renderBank, &processLate, &mixRun };
} // namespace NIVOLA_KERNEL_NAMESPACE

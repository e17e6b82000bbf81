/*
 * Implements the reference reverb one sample at a time, mixing three paths in process. A direct
 * path gets air filtering and pan. Early reflections come from source positions mirrored across
 * the room walls. A late field of sixteen feedback delay lines is fed through allpass diffusers.
 * Two reflection banks are kept so that a geometry change is computed into the idle bank and
 * crossfaded in over crossfadeLength samples. Every user parameter moves through a LinearRamp, and
 * filter and late-field coefficients are re-derived from the ramped values every 32 samples;
 * prepare must run before reset or process do any work.
 */
#include "ReferenceEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace reference
{
namespace
{
constexpr float floatPi = 3.14159265f;

// Finiteness is checked first because NaN would fail both range comparisons and pass through;
// infinities also get the fallback rather than the nearer bound.
float clampFloat (float value, float lo, float hi, float fallback)
{
    if (! std::isfinite (value))
        return fallback;
    if (value > hi)
        return hi;
    if (value < lo)
        return lo;
    return value;
}

// Compares only the five settings that computeBank uses for geometry, so changes to any other
// parameter never start a bank recompute or crossfade.
bool geometryEquals (const Settings& a, const Settings& b)
{
    return a.depth == b.depth && a.room == b.room && a.pan == b.pan && a.spread == b.spread
        && a.absorption == b.absorption;
}

// The image of coordinate c mirrored across the walls at 0 and size, index -2 .. 2.
float imageCoordinate (float c, float size, int index)
{
    switch (index)
    {
        case -2: return c - 2.0f * size;
        case -1: return -c;
        case 1:  return 2.0f * size - c;
        case 2:  return 2.0f * size + c;
        default: return c;
    }
}
} // namespace

//==============================================================================
Settings sanitise (const Settings& settings)
{
    // Each listed field is clamped to its range, and a NaN or infinite value takes the given
    // default instead: room 50 becomes 30 and room NaN becomes 10. listen outside 0..3 resets to
    // 0, and fields not named here are copied unchanged.
    Settings s = settings;
    s.depth = clampFloat (s.depth, 0.0f, 1.0f, 0.3f);
    s.room = clampFloat (s.room, 4.0f, 30.0f, 10.0f);
    s.pan = clampFloat (s.pan, -1.0f, 1.0f, 0.0f);
    s.spread = clampFloat (s.spread, 0.0f, 1.0f, 0.55f);
    s.absorption = clampFloat (s.absorption, 0.0f, 1.0f, 0.45f);
    s.early = clampFloat (s.early, 0.0f, 2.0f, 0.85f);
    s.tail = clampFloat (s.tail, 0.0f, 1.5f, 0.22f);
    s.decay = clampFloat (s.decay, 0.15f, 6.0f, 1.2f);
    s.damping = clampFloat (s.damping, 800.0f, 18000.0f, 6500.0f);
    s.lowcut = clampFloat (s.lowcut, 20.0f, 600.0f, 90.0f);
    s.width = clampFloat (s.width, 0.0f, 1.6f, 1.0f);
    s.lowfocus = clampFloat (s.lowfocus, 40.0f, 500.0f, 180.0f);
    s.air = clampFloat (s.air, 0.0f, 1.0f, 0.4f);
    s.protect = clampFloat (s.protect, 0.0f, 1.0f, 0.35f);
    s.motion = clampFloat (s.motion, 0.0f, 1.0f, 0.15f);
    s.levellock = clampFloat (s.levellock, 0.0f, 1.0f, 1.0f);
    s.mix = clampFloat (s.mix, 0.0f, 1.0f, 1.0f);
    s.output = clampFloat (s.output, -24.0f, 12.0f, -3.0f);
    if (s.listen < 0 || s.listen > 3)
        s.listen = 0;
    return s;
}

float flushSample (float x)
{
    // Zeroes non-finite values and magnitudes at or below 1e-25, so NaN cannot persist in filter
    // or feedback state and decaying states settle at exact zero.
    if (! std::isfinite (x) || std::fabs (x) <= 1e-25f)
        return 0.0f;
    return x;
}

float onePoleCoefficient (float cutoffHz, double sampleRate)
{
    // Returns exp(-2π·fc/fs) with fc capped at 0.45·fs, the pole used everywhere as y = (y -
    // x)·coef + x, and higher cutoffs give smaller coefficients. At 48000 Hz a cutoff of 159.15492
    // Hz gives exp(-1000/48000) ≈ 0.979.
    const float s = (float) sampleRate;
    const float m = 0.45f * s < cutoffHz ? 0.45f * s : cutoffHz;
    return std::exp (m * -6.2831855f / s);
}

int32_t rampSteps (double sampleRate)
{
    // Ramps last 30 ms with at least one step, which is 1440 steps at 48000 Hz.
    return std::max (1, (int32_t) (0.03 * sampleRate));
}

//==============================================================================
void DelayLine::resize (int32_t n)
{
    // Growing pads with zeros but shrinking keeps old samples, so callers clear the line
    // afterwards; writePos restarts at slot 0 either way.
    buffer.resize ((size_t) n, 0.0f);
    writePos = 0;
}

void DelayLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writePos = 0;
}

void DelayLine::write (float x)
{
    // writePos always names the slot written next, which after a full cycle holds the oldest
    // sample.
    buffer[(size_t) writePos] = x;
    if (++writePos == (int32_t) buffer.size())
        writePos = 0;
}

float DelayLine::read (int32_t n) const
{
    // read (1) is the most recent write, while read (0) and read (size) both give the oldest; n
    // must lie in 0..size for the single wrap to land in range.
    int32_t index = writePos - n;
    if (index < 0)
        index += (int32_t) buffer.size();
    return buffer[(size_t) index];
}

float DelayLine::readInterpolated (float d) const
{
    // Interpolates linearly between whole delays i and i + 1, so d must be non-negative and below
    // size. For example, d = 2.25 gives 0.75·read (2) + 0.25·read (3).
    const int32_t i = (int32_t) d;
    const float f = d - (float) i;
    return (1.0f - f) * read (i) + f * read (i + 1);
}

void LinearRamp::setTarget (float value, int32_t steps)
{
    // Sending the current target again leaves a running ramp alone, so calling setTarget on every
    // update does not restart it. The step is measured from the current value: current 0, target 1
    // and 4 steps give 0.25 per advance.
    if (value == target)
        return;
    target = value;
    remaining = std::max (1, steps);
    step = (value - current) / (float) remaining;
}

void LinearRamp::snapTo (float value)
{
    current = target = value;
    step = 0.0f;
    remaining = 0;
}

void LinearRamp::advance()
{
    if (remaining <= 0)
        return;
    current += step;
    // The last step lands exactly on target, which discards accumulated float rounding.
    if (--remaining == 0)
        current = target;
}

//==============================================================================
void initialiseTaps (EarlyReflectionBank& bank, int sources)
{
    // Only the first sources rows are reset, to a one-sample delay and silent gains.
    for (int s = 0; s < sources; ++s)
        for (auto& tap : bank.taps[s])
            tap = ReflectionTap {};
}

void computeBank (EarlyReflectionBank& bank, const Settings& settings, double sampleRate)
{
    const float sr = (float) sampleRate;
    bank.params = settings;

    // The room is W wide, 1.45·W long and at least 2.5 high, and the listener sits at fixed
    // fractions of it. The source lies d further along the length, from 0.75 at depth 0 up to
    // 0.67·L at depth 1. With room 10, L is 14.5, H is 4.2, and depth 1 gives d = 9.715.
    const float W = settings.room;
    const float L = 1.45f * W;
    const float H = std::max (0.42f * W, 2.5f);

    const float xL = 0.47f * W;
    const float yL = 0.16f * L;
    const float zL = 0.43f * H;

    const float d = (0.67f * L - 0.75f) * settings.depth + 0.75f;
    const float xS = settings.pan * 0.28f * W + xL;
    const float yS = yL + d;
    const float zS = 0.46f * H;

    bank.minDelayMs = std::numeric_limits<float>::max();
    bank.maxDelayMs = 0.0f;

    // Each wall bounce scales amplitude by this factor, from 0.94 with no absorption down to 0.39
    // at full absorption.
    const float wallFactor = 0.94f - 0.55f * settings.absorption;

    for (int s = 0; s < 2; ++s)
    {
        // Two sources sit either side of the panned centre, offset by spread and kept within
        // 8%..92% of the width.
        const float sigma = s == 0 ? -1.0f : 1.0f;
        const float xs = std::clamp ((sigma * settings.spread) * 0.08f * W + xS, 0.08f * W, 0.92f * W);

        const float ex = xs - xL;
        const float ez = zS - zL;
        // P0 is the direct distance, and every reflection delay is measured relative to it.
        const float P0 = std::sqrt (ex * ex + d * d + ez * ez);

        float energy = 0.0f;
        int n = 0;

        // Of the 125 index triples, only those of total order 1 or 2 are used: 6 of first order
        // and 18 of second, exactly the 24 taps per source.
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l)
                for (int m = -2; m <= 2; ++m)
                {
                    const int order = std::abs (k) + std::abs (l) + std::abs (m);
                    if (order < 1 || order > 2)
                        continue;

                    auto& tap = bank.taps[s][n++];

                    const float dx = imageCoordinate (xs, W, k) - xL;
                    const float dy = imageCoordinate (yS, L, l) - yL;
                    const float dz = imageCoordinate (zS, H, m) - zL;
                    const float P = std::sqrt (dx * dx + dy * dy + dz * dz);

                    // The delay is (P - P0) / 343 seconds, floored at one sample so that
                    // interpolation never reaches read (0), which returns the oldest sample.
                    const float t = std::max ((P - P0) / 343.0f, 1.0f / sr);
                    tap.delaySamples = sr * t;

                    // c is the cosine of the image's horizontal direction, guarded against zero
                    // distance. It splits g with an equal-power law, so gainLeft² + gainRight² =
                    // g².
                    const float c = std::clamp (dx / std::max (std::hypot (dx, dy), 0.01f), -1.0f, 1.0f);
                    // Amplitude falls with order through wallFactor and with distance as 1/P,
                    // where P is taken as at least 1.
                    const float g = std::pow (wallFactor, (float) order) / std::max (1.0f, P);

                    tap.gainLeft = std::sqrt ((1.0f - c) * 0.5f) * g;
                    tap.gainRight = std::sqrt ((1.0f + c) * 0.5f) * g;

                    // The cutoff drops with absorption, order and distance. For example,
                    // absorption 0.45, order 2 and P 20 give 18000 / 4.65 ≈ 3871 Hz.
                    const float fc = 18000.0f / (3.5f * settings.absorption * (float) order + 1.0f + 0.025f * P);
                    tap.lowpassCoef = onePoleCoefficient (fc, sampleRate);
                    tap.lowpassState = 0.0f;

                    bank.minDelayMs = std::min (bank.minDelayMs, 1000.0f * t);
                    bank.maxDelayMs = std::max (bank.maxDelayMs, 1000.0f * t);

                    energy += g * g;
                }

        // Scales each source's taps so their summed squared gains equal 0.5, keeping total
        // reflection energy the same whatever the room or absorption.
        const float norm = 0.70710677f / std::sqrt (std::max (energy, 1e-12f));
        for (auto& tap : bank.taps[s])
        {
            tap.gainLeft *= norm;
            tap.gainRight *= norm;
        }
    }

    // The late field's input delay is 0.55 of the earliest plus 0.10 of the latest reflection
    // delay, in samples and at least 1.
    bank.lateDelaySamples = std::max (1.0f, (0.55f * bank.minDelayMs + 0.10f * bank.maxDelayMs) * 0.001f * sr);
}

StereoSample renderBank (EarlyReflectionBank& bank, const DelayLine (&inputLines)[2])
{
    float left = 0.0f, right = 0.0f;

    for (int s = 0; s < 2; ++s)
    {
        for (auto& tap : bank.taps[s])
        {
            // Each tap runs its own one-pole lowpass whose state lives in the bank; computeBank
            // zeroes these states whenever it refills a bank.
            const float x = inputLines[s].readInterpolated (tap.delaySamples);
            const float y = flushSample ((tap.lowpassState - x) * tap.lowpassCoef + x);
            tap.lowpassState = y;
            left += y * tap.gainLeft;
            right += y * tap.gainRight;
        }
    }

    return { left, right };
}

//==============================================================================
void hadamard16 (float (&x)[16])
{
    // In-place butterflies over strides 1, 2, 4 and 8. The final factor 0.25 = 1/√16 makes the
    // transform orthonormal, so the feedback mix neither adds nor removes energy.
    for (int h = 1; h < 16; h *= 2)
        for (int b = 0; b < 16; b += 2 * h)
            for (int j = b; j < b + h; ++j)
            {
                const float a = x[j];
                const float c = x[j + h];
                x[j] = a + c;
                x[j + h] = a - c;
            }

    for (auto& v : x)
        v *= 0.25f;
}

void LateField::prepare (double rate)
{
    sampleRate = rate;

    // Lengths are given for 48000 Hz and scaled to the rate, so 1103 becomes 2206 at 96000 Hz.
    const auto scaled = [rate] (int32_t length48k)
    {
        return (int32_t) std::round ((double) length48k * rate / 48000.0);
    };

    for (int i = 0; i < 16; ++i)
    {
        // Minimum lengths keep very low rates usable, and each buffer has two spare slots so that
        // read (length) stays in range.
        lengths[i] = std::max (scaled (lineLengths48k[i]), 7);
        lines[i].resize (std::max (lengths[i] + 2, 8));
    }

    const auto prepareStages = [&scaled] (AllpassStage (&stages)[4], const int32_t (&lengths48k)[4])
    {
        for (int i = 0; i < 4; ++i)
        {
            stages[i].length = std::max (scaled (lengths48k[i]), 3);
            stages[i].line.resize (std::max (stages[i].length + 2, 8));
        }
    };
    prepareStages (diffuserLeft, diffuserLeftLengths48k);
    prepareStages (diffuserRight, diffuserRightLengths48k);

    // reset also sets snap, so the next update jumps the gains to their values instead of ramping
    // them.
    reset();
}

void LateField::reset()
{
    for (auto& line : lines)
        line.clear();
    for (auto& stage : diffuserLeft)
        stage.line.clear();
    for (auto& stage : diffuserRight)
        stage.line.clear();

    for (int i = 0; i < 16; ++i)
    {
        dampState[i] = 0.0f;
        // Decay stays at zero until update runs, so nothing circulates before the coefficients
        // exist.
        decayGain[i].snapTo (0.0f);
        inputGain[i].snapTo (1.0f);
    }

    lfoPhase = 0.0;
    rotSin = 0.0f;
    rotCos = 1.0f;
    snap = true;
}

void LateField::update (float decayT60, float dampingHz, float motion)
{
    const float sr = (float) sampleRate;
    const int32_t steps = rampSteps (sampleRate);

    dampCoef = onePoleCoefficient (dampingHz, sampleRate);

    for (int i = 0; i < 16; ++i)
    {
        // The per-line gain gives a 60 dB drop after decayT60 seconds. At 48000 Hz, length 4001
        // and T60 1.2 s give 0.619, with input gain √(1 − 0.619²) ≈ 0.785. Decay is capped at
        // 0.9995, while the input gain uses the uncapped value.
        const float g = std::pow (10.0f, -3.0f * (float) lengths[i] / (sr * decayT60));
        const float decayValue = std::min (g, 0.9995f);
        const float inputValue = std::sqrt (std::max (0.0f, 1.0f - g * g));

        decayGain[i].setTarget (decayValue, steps);
        inputGain[i].setTarget (inputValue, steps);

        // On the first update after reset the gains land directly on their targets, so the tail
        // does not ramp in from zero decay.
        if (snap)
        {
            decayGain[i].snapTo (decayValue);
            inputGain[i].snapTo (inputValue);
        }
    }
    snap = false;

    // The phase advances 5.44 / rate per call, so the swing speed depends on how often update is
    // called; the engine calls it every 32 samples.
    lfoPhase += 5.44 / sampleRate;
    if (lfoPhase >= 1.0)
        lfoPhase -= 1.0;

    const double piOfFloat = 3.1415927410125732;
    // The rotation angle swings within ±0.22·motion radians.
    const float angle = (float) std::sin (2.0 * piOfFloat * lfoPhase) * (motion * 0.22f);
    rotSin = std::sin (angle);
    rotCos = std::cos (angle);
}

StereoSample LateField::process (float inLeft, float inRight)
{
    const auto diffuse = [] (AllpassStage (&stages)[4], float x)
    {
        for (auto& stage : stages)
        {
            // An allpass with coefficient 0.62: the output is the delayed state minus 0.62·x, and
            // x + 0.62·y goes back into the line.
            const float delayed = stage.line.read (stage.length);
            const float y = delayed - 0.62f * x;
            stage.line.write (flushSample (x + 0.62f * y));
            x = y;
        }
        return x;
    };

    const float dL = diffuse (diffuserLeft, inLeft);
    const float dR = diffuse (diffuserRight, inRight);

    float left = 0.0f, right = 0.0f;
    float u[16];

    for (int i = 0; i < 16; ++i)
    {
        // Outputs are tapped before feedback, with signs taken from bits 0 and 1 of the index, so
        // left and right each sum all 16 lines with a different balanced sign pattern.
        const float v = lines[i].read (lengths[i]);
        left += ((i & 1) ? -0.25f : 0.25f) * v;
        right += ((i & 2) ? -0.25f : 0.25f) * v;

        decayGain[i].advance();
        // Each line is damped by a lowpass and then scaled by its decay gain before the lines are
        // mixed.
        const float s = flushSample ((dampState[i] - v) * dampCoef + v);
        dampState[i] = s;
        u[i] = s * decayGain[i].current;
    }

    hadamard16 (u);

    // Rotates each adjacent pair by the LFO angle, a slowly varying mix that preserves energy.
    for (int k = 0; k < 16; k += 2)
    {
        const float a = u[k];
        const float b = u[k + 1];
        u[k] = a * rotCos - b * rotSin;
        u[k + 1] = a * rotSin + b * rotCos;
    }

    for (int i = 0; i < 16; ++i)
    {
        inputGain[i].advance();
        const float sL = (i & 4) ? -1.0f : 1.0f;
        const float sR = (i & 8) ? -1.0f : 1.0f;
        // Diffused input enters every line with signs from bits 2 and 3, scaled by 0.25 and by the
        // ramped input gain.
        const float w = u[i] + inputGain[i].current * 0.25f * (sL * dL + sR * dR);
        lines[i].write (flushSample (w));
    }

    return { left, right };
}

//==============================================================================
ReferenceEngine::ReferenceEngine()
{
    // Only two sources per bank are set up, matching the loop in computeBank.
    initialiseTaps (banks[0], 2);
    initialiseTaps (banks[1], 2);
}

float ReferenceEngine::rampTarget (int ramp) const
{
    const auto& p = params;
    switch (ramp)
    {
        case depth:        return p.depth;
        case early:        return p.early;
        case tail:         return p.tail;
        case width:        return p.width;
        case protect:      return p.protect;
        case mix:          return p.mix;
        // Output is held in decibels but ramped as linear gain, so −3 dB gives 0.708.
        case outputGain:   return std::pow (10.0f, p.output * 0.05f);
        case send:         return p.routing ? 1.0f : 0.0f;
        case bypass:       return p.bypass ? 1.0f : 0.0f;
        case pan:          return p.pan;
        case air:          return p.air;
        case levellock:    return p.levellock;
        case lowcut:       return p.lowcut;
        case lowfocus:     return p.lowfocus;
        case decay:        return p.decay;
        case damping:      return p.damping;
        case motion:       return p.motion;
        // listen 0 keeps all three paths, while 1, 2 and 3 keep only the direct, early or tail
        // path.
        case listenDirect: return (p.listen == 0 || p.listen == 1) ? 1.0f : 0.0f;
        case listenEarly:  return (p.listen == 0 || p.listen == 2) ? 1.0f : 0.0f;
        case listenTail:   return (p.listen == 0 || p.listen == 3) ? 1.0f : 0.0f;
        default:           return 0.0f;
    }
}

void ReferenceEngine::prepare (double rate, const Settings& settings)
{
    // A non-finite rate falls back to 48000 Hz. Input lines hold 1.25 s plus 8 samples, which is
    // 60008 at 48000 Hz.
    sampleRate = std::isfinite (rate) ? std::clamp (rate, 8000.0, 384000.0) : 48000.0;
    params = sanitise (settings);

    for (auto& line : inputLines)
        line.resize (8 + (int32_t) (1.25 * sampleRate));

    late.prepare (sampleRate);
    // Crossfades last 60 ms, which is 2880 samples at 48000 Hz.
    crossfadeLength = std::max (1, (int32_t) (0.06 * sampleRate));

    // Attack and release coefficients for the fast and slow envelope followers that drive protect.
    detectorCoefs[0] = onePoleCoefficient (159.15492f, sampleRate);
    detectorCoefs[1] = onePoleCoefficient (6.3661976f, sampleRate);
    detectorCoefs[2] = onePoleCoefficient (3.9788735f, sampleRate);
    detectorCoefs[3] = onePoleCoefficient (0.99471837f, sampleRate);

    // prepared is set before reset is called, because reset returns early without it.
    prepared = true;
    reset();
}

void ReferenceEngine::reset()
{
    if (! prepared)
        return;

    for (auto& line : inputLines)
        line.clear();
    late.reset();

    // Both banks get the same geometry, so setParameters compares against the current settings and
    // any later crossfade starts from a match.
    computeBank (banks[0], params, sampleRate);
    computeBank (banks[1], params, sampleRate);
    activeBank = 0;
    crossfadeRemaining = 0;

    // Ramps jump to their targets, so no parameter glides after a reset.
    for (int r = 0; r < numRamps; ++r)
        ramps[r].snapTo (rampTarget (r));

    coefficientCounter = 0;
    airState[0] = airState[1] = 0.0f;
    lowCutState[0] = lowCutState[1] = 0.0f;
    bassFocusState = 0.0f;
    fastEnvelope = slowEnvelope = 0.0f;

    // This runs after late.reset, which set snap, so the late field's gains land directly on their
    // values.
    updateCoefficients();
}

void ReferenceEngine::setParameters (const Settings& settings)
{
    // Before prepare only params is stored, and prepare then replaces it with its own argument.
    params = sanitise (settings);
    if (! prepared)
        return;

    const int32_t steps = rampSteps (sampleRate);
    for (int r = 0; r < numRamps; ++r)
        ramps[r].setTarget (rampTarget (r), steps);

    // While a crossfade runs no new bank is started; process checks params again when it ends and
    // starts another crossfade if the geometry still differs.
    if (crossfadeRemaining != 0)
        return;
    if (geometryEquals (params, banks[activeBank].params))
        return;

    computeBank (banks[1 - activeBank], params, sampleRate);
    crossfadeRemaining = crossfadeLength;
}

void ReferenceEngine::updateCoefficients()
{
    // The air cutoff falls as air·depth grows: air 0.4 and depth 0.3 give 20000 / 1.6 = 12500 Hz.
    const float airCutoff = 20000.0f / (value (air) * value (depth) * 5.0f + 1.0f);
    airCoef = onePoleCoefficient (airCutoff, sampleRate);
    lowCutCoef = onePoleCoefficient (value (lowcut), sampleRate);
    bassFocusCoef = onePoleCoefficient (value (lowfocus), sampleRate);
    late.update (value (decay), value (damping), value (motion));
}

void ReferenceEngine::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    // A null right input repeats the left channel.
    if (! prepared || n <= 0 || inL == nullptr || outL == nullptr || outR == nullptr)
        return;

    for (int i = 0; i < n; ++i)
    {
        const float xL = flushSample (inL[i]);
        const float xR = inR != nullptr ? flushSample (inR[i]) : xL;

        // Reflections and the late-field feed are read before this sample is written into the
        // input lines.
        auto [eL, eR] = renderBank (banks[activeBank], inputLines);

        const float d = banks[activeBank].lateDelaySamples;
        float pL = inputLines[0].readInterpolated (d);
        float pR = inputLines[1].readInterpolated (d);

        if (crossfadeRemaining > 0)
        {
            auto& incoming = banks[1 - activeBank];
            const auto [fL, fR] = renderBank (incoming, inputLines);

            // A smoothstep weight: e climbs from 0 toward 1 − 1/crossfadeLength, e = 0.5 gives w =
            // 0.5, and the slope is zero at both ends.
            const float e = 1.0f - (float) crossfadeRemaining / (float) crossfadeLength;
            const float w = e * e * (3.0f - 2.0f * e);
            eL = eL + (fL - eL) * w;
            eR = eR + (fR - eR) * w;

            // The late-field input delay is crossfaded with the same weight, because each bank
            // carries its own value.
            const float qL = inputLines[0].readInterpolated (incoming.lateDelaySamples);
            const float qR = inputLines[1].readInterpolated (incoming.lateDelaySamples);
            pL = pL + (qL - pL) * w;
            pR = pR + (qR - pR) * w;

            // When the crossfade ends the incoming bank becomes active, and if params changed in
            // the meantime another crossfade toward them starts at once.
            if (--crossfadeRemaining == 0)
            {
                activeBank = 1 - activeBank;
                if (! geometryEquals (params, banks[activeBank].params))
                {
                    computeBank (banks[1 - activeBank], params, sampleRate);
                    crossfadeRemaining = crossfadeLength;
                }
            }
        }

        inputLines[0].write (xL);
        inputLines[1].write (xR);

        const auto [lL, lR] = late.process (pL, pR);

        for (auto& ramp : ramps)
            ramp.advance();

        // Coefficients follow the ramped values only every 32 samples, so filters and decay move
        // in 32-sample steps.
        if (++coefficientCounter == 32)
        {
            coefficientCounter = 0;
            updateCoefficients();
        }

        // The envelopes use the attack coefficient when the peak rises above them and the release
        // coefficient otherwise. tr measures how far the fast envelope exceeds the slow one, from
        // 0 to 1, and the 1e-6 keeps silence from dividing by zero.
        const float peak = std::max (std::fabs (xR), std::fabs (xL));
        {
            const float c = peak > fastEnvelope ? detectorCoefs[0] : detectorCoefs[1];
            fastEnvelope = (fastEnvelope - peak) * c + peak;
        }
        {
            const float c = peak > slowEnvelope ? detectorCoefs[2] : detectorCoefs[3];
            slowEnvelope = (slowEnvelope - peak) * c + peak;
        }
        const float tr = std::clamp ((fastEnvelope - slowEnvelope) / (fastEnvelope + 0.000001f), 0.0f, 1.0f);

        // As depth goes from 0 to 1, the direct level runs from 1 to 0.2, early from 0.12 to 1.0
        // and tail from 0.12 to 0.8.
        const float gd = 1.0f / (4.0f * value (depth) + 1.0f);
        const float ge = 0.88f * value (depth) + 0.12f;
        const float gt = 0.68f * value (depth) + 0.12f;

        const float earlyLevel = ge * value (early);
        const float tailLevel = gt * value (tail);
        const float E = std::max (earlyLevel * earlyLevel + gd * gd + tailLevel * tailLevel, 0.04f);
        // levellock blends F toward 1/√E, which brings the summed squared path levels to 1, and
        // the floor of 0.04 keeps F at most 5. Depth 0.3, early 0.85, tail 0.22 and full lock give
        // E ≈ 0.318 and F ≈ 1.77.
        const float F = 1.0f + value (levellock) * (1.0f / std::sqrt (E) - 1.0f);

        const float panValue = value (pan);
        // Pan only attenuates the far side: pan 1 brings the direct left to about zero and leaves
        // the right at unity.
        const float gL = panValue > 0.0f ? std::cos (panValue * floatPi * 0.5f) : 1.0f;
        const float gR = panValue < 0.0f ? std::cos (panValue * floatPi * 0.5f) : 1.0f;

        // Air blends the direct signal toward its lowpassed copy by depth·air.
        const float a = value (depth) * value (air);
        airState[0] = flushSample ((airState[0] - xL) * airCoef + xL);
        float dL = (xL + (airState[0] - xL) * a) * gL;
        airState[1] = flushSample ((airState[1] - xR) * airCoef + xR);
        float dR = (xR + (airState[1] - xR) * a) * gR;

        // On transients, protect lowers early by up to 30% and tail by up to 80%.
        const float pe = 1.0f - 0.3f * value (protect) * tr;
        const float pt = 1.0f - 0.8f * value (protect) * tr;

        const float wL = value (early) * eL * ge * value (listenEarly) * pe
                       + lL * value (tail) * gt * value (listenTail) * pt;
        const float wR = value (early) * eR * ge * value (listenEarly) * pe
                       + lR * value (tail) * gt * value (listenTail) * pt;

        // The wet signal is highpassed by subtracting its one-pole lowpass at the lowcut
        // frequency.
        lowCutState[0] = flushSample ((lowCutState[0] - wL) * lowCutCoef + wL);
        const float hL = wL - lowCutState[0];
        lowCutState[1] = flushSample ((lowCutState[1] - wR) * lowCutCoef + wR);
        const float hR = wR - lowCutState[1];

        const float mid = (hR + hL) * 0.5f;
        const float side = (hL - hR) * 0.5f;
        // Side content below lowfocus is removed the same way before width scales it, and mid is
        // not scaled by width.
        bassFocusState = flushSample ((bassFocusState - side) * bassFocusCoef + side);
        const float s = (side - bassFocusState) * value (width);

        dL = dL * gd * value (listenDirect);
        dR = dR * gd * value (listenDirect);

        const float mixValue = value (mix);
        // With routing on, send is 1 and both the direct path and the unprocessed dry share drop
        // out, leaving only the wet signal.
        const float dryPath = 1.0f - value (send);
        const float yL = value (outputGain) * (mixValue * F * (dL * dryPath + mid + s) + (1.0f - mixValue) * dryPath * xL);
        const float yR = value (outputGain) * (mixValue * F * (dR * dryPath + mid - s) + (1.0f - mixValue) * dryPath * xR);

        const float b = value (bypass);
        float left, right;
        // A bypass of exactly 1 copies the input untouched, while during the ramp the output
        // blends toward the input and is flushed.
        if (b == 1.0f)
        {
            left = xL;
            right = xR;
        }
        else
        {
            left = flushSample (yL + (xL - yL) * b);
            right = flushSample (yR + (xR - yR) * b);
        }

        outL[i] = left;
        outR[i] = right;
    }
}

} // namespace reference

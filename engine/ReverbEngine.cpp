/*
 * Drives the engine block by block. process cuts each block into runs, writes each run's dry input
 * into the two history lines, renders the early reflections and the pre-delayed late input,
 * diffuses and renders the late field while the glides advance, lets the kernels' mixRun combine
 * the parts, and copies the run out. setParameters only sets new glide targets and, when the
 * geometry differs, fills the idle bank and starts a crossfade, which renderEarly blends and ends
 * with a bank swap. Filter coefficients and the late field's settings follow the glides every 32
 * samples, counted across runs. Until prepare, reset and process do nothing.
 */
#include "ReverbEngine.h"

#include "EngineMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double minimumRate = 8000.0;
constexpr double maximumRate = 384000.0;
constexpr double historySeconds = 1.25;
constexpr double crossfadeSeconds = 0.06;

// 1 / (2 pi tau) for the detector's time constants of 1 ms, 25 ms, 40 ms and 160 ms.
constexpr float detectorCutoffs[4] = { 159.15492f, 6.3661976f, 3.9788735f, 0.99471837f };

double clampRate (double rate) noexcept
{
    // A NaN or infinite rate becomes 48 kHz; any other rate is held within 8 kHz to 384 kHz.
    if (! std::isfinite (rate))
        return 48000.0;

    return std::clamp (rate, minimumRate, maximumRate);
}
} // namespace

void ReverbEngine::prepare (double newSampleRate, const Settings& settings, SimdPath path)
{
    simdPath = simdPathAvailable (path) ? path : fastestSimdPath();
    kernels = &vectorKernels (simdPath);
    sampleRate = clampRate (newSampleRate);
    params = sanitiseSettings (settings);

    // 1.25 s of input history plus 8 spare samples: 60008 samples at 48 kHz.
    const auto historyLength = 8 + static_cast<int32_t> (historySeconds * sampleRate);
    for (auto& line : inputLines)
        line.resize (historyLength);

    late.prepare (sampleRate, simdPath);
    // 60 ms of crossfade, 2880 samples at 48 kHz, and never less than one sample.
    crossfadeLength = std::max (1, static_cast<int32_t> (crossfadeSeconds * sampleRate));

    for (int i = 0; i < 4; ++i)
        detectorCoefs[i] = onePoleCoefficient (detectorCutoffs[i], sampleRate);

    // Set before reset, which returns at once while prepared is false.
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
    {
        ramps[r].snapTo (rampTarget (static_cast<Ramp> (r)));
        // A zero-length glide fills the whole row with the settled value, which is what
        // rampSettled promises and what lets advanceRamps skip the row.
        glideRun (ramps[r], run.rampValues[r], 0, maxRunLength);
        run.rampSettled[r] = true;
    }

    coefficientCounter = 0;
    airState[0] = airState[1] = 0.0f;
    lowCutState[0] = lowCutState[1] = 0.0f;
    bassFocusState = 0.0f;
    fastEnvelope = slowEnvelope = 0.0f;
    // Taken from sample 0 of the settled rows; late.reset set the late field's snap flag, so this
    // update jumps its gains straight to their targets.
    updateCoefficients (0);
    late.update (run.rampValues[decayRamp][0], run.rampValues[dampingRamp][0], run.rampValues[motionRamp][0]);
}

void ReverbEngine::setParameters (const Settings& settings) noexcept
{
    // Kept even before prepare, though prepare then replaces them with its own settings.
    params = sanitiseSettings (settings);

    if (! prepared)
        return;

    const auto steps = rampSteps (sampleRate);
    for (int r = 0; r < numRamps; ++r)
        ramps[r].setTarget (rampTarget (static_cast<Ramp> (r)), steps);

    // A geometry change that arrives during a crossfade waits for the crossfade to end.
    if (crossfadeRemaining != 0 || sameGeometry (params, banks[activeBank].params))
        return;

    // The idle bank takes the new geometry while the active one keeps playing until renderEarly
    // swaps them.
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
        // Output trim from decibels to linear gain: -6 dB gives 10^(-0.3) ≈ 0.501.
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
        // listen 0 hears all three parts; 1, 2 and 3 hear only the direct sound, the early
        // reflections or the tail.
        case listenDirectRamp: return flag (params.listen == 0 || params.listen == 1);
        case listenEarlyRamp:  return flag (params.listen == 0 || params.listen == 2);
        case listenTailRamp:   return flag (params.listen == 0 || params.listen == 3);
        case numRamps:         break;
    }

    return 0.0f;
}

// The mix's filter coefficients from the glides' values at `sample` of the run.
void ReverbEngine::updateCoefficients (int32_t sample) noexcept
{
    const auto value = [&] (Ramp r) { return run.rampValues[r][sample]; };
    // The air cutoff falls as air and depth grow: both at 1 give 20000 / 6 ≈ 3333 Hz, either at 0
    // gives 20000 Hz, which onePoleCoefficient caps at 19845 Hz at 44.1 kHz.
    airCoef = airCoefficient (20000.0f / (value (airRamp) * value (depthRamp) * 5.0f + 1.0f), sampleRate);
    lowCutCoef = lowCutCoefficient (value (lowcutRamp), sampleRate);
    bassFocusCoef = bassFocusCoefficient (value (lowfocusRamp), sampleRate);
}

int32_t ReverbEngine::nextRunLength (int32_t samplesLeft) const noexcept
{
    auto length = std::min (samplesLeft, maxRunLength);

    // A run never passes the crossfade's end, so the bank swap in renderEarly falls between runs
    // and crossfadeRemaining never drops below zero: 10 samples of crossfade left cut a run to 10.
    if (crossfadeRemaining > 0)
        length = std::min (length, crossfadeRemaining);

    return length;
}

void ReverbEngine::process (const float* inLeft, const float* inRight,
                            float* outLeft, float* outRight, int32_t numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || inLeft == nullptr || outLeft == nullptr || outRight == nullptr)
        return;

    for (int32_t done = 0; done < numSamples; done += run.length)
    {
        run.length = nextRunLength (numSamples - done);
        // Rounded up to whole vectors of eight: 13 becomes 16.
        run.padded = (run.length + 7) & ~7;

        for (int32_t j = 0; j < run.length; ++j)
        {
            run.dry[0][j] = flushSample (inLeft[done + j]);
            run.dry[1][j] = inRight != nullptr ? flushSample (inRight[done + j]) : run.dry[0][j];
        }

        // The taps and the pre-delay read the history as it stood before each sample's own write.
        inputLines[0].writeRun (run.dry[0], run.length);
        inputLines[1].writeRun (run.dry[1], run.length);

        renderEarly();
        processLateAndCoefficients();
        kernels->mixRun (*this);
        // Written only after this run's input was read, which is what lets the outputs share the
        // input buffers.
        copySamples (run.out[0], run.length, outLeft + done);
        copySamples (run.out[1], run.length, outRight + done);
    }
}

// A run may span the ends of coefficient intervals. The update at an interval's last sample
// comes after that sample's glides have moved and before its filters run, while the late field
// takes the update from the next sample on: the late field's network takes the updates inside
// the run on its way through it, and the mix takes each sample's filter coefficients.
void ReverbEngine::processLateAndCoefficients() noexcept
{
    late.diffuse (run.preDelayed[0], run.preDelayed[1], run.length);
    advanceRamps();

    const auto takeCoefficients = [this] (int32_t from, int32_t to)
    {
        std::fill (run.coefficients[0] + from, run.coefficients[0] + to, airCoef);
        std::fill (run.coefficients[1] + from, run.coefficients[1] + to, lowCutCoef);
        std::fill (run.coefficients[2] + from, run.coefficients[2] + to, bassFocusCoef);
    };

    LateFieldUpdates updates;
    bool updateAfterRun = false;

    for (int32_t start = 0, end = 0; start < run.length; start = end)
    {
        // Example: with coefficientCounter at 20 and a 64-sample run, the run splits at 12 and 44;
        // the late field gets updates at 12 and 44 from the glides at 11 and 43, and the counter
        // is left at 20.
        end = std::min (run.length, start + coefficientInterval - coefficientCounter);
        takeCoefficients (start, end);
        coefficientCounter += end - start;

        if (coefficientCounter == coefficientInterval)
        {
            coefficientCounter = 0;
            // The interval's last sample gets the new coefficients itself, after its glides moved;
            // the late field only takes the update from the next sample on.
            updateCoefficients (end - 1);
            takeCoefficients (end - 1, end);

            if (end == run.length)
            {
                // The next sample lies in the next run, so the late field takes this update
                // through the call after processLate.
                updateAfterRun = true;
            }
            else
            {
                updates.at[updates.count] = end;
                updates.decayT60[updates.count] = run.rampValues[decayRamp][end - 1];
                updates.dampingHz[updates.count] = run.rampValues[dampingRamp][end - 1];
                updates.motion[updates.count] = run.rampValues[motionRamp][end - 1];
                ++updates.count;
            }
        }
    }

    kernels->processLate (late, run.preDelayed[0], run.preDelayed[1], run.late[0], run.late[1], run.length, updates);

    const auto last = run.length - 1;
    if (updateAfterRun)
        late.update (run.rampValues[decayRamp][last], run.rampValues[dampingRamp][last], run.rampValues[motionRamp][last]);
}

void ReverbEngine::renderEarly() noexcept
{
    auto& active = banks[activeBank];
    const auto n = run.length;

    kernels->renderBank (active, inputLines, run.early[0], run.early[1], n);
    inputLines[0].readInterpolatedRun (active.lateDelaySamples, n, run.preDelayed[0]);
    inputLines[1].readInterpolatedRun (active.lateDelaySamples, n, run.preDelayed[1]);

    if (crossfadeRemaining == 0)
        return;

    auto& incoming = banks[1 - activeBank];
    alignas (32) float fading[2][maxRunLength];
    alignas (32) float fadingDelayed[2][maxRunLength];
    kernels->renderBank (incoming, inputLines, fading[0], fading[1], n);
    inputLines[0].readInterpolatedRun (incoming.lateDelaySamples, n, fadingDelayed[0]);
    inputLines[1].readInterpolatedRun (incoming.lateDelaySamples, n, fadingDelayed[1]);

    const auto length = static_cast<float> (crossfadeLength);

    for (int32_t j = 0; j < n; ++j)
    {
        // Smoothstep from 0 on the first sample to just below 1 on the last.
        const float e = 1.0f - static_cast<float> (crossfadeRemaining - j) / length;
        // e is 0 on the crossfade's first sample and 1 - 1/length on its last, 0.99965 for 2880
        // samples; w = 3e² - 2e³ eases both ends.
        const float w = e * e * (3.0f - 2.0f * e);

        for (int c = 0; c < 2; ++c)
        {
            // The early output and the late field's input move toward the incoming bank by the
            // same weight.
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

// Advances the glides through the run, keeping each sample's values. Most glides rest most of
// the time, and a resting glide's row is filled once, whole, and then left as it is.
void ReverbEngine::advanceRamps() noexcept
{
    for (int r = 0; r < numRamps; ++r)
    {
        if (run.rampSettled[r] && ! ramps[r].isGliding())
            continue;

        // A glide that ends inside this run leaves the flag false, so the next run refills the row
        // to maxRunLength and marks it settled; a gliding row is written only up to padded.
        run.rampSettled[r] = ! ramps[r].isGliding();
        glideRun (ramps[r], run.rampValues[r], run.length, run.rampSettled[r] ? maxRunLength : run.padded);
    }
}

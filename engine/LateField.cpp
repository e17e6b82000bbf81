#include "LateField.h"

#include "EngineMath.h"
#include "Float8.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t lineLengths48k[LateField::numLines] = {
    1103, 1301, 1451, 1601, 1801, 1999, 2203, 2411, 2593, 2801, 3011, 3203, 3413, 3613, 3821, 4001
};
constexpr int32_t diffuserLengthsLeft48k[LateField::numDiffusers] = { 149, 211, 263, 293 };
constexpr int32_t diffuserLengthsRight48k[LateField::numDiffusers] = { 163, 229, 277, 313 };

constexpr float allpassGain = 0.62f;
constexpr double lfoStep = 5.44;
constexpr double floatPi = 3.1415927410125732;

// Output and input signs of line i come from its bits: bit 0 negates the left output, bit 1 the
// right output, bit 2 the left input and bit 3 the right input.
constexpr float signOfBit (int line, int bit) { return ((line >> bit) & 1) != 0 ? -1.0f : 1.0f; }

struct LineSigns
{
    alignas (32) float outLeft[LateField::numLines] {};
    alignas (32) float outRight[LateField::numLines] {};
    alignas (32) float inLeft[LateField::numLines] {};
    alignas (32) float inRight[LateField::numLines] {};

    constexpr LineSigns()
    {
        for (int i = 0; i < LateField::numLines; ++i)
        {
            outLeft[i] = signOfBit (i, 0);
            outRight[i] = signOfBit (i, 1);
            inLeft[i] = signOfBit (i, 2);
            inRight[i] = signOfBit (i, 3);
        }
    }
};

constexpr LineSigns signs;

int32_t scaledLength (int32_t length48k, double sampleRate)
{
    return static_cast<int32_t> (std::round (length48k * sampleRate / 48000.0));
}
} // namespace

void AllpassStage::process (float* samples, int32_t count) noexcept
{
    alignas (32) float scratch[maxRunLength];
    alignas (32) float written[maxRunLength];

    // A chunk no longer than the delay reads only samples written before the chunk began.
    while (count > 0)
    {
        const int32_t chunk = std::min (count, length);
        const float* delayed = line.window (-length, chunk, scratch);

        for (int32_t j = 0; j < chunk; ++j)
        {
            const float x = samples[j];
            const float y = delayed[j] - allpassGain * x;
            written[j] = flushSample (x + allpassGain * y);
            samples[j] = y;
        }

        line.writeRun (written, chunk);
        samples += chunk;
        count -= chunk;
    }
}

void LateField::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (int i = 0; i < numLines; ++i)
    {
        lengths[i] = std::max (scaledLength (lineLengths48k[i], sampleRate), 7);
        lines[i].resize (std::max (lengths[i] + 2, 8));
    }

    const auto prepareDiffusers = [this] (AllpassStage (&stages)[numDiffusers], const int32_t (&lengths48k)[numDiffusers])
    {
        for (int k = 0; k < numDiffusers; ++k)
        {
            stages[k].length = std::max (scaledLength (lengths48k[k], sampleRate), 3);
            stages[k].line.resize (std::max (stages[k].length + 2, 8));
        }
    };

    prepareDiffusers (diffuserLeft, diffuserLengthsLeft48k);
    prepareDiffusers (diffuserRight, diffuserLengthsRight48k);
    reset();
}

void LateField::reset() noexcept
{
    for (auto& line : lines)
        line.clear();

    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserLeft[k].line.clear();
        diffuserRight[k].line.clear();
    }

    for (int i = 0; i < numLines; ++i)
    {
        dampState[i] = 0.0f;
        decayGain[i].snapTo (0.0f);
        inputGain[i].snapTo (1.0f);
    }

    lfoPhase = 0.0;
    rotSin = 0.0f;
    rotCos = 1.0f;
    snap = true;
}

void LateField::aimGains (float decayT60) noexcept
{
    const auto sr = static_cast<float> (sampleRate);
    const auto steps = rampSteps (sampleRate);

    for (int i = 0; i < numLines; ++i)
    {
        // Loss per pass scaled to the line's length: every line falls 60 dB in decayT60 seconds.
        const float g = std::pow (10.0f, -3.0f * static_cast<float> (lengths[i]) / (sr * decayT60));
        const float decay = std::min (g, 0.9995f);
        const float input = std::sqrt (std::max (0.0f, 1.0f - g * g));

        decayGain[i].setTarget (decay, steps);
        inputGain[i].setTarget (input, steps);

        if (snap)
        {
            decayGain[i].snapTo (decay);
            inputGain[i].snapTo (input);
        }
    }

    targetsDecayT60 = decayT60;
}

void LateField::update (float decayT60, float dampingHz, float motion) noexcept
{
    dampCoef = onePoleCoefficient (dampingHz, sampleRate);

    // An unchanged decay time would give every ramp the target it already has.
    if (snap || decayT60 != targetsDecayT60)
        aimGains (decayT60);

    snap = false;

    lfoPhase += lfoStep / sampleRate;
    if (lfoPhase >= 1.0)
        lfoPhase -= 1.0;

    const float angle = static_cast<float> (std::sin (2.0 * floatPi * lfoPhase)) * (motion * 0.22f);
    rotSin = std::sin (angle);
    rotCos = std::cos (angle);
}

void hadamard16 (float* x) noexcept
{
    for (int h = 1; h < 16; h *= 2)
        for (int b = 0; b < 16; b += 2 * h)
            for (int j = b; j < b + h; ++j)
            {
                const float a = x[j];
                const float c = x[j + h];
                x[j] = a + c;
                x[j + h] = a - c;
            }

    for (int i = 0; i < 16; ++i)
        x[i] *= 0.25f;
}

namespace
{
// hadamard16 on lines 0..7 in `low` and 8..15 in `high`, butterfly for butterfly the same sums.
NIVOLA_INLINE void hadamard16 (Float8& low, Float8& high) noexcept
{
    const auto stage = [] (Float8 x, Float8 partner, Float8 sign) { return partner + x * sign; };
    const Float8 sign1 { 1, -1, 1, -1, 1, -1, 1, -1 };
    const Float8 sign2 { 1, 1, -1, -1, 1, 1, -1, -1 };
    const Float8 sign4 { 1, 1, 1, 1, -1, -1, -1, -1 };

    for (Float8* x : { &low, &high })
    {
        *x = stage (*x, __builtin_shufflevector (*x, *x, 1, 0, 3, 2, 5, 4, 7, 6), sign1);
        *x = stage (*x, __builtin_shufflevector (*x, *x, 2, 3, 0, 1, 6, 7, 4, 5), sign2);
        *x = stage (*x, __builtin_shufflevector (*x, *x, 4, 5, 6, 7, 0, 1, 2, 3), sign4);
    }

    const Float8 sum = low + high;
    const Float8 difference = low - high;
    low = sum * 0.25f;
    high = difference * 0.25f;
}

// Turns each pair (a, b) of lines through the angle whose sine and cosine are given.
NIVOLA_INLINE Float8 rotatePairs (Float8 x, float sine, float cosine) noexcept
{
    const Float8 swapped = __builtin_shufflevector (x, x, 1, 0, 3, 2, 5, 4, 7, 6);
    const Float8 signedSine { -sine, sine, -sine, sine, -sine, sine, -sine, sine };
    return x * cosine + swapped * signedSine;
}
} // namespace

NIVOLA_VECTOR_CLONES
void LateField::process (const float* inLeft, const float* inRight,
                         float* outLeft, float* outRight, int32_t count) noexcept
{
    alignas (32) float diffusedLeft[maxRunLength];
    alignas (32) float diffusedRight[maxRunLength];
    std::copy (inLeft, inLeft + count, diffusedLeft);
    std::copy (inRight, inRight + count, diffusedRight);

    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserLeft[k].process (diffusedLeft, count);
        diffuserRight[k].process (diffusedRight, count);
    }

    // Every line is longer than a run (184 samples at the lowest rate), so the whole run can be
    // read before any of it is written back.
    alignas (32) float scratch[8][maxRunLength];
    alignas (32) float delayed[maxRunLength][numLines];
    alignas (32) float feedback[maxRunLength][numLines];
    const int32_t padded = (count + 7) & ~7;

    // Read along each line, then turned sample-major so that the network runs across lines.
    // The padding past `count` reads older history that nothing uses.
    for (int first = 0; first < numLines; first += 8)
    {
        const float* rows[8];
        for (int r = 0; r < 8; ++r)
            rows[r] = lines[first + r].window (-lengths[first + r], padded, scratch[r]);

        for (int32_t j = 0; j < padded; j += 8)
        {
            const Float8 block[8] = { load8 (rows[0] + j), load8 (rows[1] + j), load8 (rows[2] + j), load8 (rows[3] + j),
                                      load8 (rows[4] + j), load8 (rows[5] + j), load8 (rows[6] + j), load8 (rows[7] + j) };
            transpose8 (block, &delayed[j][first], numLines);
        }
    }

    bool gliding = false;
    for (int i = 0; i < numLines; ++i)
        gliding = gliding || decayGain[i].isGliding() || inputGain[i].isGliding();

    alignas (32) float decay[numLines];
    alignas (32) float inject[numLines];
    const auto takeGains = [&]
    {
        for (int i = 0; i < numLines; ++i)
        {
            decay[i] = decayGain[i].current;
            inject[i] = inputGain[i].current * 0.25f;
        }
    };
    takeGains();

    const Float8 outLeftLow = load8 (signs.outLeft) * 0.25f, outLeftHigh = load8 (signs.outLeft + 8) * 0.25f;
    const Float8 outRightLow = load8 (signs.outRight) * 0.25f, outRightHigh = load8 (signs.outRight + 8) * 0.25f;
    const Float8 inLeftLow = load8 (signs.inLeft), inLeftHigh = load8 (signs.inLeft + 8);
    const Float8 inRightLow = load8 (signs.inRight), inRightHigh = load8 (signs.inRight + 8);
    const Float8 coef = broadcast8 (dampCoef);
    Float8 dampLow = load8 (dampState), dampHigh = load8 (dampState + 8);

    for (int32_t j = 0; j < count; ++j)
    {
        if (gliding)
        {
            for (int i = 0; i < numLines; ++i)
            {
                decayGain[i].advance();
                inputGain[i].advance();
            }
            takeGains();
        }

        const Float8 vLow = load8 (delayed[j]), vHigh = load8 (delayed[j] + 8);
        outLeft[j] = sum8 (vLow * outLeftLow + vHigh * outLeftHigh);
        outRight[j] = sum8 (vLow * outRightLow + vHigh * outRightHigh);

        dampLow = flush8 ((dampLow - vLow) * coef + vLow);
        dampHigh = flush8 ((dampHigh - vHigh) * coef + vHigh);
        Float8 uLow = dampLow * load8 (decay), uHigh = dampHigh * load8 (decay + 8);

        hadamard16 (uLow, uHigh);
        uLow = rotatePairs (uLow, rotSin, rotCos);
        uHigh = rotatePairs (uHigh, rotSin, rotCos);

        const float dL = diffusedLeft[j];
        const float dR = diffusedRight[j];
        store8 (feedback[j], flush8 (uLow + load8 (inject) * (inLeftLow * dL + inRightLow * dR)));
        store8 (feedback[j] + 8, flush8 (uHigh + load8 (inject + 8) * (inLeftHigh * dL + inRightHigh * dR)));
    }

    store8 (dampState, dampLow);
    store8 (dampState + 8, dampHigh);

    alignas (32) float byLine[numLines][maxRunLength];

    for (int32_t j = 0; j < padded; j += 8)
        for (int first = 0; first < numLines; first += 8)
        {
            const Float8 block[8] = { load8 (feedback[j] + first), load8 (feedback[j + 1] + first),
                                      load8 (feedback[j + 2] + first), load8 (feedback[j + 3] + first),
                                      load8 (feedback[j + 4] + first), load8 (feedback[j + 5] + first),
                                      load8 (feedback[j + 6] + first), load8 (feedback[j + 7] + first) };
            transpose8 (block, &byLine[first][j], maxRunLength);
        }

    for (int i = 0; i < numLines; ++i)
        lines[i].writeRun (byLine[i], count);
}

/*
 * Checks the late reverberation network on its own. prepare(rate) sizes sixteen lines and four
 * allpass diffusers per side, update(decay, damping, motion) derives per-line decay and input
 * gains, the damping coefficient and a slowly rotating mix, and process() runs blocks of samples.
 * The tests read the field's members directly to pin the derived numbers, the sign patterns at the
 * lines' inputs and outputs, the Hadamard mix, NaN handling, gain glides and the LFO. The last
 * test compares the field sample by sample with a reference. A field must be prepared before
 * update and process, which is the order preparedField uses.
 */
#include "EngineTestSupport.h"

#include "EngineMath.h"
#include "LateField.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace enginetest;

namespace
{
// Lines are sized once; keep them off the stack.
std::unique_ptr<LateField> preparedField (double rate, float decay = 1.2f, float damping = 6500.0f, float motion = 0.15f)
{
    auto field = std::make_unique<LateField>();
    field->prepare (rate);
    // The first update after prepare or reset snaps every gain to its target instead of gliding,
    // so the returned field starts at its steady gains.
    field->update (decay, damping, motion);
    return field;
}

// Runs the two input channels through the field in runs of `run` samples.
StereoSignal runField (LateField& field, const std::vector<float>& left, const std::vector<float>& right, int32_t run = maxRunLength)
{
    StereoSignal out (left.size());
    // The last run takes whatever is left: 20000 samples in runs of 7 give 2857 full runs and then
    // a run of one sample. Both inputs must be as long as left.
    for (std::size_t pos = 0; pos < left.size(); pos += (std::size_t) run)
    {
        const auto count = std::min<int32_t> (run, (int32_t) (left.size() - pos));
        field.process (left.data() + pos, right.data() + pos, out.left.data() + pos, out.right.data() + pos, count);
    }
    return out;
}

// Returns v.size() when every sample is zero, so a silent output fails the impulse test's equality
// instead of indexing past the end.
std::size_t firstNonZero (const std::vector<float>& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return i;
    return v.size();
}

// Zero counts as positive, which is why the impulse test checks for a non-zero value before it
// compares signs.
float sign (float x) { return x < 0.0f ? -1.0f : 1.0f; }
} // namespace

TEST (LateField, LengthsScaleWithTheRateRoundingHalvesAway)
{
    const struct
    {
        double rate;
        int32_t lines[16];
        int32_t left[4], right[4];
    } cases[] = {
        { 48000.0, { 1103, 1301, 1451, 1601, 1801, 1999, 2203, 2411, 2593, 2801, 3011, 3203, 3413, 3613, 3821, 4001 },
          { 149, 211, 263, 293 }, { 163, 229, 277, 313 } },
        { 44100.0, { 1013, 1195, 1333, 1471, 1655, 1837, 2024, 2215, 2382, 2573, 2766, 2943, 3136, 3319, 3511, 3676 },
          { 137, 194, 242, 269 }, { 150, 210, 254, 288 } },
        { 96000.0, { 2206, 2602, 2902, 3202, 3602, 3998, 4406, 4822, 5186, 5602, 6022, 6406, 6826, 7226, 7642, 8002 },
          { 298, 422, 526, 586 }, { 326, 458, 554, 626 } },
        // Every 48 kHz length is odd, so at half the rate each one lands on a half and rounds up.
        { 24000.0, { 552, 651, 726, 801, 901, 1000, 1102, 1206, 1297, 1401, 1506, 1602, 1707, 1807, 1911, 2001 },
          { 75, 106, 132, 147 }, { 82, 115, 139, 157 } },
        { 8000.0, { 184, 217, 242, 267, 300, 333, 367, 402, 432, 467, 502, 534, 569, 602, 637, 667 },
          { 25, 35, 44, 49 }, { 27, 38, 46, 52 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        auto field = std::make_unique<LateField>();
        field->prepare (c.rate);
        EXPECT_EQ (field->sampleRate, c.rate);

        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (field->lengths[i], c.lines[i]) << "line " << i;
            EXPECT_GE (field->lines[i].size(), field->lengths[i] + 2) << "line " << i;
        }

        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (field->diffuserLeft[k].length, c.left[k]) << "left allpass " << k;
            EXPECT_EQ (field->diffuserRight[k].length, c.right[k]) << "right allpass " << k;
            EXPECT_GE (field->diffuserLeft[k].line.size(), c.left[k] + 2);
            EXPECT_GE (field->diffuserRight[k].line.size(), c.right[k] + 2);
        }
    }
}

TEST (LateField, DecayGainsFollowTheReverberationTime)
{
    const struct
    {
        float decay;
        float first, last;
    } cases[] = { { 1.2f, 0.8761f, 0.6189f }, { 6.0f, 0.9739f, 0.9085f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "T60 " << c.decay);
        const auto field = preparedField (48000.0, c.decay);

        EXPECT_NEAR (field->decayGain[0].current, c.first, 1.0e-4);
        EXPECT_NEAR (field->decayGain[15].current, c.last, 1.0e-4);

        for (int i = 0; i < 16; ++i)
        {
            // Every line loses 60 dB in T60 whatever its length, and what it loses is injected.
            const float g = field->decayGain[i].current;
            EXPECT_NEAR (std::pow (g, c.decay * 48000.0f / (float) field->lengths[i]), 0.001f, 1.0e-6f) << "line " << i;
            EXPECT_NEAR (g * g + field->inputGain[i].current * field->inputGain[i].current, 1.0f, 1.0e-6f) << "line " << i;
        }
    }

    // Outside the parameter range the feedback gain is capped, while the input gain still comes
    // from the uncapped loss.
    const auto endless = preparedField (48000.0, 1000.0f);
    // Here g ≈ 0.99984, which lies above the 0.9995 cap. The input gain is therefore sqrt(1 − g²)
    // ≈ 0.0178, not the capped sqrt(1 − 0.9995²) ≈ 0.0316.
    const double g = std::pow (10.0, -3.0 * 1103.0 / (48000.0 * 1000.0));
    EXPECT_EQ (endless->decayGain[0].current, 0.9995f);
    EXPECT_NEAR (endless->inputGain[0].current, std::sqrt (1.0 - g * g), 1.0e-4);
}

TEST (LateField, DampingCutoffIsCappedBelow40kHz)
{
    // The cases agree with an effective cutoff of min(damping, 0.45 × rate). At 32 kHz and 8 kHz,
    // 14400 and 3600 cut the request. At 48 kHz the limit of 21600 leaves 18000 as it is.
    const struct
    {
        double rate;
        float damping, effective;
    } cases[] = { { 32000.0, 18000.0f, 14400.0f }, { 48000.0, 18000.0f, 18000.0f }, { 8000.0, 6500.0f, 3600.0f },
                  { 44100.0, 800.0f, 800.0f } };

    for (const auto& c : cases)
    {
        const auto field = preparedField (c.rate, 1.2f, c.damping);
        EXPECT_EQ (field->dampCoef, onePoleCoefficient (c.effective, c.rate)) << c.rate;
    }
}

TEST (LateField, ImpulseEntersEveryLineWithItsInputSignAndComesOutAfterTheFirstLine)
{
    for (const double rate : { 48000.0, 44100.0, 8000.0 })
        for (const int channel : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, impulse on " << (channel == 0 ? "left" : "right"));
            const auto field = preparedField (rate);
            std::vector<float> impulse (5000, 0.0f);
            impulse[0] = 1.0f;

            const float zero = 0.0f;
            float l, r;
            // A single zero serves as the one-sample buffer for the silent channel. This first
            // sample only writes into the lines, so both outputs are still zero.
            field->process (channel == 0 ? impulse.data() : &zero, channel == 1 ? impulse.data() : &zero, &l, &r, 1);
            EXPECT_TRUE (l == 0.0f && r == 0.0f);

            // Bit 2 of the line index negates the left input, bit 3 the right input.
            const int signBit = channel == 0 ? 2 : 3;
            for (int i = 0; i < 16; ++i)
            {
                const float written = field->lines[i].read (1);
                EXPECT_NE (written, 0.0f) << "line " << i;
                EXPECT_EQ (sign (written), ((i >> signBit) & 1) ? -1.0f : 1.0f) << "line " << i;
            }

            // rest starts one sample after the impulse, so adding one to firstNonZero gives the
            // absolute index. The first output must appear on both channels exactly lengths[0]
            // samples after the impulse, the shortest line (1103 at 48 kHz).
            const std::vector<float> rest (impulse.begin() + 1, impulse.end()), silence (rest.size(), 0.0f);
            const auto out = channel == 0 ? runField (*field, rest, silence) : runField (*field, silence, rest);
            EXPECT_EQ (firstNonZero (out.left) + 1, (std::size_t) field->lengths[0]);
            EXPECT_EQ (firstNonZero (out.right) + 1, (std::size_t) field->lengths[0]);
        }
}

TEST (LateField, OutputSignsFollowTheLineIndexBits)
{
    for (int i = 0; i < 16; ++i)
    {
        const auto field = preparedField (48000.0);

        // Put a single sample where line i reads next, nothing anywhere else.
        auto& line = field->lines[i];
        line.buffer[(std::size_t) (line.size() - field->lengths[i])] = 1.0f;

        const float zero = 0.0f;
        float l = 0.0f, r = 0.0f;
        field->process (&zero, &zero, &l, &r, 1);

        EXPECT_EQ (l, (i & 1) ? -0.25f : 0.25f) << "line " << i;
        EXPECT_EQ (r, (i & 2) ? -0.25f : 0.25f) << "line " << i;
    }
}

TEST (LateField, HadamardIsOrthonormalAndItsOwnInverse)
{
    // Transforming unit vectors reads the matrix column by column. Every entry is ±1/4, negative
    // when i & j has an odd number of set bits: row 3 and column 5 share one bit and give -0.25.
    for (int j = 0; j < 16; ++j)
    {
        float column[16] = {};
        column[j] = 1.0f;
        hadamard16 (column);

        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (column[i], (__builtin_popcount (i & j) & 1) ? -0.25f : 0.25f) << "row " << i << ", column " << j;
    }

    // With entries of ±1/√16 the matrix is orthonormal and symmetric. It therefore keeps the
    // energy of a noise vector, and a second pass restores the vector.
    auto x = makeNoise (16, 21);
    float y[16];
    std::copy (x.begin(), x.end(), y);
    hadamard16 (y);

    double before = 0.0, after = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        before += (double) x[i] * x[i];
        after += (double) y[i] * y[i];
    }
    EXPECT_NEAR (after, before, 1.0e-5 * before);

    hadamard16 (y);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (y[i], x[(std::size_t) i], 1.0e-6f) << i;
}

TEST (LateField, NonFiniteInputNeverReachesTheStateOrTheOutput)
{
    const auto field = preparedField (44100.0);
    // From sample 100 on, every 997 samples get a NaN on the left. On the right they get an
    // infinity three samples later, whose sign alternates with i / 997, and a NaN fifty samples
    // later. The last of these lands at 19093, inside the 20000 samples.
    auto left = makeNoise (20000, 31);
    auto right = makeNoise (20000, 32);
    for (std::size_t i = 100; i < left.size(); i += 997)
    {
        left[i] = std::numeric_limits<float>::quiet_NaN();
        right[i + 3] = (i / 997) % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        right[i + 50] = std::numeric_limits<float>::quiet_NaN();
    }

    // The three passes continue on the same field, so later passes start from state that earlier
    // bad samples have already gone through.
    for (const int32_t run : { 32, 7, 1 })
    {
        const auto out = runField (*field, left, right, run);
        EXPECT_TRUE (allFinite (out.left) && allFinite (out.right)) << "runs of " << run;
    }

    EXPECT_GT (peak (field->lines[0].buffer), 0.0f);
    for (const auto& line : field->lines)
        EXPECT_TRUE (allFinite (line.buffer));
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE (allFinite (field->diffuserLeft[k].line.buffer) && allFinite (field->diffuserRight[k].line.buffer)) << k;
    EXPECT_TRUE (allFinite (field->dampState, 16));
}

TEST (LateField, FirstUpdateAfterResetSnapsAndLaterOnesGlideOver30ms)
{
    const auto field = preparedField (48000.0, 2.0f);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (field->decayGain[i].remaining, 0);
        EXPECT_EQ (field->inputGain[i].remaining, 0);
        EXPECT_EQ (field->decayGain[i].current, field->decayGain[i].target);
    }

    float start[16], goal[16];
    for (int i = 0; i < 16; ++i)
        start[i] = field->decayGain[i].current;

    // A new decay only sets targets. The gains keep their values and glide over 1440 samples,
    // which is 30 ms at 48 kHz.
    field->update (0.5f, 6500.0f, 0.15f);
    for (int i = 0; i < 16; ++i)
    {
        goal[i] = field->decayGain[i].target;
        EXPECT_EQ (field->decayGain[i].remaining, 1440);
        EXPECT_EQ (field->inputGain[i].remaining, 1440);
        EXPECT_EQ (field->decayGain[i].current, start[i]);
        EXPECT_LT (goal[i], start[i]);
    }

    const std::vector<float> noise = makeNoise (1440, 41);
    // Feeds the same noise slice to both channels in runs of 13, so 720 samples become 55 runs of
    // 13 and one of 5.
    const auto runFor = [&] (std::size_t n, std::size_t from)
    {
        runField (*field, std::vector<float> (noise.begin() + (long) from, noise.begin() + (long) (from + n)),
                  std::vector<float> (noise.begin() + (long) from, noise.begin() + (long) (from + n)), 13);
    };

    runFor (720, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (field->decayGain[i].current, 0.5f * (start[i] + goal[i]), 5.0e-5f) << "line " << i;

    // Asking for the same decay again must not restart the glide.
    field->update (0.5f, 6500.0f, 0.15f);
    EXPECT_EQ (field->decayGain[0].remaining, 720);

    // 719 more samples leave one step, and that last sample lands each gain exactly on its target
    // rather than near it.
    runFor (719, 720);
    EXPECT_EQ (field->decayGain[0].remaining, 1);
    runFor (1, 1439);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (field->decayGain[i].current, goal[i]) << "line " << i;
        EXPECT_EQ (field->inputGain[i].remaining, 0) << "line " << i;
    }

    // A reset re-arms the snap.
    field->reset();
    field->update (3.0f, 6500.0f, 0.15f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (field->decayGain[i].remaining, 0);
}

TEST (LateField, MotionSwingsTheRotationWithinItsAngle)
{
    for (const float motion : { 0.0f, 1.0f })
    {
        const auto field = preparedField (48000.0, 1.2f, 6500.0f, motion);
        // The phase advances once per update call, not per sample, and preparedField's update has
        // already moved it one step of 5.44 / 48000.
        double previous = field->lfoPhase;
        EXPECT_DOUBLE_EQ (previous, 5.44 / 48000.0);

        float largest = 0.0f;
        bool wrapped = false;
        for (int n = 0; n < 9000; ++n)
        {
            field->update (1.2f, 6500.0f, motion);
            ASSERT_TRUE (field->lfoPhase >= 0.0 && field->lfoPhase < 1.0);
            wrapped = wrapped || field->lfoPhase < previous;
            previous = field->lfoPhase;
            // The angle is taken from the rotation itself. Over a full cycle its largest size must
            // reach motion × 0.22 radians, and with motion 0 it stays at zero.
            largest = std::max (largest, std::fabs (std::atan2 (field->rotSin, field->rotCos)));
            EXPECT_NEAR (field->rotSin * field->rotSin + field->rotCos * field->rotCos, 1.0f, 1.0e-6f);
        }

        // One cycle takes 48000 / 5.44 = 8824 updates, at every rate 0.17 Hz with an update
        // every 32 samples.
        EXPECT_TRUE (wrapped);
        EXPECT_NEAR (largest, motion * 0.22f, 1.0e-4f);
        if (motion == 0.0f)
        {
            EXPECT_EQ (field->rotSin, 0.0f);
            EXPECT_EQ (field->rotCos, 1.0f);
        }
    }
}

TEST (LateField, MatchesThePerSampleReference)
{
    for (const int32_t run : { 1, 7, 32 })
    {
        SCOPED_TRACE (testing::Message() << "runs of " << run);
        const double rate = 44100.0;
        auto field = std::make_unique<LateField>();
        auto expected = std::make_unique<reference::LateField>();
        field->prepare (rate);
        expected->prepare (rate);

        const auto n = static_cast<std::size_t> (renderScale * rate);
        const auto in = makeProgramme (n, rate, 51);
        float worst = 0.0f;

        // The engine updates every 32 samples; the decay and motion change half-way, so the gains
        // glide while the runs go by.
        for (std::size_t pos = 0; pos < n;)
        {
            if (pos % 32 == 0)
            {
                const bool secondHalf = pos >= n / 2;
                field->update (secondHalf ? 0.4f : 3.0f, secondHalf ? 2000.0f : 9000.0f, secondHalf ? 1.0f : 0.3f);
                expected->update (secondHalf ? 0.4f : 3.0f, secondHalf ? 2000.0f : 9000.0f, secondHalf ? 1.0f : 0.3f);
            }

            // Runs are cut at the next multiple of 32 so that updates fall between runs. With runs
            // of 7 at position 28, the count is min(7, 4, …) = 4.
            const auto count = std::min<int32_t> ({ run, (int32_t) (32 - pos % 32), (int32_t) (n - pos) });
            float l[maxRunLength], r[maxRunLength];
            field->process (in.left.data() + pos, in.right.data() + pos, l, r, count);

            for (int32_t j = 0; j < count; ++j)
            {
                const auto [el, er] = expected->process (in.left[pos + (std::size_t) j], in.right[pos + (std::size_t) j]);
                worst = std::max ({ worst, std::fabs (l[j] - el), std::fabs (r[j] - er) });
            }
            pos += (std::size_t) count;
        }

        // Outputs need only agree within 1e-6, while the state checked below must match bit for
        // bit.
        EXPECT_LT (worst, 1.0e-6f);

        // The network itself runs the same arithmetic; only the output sums may round differently.
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (field->lines[i].writePos, expected->lines[i].writePos);
            EXPECT_TRUE (field->lines[i].buffer == expected->lines[i].buffer) << "line " << i;
            EXPECT_TRUE (sameBits (field->dampState[i], expected->dampState[i])) << "line " << i;
            EXPECT_TRUE (sameBits (field->decayGain[i].current, expected->decayGain[i].current)) << "line " << i;
        }
    }
}

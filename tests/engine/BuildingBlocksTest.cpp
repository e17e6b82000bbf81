// The vector helpers are always inlined, so no vector crosses a call boundary in this file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "EngineTestSupport.h"

#include "DelayLine.h"
#include "EngineMath.h"
#include "LinearRamp.h"

#include "Float8.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace enginetest;

namespace
{
// Non-finite inputs for the flush and glide tests. NaN never compares equal, even to itself, so
// results involving it are checked with std::isnan or against a flushed zero.
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();

// A line of `size` samples that has received `history` writes of noise.
DelayLine filledLine (int32_t size, int history, uint32_t seed)
{
    // The line is resized and cleared after construction, so every slot starts at zero and
    // writePos at 0. Two calls with the same arguments therefore give bit-identical lines, which
    // the run-versus-sample tests rely on when they copy one.
    DelayLine line;
    line.resize (size);
    line.clear();
    // With history above size the writes wrap: 30 writes into 8 slots go round the buffer almost
    // four times and leave writePos at 30 mod 8 = 6.
    for (float x : makeNoise ((std::size_t) history, seed))
        line.write (x);
    return line;
}
} // namespace

//==============================================================================
TEST (DelayLine, ReadsReturnTheSampleWrittenThatManyWritesAgo)
{
    // read (n) is checked against the value written n writes earlier after every single write, so
    // each wrap position of writePos is covered.
    DelayLine line;
    line.resize (8);
    line.clear();

    // 13 writes into 8 slots: the history wraps around the end of the buffer.
    std::vector<float> written;
    for (int i = 0; i < 13; ++i)
    {
        written.push_back (static_cast<float> (i + 1));
        line.write (written.back());

        // Only the last min (writes, 8) samples can be read back. After 3 writes, read (1) to read
        // (3) give 3, 2 and 1. After the ninth write the first sample has been overwritten, so
        // read (8) gives 2.
        const auto available = std::min<int> ((int) written.size(), 8);
        for (int n = 1; n <= available; ++n)
            ASSERT_EQ (line.read (n), written[written.size() - (std::size_t) n]) << "after " << i + 1 << " writes, read (" << n << ")";

        // writePos must wrap back to 0 after slot 7 rather than keep counting, since window and
        // this file's index arithmetic treat it as a slot index.
        EXPECT_TRUE (line.writePos >= 0 && line.writePos < 8);
    }

    // After 13 writes the line holds 6 to 13: read (1) is the latest, 13, and read (8) is the
    // oldest still kept, 6.
    EXPECT_EQ (line.read (1), 13.0f);
    EXPECT_EQ (line.read (8), 6.0f);
    // A fractional delay blends the two neighbouring reads by distance. Delay 1.25 lies a quarter
    // of the way from read (1) to read (2), giving 0.75 × 13 + 0.25 × 12 = 12.75. A whole delay
    // such as 3.0 returns read (3) = 11 unchanged, and 7.5 averages 7 and 6.
    EXPECT_FLOAT_EQ (line.readInterpolated (1.25f), 0.75f * 13.0f + 0.25f * 12.0f);
    EXPECT_FLOAT_EQ (line.readInterpolated (3.0f), 11.0f);
    EXPECT_FLOAT_EQ (line.readInterpolated (7.5f), 0.5f * 7.0f + 0.5f * 6.0f);
}

// Resizing keeps existing slots at their indices and zero-fills the new ones. The values 1, 2, 3
// written into 4 slots stay in slots 0 to 2 of the 8, and writePos returns to 0 rather than
// staying at 3.
TEST (DelayLine, ResizeKeepsSamplesAndClearSilences)
{
    DelayLine line;
    line.resize (4);
    for (float x : { 1.0f, 2.0f, 3.0f })
        line.write (x);

    line.resize (8);
    EXPECT_EQ (line.writePos, 0);
    EXPECT_EQ (line.buffer, (std::vector<float> { 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }));

    line.write (9.0f);
    // clear must zero every slot and reset writePos even after writes, so a cleared line reads as
    // silence at any delay.
    line.clear();
    EXPECT_EQ (line.writePos, 0);
    EXPECT_EQ (line.buffer, std::vector<float> (8, 0.0f));
}

// writeRun must leave the same buffer and writePos as count single writes. A count of 100 exceeds
// every size tried, so the run overwrites its own start, and count 8 at size 8 or 37 at size 37
// ends exactly where it began.
TEST (DelayLine, WriteRunEqualsSampleWrites)
{
    for (const int32_t size : { 8, 37, 64 })
        for (const int history : { 0, 5, 30, 63 })
            for (const int32_t count : { 1, 7, 8, 32, 37, 100 })
            {
                SCOPED_TRACE (testing::Message() << "size " << size << ", history " << history << ", count " << count);
                auto bySample = filledLine (size, history, 3);
                // bySample is copied so both lines begin from the same history noise, and only the
                // way the new samples are written differs.
                auto byRun = bySample;
                const auto input = makeNoise ((std::size_t) count, 4);

                for (float x : input)
                    bySample.write (x);
                byRun.writeRun (input.data(), count);

                EXPECT_EQ (byRun.writePos, bySample.writePos);
                EXPECT_EQ (byRun.buffer, bySample.buffer);
            }
}

// window (offset, count, scratch) must yield count consecutive samples beginning offset slots from
// writePos. Stepping the history by 3 moves writePos across the buffer, so some windows cross the
// buffer end.
TEST (DelayLine, WindowGivesConsecutiveSamplesAlsoAcrossTheBufferEnd)
{
    const int32_t size = 40;

    for (int history = 0; history < size; history += 3)
    {
        const auto line = filledLine (size, history, 5);

        for (int32_t offset = -size; offset <= 0; ++offset)
            for (int32_t count = 1; count <= maxRunLength && count <= size; ++count)
            {
                // scratch is sized for the longest run, which is why count stops at maxRunLength.
                // The test checks only the values behind w, not whether w points into the line or
                // into scratch.
                float scratch[maxRunLength];
                const float* w = line.window (offset, count, scratch);

                for (int32_t k = 0; k < count; ++k)
                {
                    // A second modulo wraps the possibly negative slot into [0, size), since C++ %
                    // keeps the sign. For example, writePos 5, offset -40 and k 0 give (-35 % 40 +
                    // 40) % 40 = 5.
                    const auto index = ((line.writePos + offset + k) % size + size) % size;
                    ASSERT_EQ (w[k], line.buffer[(std::size_t) index])
                        << "writePos " << line.writePos << ", offset " << offset << ", count " << count << ", k " << k;
                }
            }
    }
}

// A run written with writeRun and then read with readInterpolatedRun must equal, bit for bit,
// calling readInterpolated (delay) just before each single write. Output j therefore reflects the
// history as it stood before input j arrived.
TEST (DelayLine, InterpolatedRunEqualsReadsInterleavedWithWrites)
{
    const int32_t size = 64;

    for (const float delay : { 1.0f, 1.25f, 2.5f, 17.75f, 30.0f, 30.999f })
        for (const int history : { 0, 20, 50, 63, 64, 100 })
            for (const int32_t count : { 1, 2, 7, 8, 31, 32 })
                for (const int32_t stride : { 1, 2 })
                {
                    // The run's oldest read lies about delay plus count writes back, which must
                    // stay inside the 64-slot line. The closest case tried is 30.999 + 32 =
                    // 62.999.
                    if (delay + (float) count >= (float) size)
                        continue;

                    SCOPED_TRACE (testing::Message() << "delay " << delay << ", history " << history
                                                     << ", count " << count << ", stride " << stride);
                    auto bySample = filledLine (size, history, 6);
                    auto byRun = bySample;
                    const auto input = makeNoise ((std::size_t) count, 7);

                    std::vector<float> expected;
                    for (float x : input)
                    {
                        expected.push_back (bySample.readInterpolated (delay));
                        bySample.write (x);
                    }

                    // The output is prefilled with -99 so that, with stride 2, any write to an odd
                    // slot the run must skip shows up.
                    std::vector<float> out ((std::size_t) (count * stride), -99.0f);
                    byRun.writeRun (input.data(), count);
                    byRun.readInterpolatedRun (delay, count, out.data(), stride);

                    for (int32_t j = 0; j < count; ++j)
                    {
                        // sameBits demands the identical float, not a near one, so the run and the
                        // single reads must do the same arithmetic in the same order.
                        ASSERT_TRUE (sameBits (out[(std::size_t) (j * stride)], expected[(std::size_t) j])) << "sample " << j;
                        if (stride > 1)
                        {
                            ASSERT_EQ (out[(std::size_t) (j * stride + 1)], -99.0f) << "wrote between the strided slots";
                        }
                    }
                }
}

//==============================================================================
TEST (LinearRamp, GlidesLinearlyAndLandsExactlyOnTarget)
{
    // Several step counts are rampSteps results from the test below: 1440 at 48 kHz, 1323 at 44.1
    // kHz and 11520 at 384 kHz. One step checks a glide that lands at once.
    const struct
    {
        float from, to;
        int32_t steps;
    } cases[] = { { 0.0f, 1.0f, 1440 }, { 1.0f, 0.0f, 1323 }, { 0.3f, -0.7f, 661 }, { 0.1f, 0.7f, 7 },
                  { 6500.0f, 800.0f, 11520 }, { 0.70794576f, 3.9810717f, 240 }, { 5.0f, 5.5f, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to << " over " << c.steps);
        LinearRamp ramp;
        ramp.snapTo (c.from);
        ramp.setTarget (c.to, c.steps);
        EXPECT_EQ (ramp.remaining, c.steps);
        EXPECT_EQ (ramp.current, c.from);

        // Each float step may round, so the path may drift from the straight line by up to one
        // rounding per step so far; the last advance must remove the drift entirely.
        const double slope = ((double) c.to - c.from) / c.steps;
        // The tolerance is one float epsilon times |from| + |to| per step, allowed k + 1 times at
        // step k. For 6500 to 800 that is about 1.19e-7 × 7300 ≈ 8.7e-4 per step.
        const double rounding = std::numeric_limits<float>::epsilon() * (std::fabs (c.from) + std::fabs (c.to));
        for (int32_t k = 1; k < c.steps; ++k)
        {
            ramp.advance();
            ASSERT_NEAR (ramp.current, c.from + slope * k, rounding * (k + 1)) << "step " << k;
        }

        ramp.advance();
        // After exactly steps advances, current must be the target bit for bit and remaining must
        // be 0. A further advance must not move current.
        EXPECT_TRUE (sameBits (ramp.current, c.to));
        EXPECT_EQ (ramp.remaining, 0);

        ramp.advance();
        EXPECT_TRUE (sameBits (ramp.current, c.to));
    }
}

// A run's glide values go into one row of a table whose rows lie back to back, so a write past
// the row's padded end would silently change the next row. Every glide state that a run can meet
// (ending before, inside or after the run, on and off a vector boundary) is tried against a row
// followed by guard slots.
TEST (LinearRamp, GlideRunFillsItsRowAndNothingPastIt)
{
    constexpr int32_t guardSlots = 16;
    constexpr float guard = -12345.0f;

    for (int32_t length = 1; length <= maxRunLength; ++length)
        for (int32_t remaining = 0; remaining <= maxRunLength + 2; ++remaining)
        {
            SCOPED_TRACE (testing::Message() << "run of " << length << ", " << remaining << " steps left");
            // Rounds the run length up to a multiple of 8: 13 gives 16, 8 stays 8 and 1 gives 8.
            const int32_t padded = (length + 7) & ~7;
            LinearRamp ramp, stepped;
            ramp.snapTo (0.25f);
            ramp.setTarget (0.75f, maxRunLength + 2);
            // Overwriting remaining tries every count from 0 to maxRunLength + 2 while step stays
            // the same, so the glide ends before, inside or after the run. stepped is the copy
            // advanced one sample at a time as the reference.
            ramp.remaining = remaining;
            stepped = ramp;

            std::vector<float> row ((size_t) (padded + guardSlots), guard);
            // padded is passed as the row's end, so glideRun may fill up to padded but no further.
            glideRun (ramp, row.data(), length, padded);

            for (int32_t j = 0; j < length; ++j)
            {
                stepped.advance();
                ASSERT_TRUE (sameBits (row[(size_t) j], stepped.current)) << "sample " << j;
            }

            // The padding between length and padded must repeat the value after the run's last
            // sample rather than step further.
            for (int32_t j = length; j < padded; ++j)
                ASSERT_TRUE (sameBits (row[(size_t) j], stepped.current)) << "padding " << j;

            for (int32_t j = padded; j < padded + guardSlots; ++j)
                ASSERT_EQ (row[(size_t) j], guard) << "written past the row at " << j;

            // The run advances the glide once per sample, so remaining must match the stepped
            // copy.
            EXPECT_EQ (ramp.remaining, stepped.remaining);
        }
}

// Setting the target the ramp already heads for changes nothing, even with another step count. A
// different target starts a new glide from the current value with step (target − current) / steps,
// here −current / 100.
TEST (LinearRamp, RepeatedTargetLeavesAGlideUndisturbedAndANewOneRestartsFromHere)
{
    LinearRamp ramp;
    ramp.setTarget (1.0f, 100);
    for (int k = 0; k < 40; ++k)
        ramp.advance();

    const LinearRamp before = ramp;
    ramp.setTarget (1.0f, 5);
    EXPECT_TRUE (sameBits (ramp.current, before.current));
    EXPECT_TRUE (sameBits (ramp.step, before.step));
    EXPECT_EQ (ramp.remaining, before.remaining);

    ramp.setTarget (0.0f, 100);
    EXPECT_TRUE (sameBits (ramp.current, before.current));
    EXPECT_EQ (ramp.remaining, 100);
    EXPECT_FLOAT_EQ (ramp.step, -before.current / 100.0f);
}

// Step counts of zero or below, including the int32 minimum, are treated as a single step.
// remaining becomes 1 and the next advance lands exactly on the target.
TEST (LinearRamp, NonPositiveStepsReachTheTargetOnTheNextAdvance)
{
    for (const int32_t steps : { 0, -1, -100, std::numeric_limits<int32_t>::min() })
    {
        LinearRamp ramp;
        ramp.snapTo (0.25f);
        ramp.setTarget (-2.0f, steps);
        EXPECT_EQ (ramp.remaining, 1) << steps;
        ramp.advance();
        EXPECT_EQ (ramp.current, -2.0f) << steps;
        EXPECT_EQ (ramp.remaining, 0) << steps;
    }
}

// NaN never equals the previous target, so each setTarget with NaN restarts the count. This holds
// after two advances and even when current itself is NaN.
TEST (LinearRamp, NaNTargetAlwaysCountsAsAChange)
{
    LinearRamp ramp;
    ramp.snapTo (0.5f);
    ramp.setTarget (quietNaN, 10);
    EXPECT_TRUE (std::isnan (ramp.target));
    EXPECT_EQ (ramp.remaining, 10);

    ramp.advance();
    ramp.advance();
    ramp.setTarget (quietNaN, 10);
    EXPECT_EQ (ramp.remaining, 10);

    ramp.snapTo (quietNaN);
    ramp.setTarget (quietNaN, 4);
    EXPECT_EQ (ramp.remaining, 4);
}

// snapTo ends a glide in progress: current and target both take the value, step and remaining
// become 0, and a later advance leaves current where it is.
TEST (LinearRamp, SnapToSettlesAtOnce)
{
    LinearRamp ramp;
    ramp.setTarget (3.0f, 50);
    ramp.advance();
    ramp.snapTo (-1.5f);
    EXPECT_EQ (ramp.current, -1.5f);
    EXPECT_EQ (ramp.target, -1.5f);
    EXPECT_EQ (ramp.step, 0.0f);
    EXPECT_EQ (ramp.remaining, 0);
    ramp.advance();
    EXPECT_EQ (ramp.current, -1.5f);
}

// The result is 30 ms of samples, truncated. For example, 0.03 × 22050 = 661.5 gives 661, 0.03 ×
// 11025 = 330.75 gives 330, and 0.03 × 66.6 = 1.998 gives 1. 10 Hz, 0 Hz and negative rates, which
// would give less than one step, are raised to 1.
TEST (LinearRamp, RampStepsIsThirtyMillisecondsTruncatedAndAtLeastOne)
{
    const struct
    {
        double rate;
        int32_t steps;
    } cases[] = { { 48000.0, 1440 }, { 44100.0, 1323 }, { 22050.0, 661 }, { 8000.0, 240 }, { 96000.0, 2880 },
                  { 384000.0, 11520 }, { 11025.0, 330 }, { 66.6, 1 }, { 33.4, 1 }, { 10.0, 1 }, { 0.0, 1 }, { -48000.0, 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (rampSteps (c.rate), c.steps) << c.rate;
}

//==============================================================================
TEST (OnePoleCoefficient, MatchesTheAnalogPoleAndCapsTheCutoff)
{
    // effectiveCutoff is the cutoff capped at 0.45 of the rate: 0.45 × 48000 = 21600, 0.45 × 32000
    // = 14400 and 0.45 × 8000 = 3600. Below the cap the cutoff passes unchanged, as 18000 Hz does
    // at 44.1 kHz, where the cap is 19845.
    const struct
    {
        float cutoff;
        double rate;
        double effectiveCutoff;
    } cases[] = { { 1000.0f, 48000.0, 1000.0 },     { 6500.0f, 44100.0, 6500.0 },   { 30000.0f, 48000.0, 21600.0 },
                  { 21600.0f, 48000.0, 21600.0 },   { 18000.0f, 32000.0, 14400.0 }, { 18000.0f, 44100.0, 18000.0 },
                  { 1.0e9f, 8000.0, 3600.0 },       { 20.0f, 384000.0, 20.0 },      { 159.15492f, 48000.0, 159.15492 },
                  { 0.99471837f, 8000.0, 0.99471837 }, { 0.0f, 48000.0, 0.0 } };

    for (const auto& c : cases)
    {
        // The expected coefficient is the pole exp (−2π fc / rate). 159.15492 Hz makes 2π fc about
        // 1000, so at 48 kHz the coefficient is exp (−1000 / 48000).
        const double expected = std::exp (-2.0 * 3.141592653589793 * c.effectiveCutoff / c.rate);
        EXPECT_NEAR (onePoleCoefficient (c.cutoff, c.rate), expected, 2.0e-7) << c.cutoff << " Hz at " << c.rate;
    }

    // A cutoff above the cap yields the same bits as the cap itself, and a zero cutoff gives
    // exactly 1.
    EXPECT_EQ (onePoleCoefficient (30000.0f, 48000.0), onePoleCoefficient (21600.0f, 48000.0));
    EXPECT_EQ (onePoleCoefficient (0.0f, 48000.0), 1.0f);
}

// Magnitudes up to 1e-25 flush to zero, while 1.1e-25 and the next float above 1e-25 pass
// unchanged, so the threshold is inclusive. NaN, the infinities and even the smallest normal float
// are zeroed, while the largest finite values pass.
TEST (FlushSample, ZeroesNonFiniteAndTinyValuesAndKeepsEverythingElse)
{
    const struct
    {
        float in, out;
    } cases[] = { { 1.0e-25f, 0.0f },   { -1.0e-25f, 0.0f },   { 1.1e-25f, 1.1e-25f }, { -1.1e-25f, -1.1e-25f },
                  { 1.0e-40f, 0.0f },   { -1.0e-30f, 0.0f },   { 0.0f, 0.0f },         { -0.0f, 0.0f },
                  { quietNaN, 0.0f },        { -quietNaN, 0.0f },        { infinity, 0.0f },          { -infinity, 0.0f },
                  { 1.0f, 1.0f },       { -3.5f, -3.5f },      { std::numeric_limits<float>::max(), std::numeric_limits<float>::max() },
                  { std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest() },
                  { std::numeric_limits<float>::min(), 0.0f },
                  { std::nextafter (1.0e-25f, 1.0f), std::nextafter (1.0e-25f, 1.0f) },
                  { -std::nextafter (1.0e-25f, 1.0f), -std::nextafter (1.0e-25f, 1.0f) } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (flushSample (c.in), c.out) << c.in;

        // The eight-lane form used inside the vector loops must agree lane for lane.
        const Float8 flushed = flush8 (broadcast8 (c.in));
        for (int lane = 0; lane < 8; ++lane)
            EXPECT_EQ (flushed[lane], c.out) << c.in << " in lane " << lane;
    }
}

/*
 * Checks the early-reflection bank, which computeBank fills from room settings and a sample rate.
 * It holds taps for two sources, each a delay, a left and right gain and a one-pole low-pass
 * coefficient and state, plus minimum and maximum delays in ms and a late delay. Taps must match
 * reference::computeBank bit for bit over a grid of geometries and rates, and the vector
 * renderBank must track reference::renderBank sample by sample on the same input. Known values are
 * pinned for the default room, along with properties meant for any room: half the gain energy per
 * source, delays that fit the input history and identical sources at zero spread.
 */
#include "EngineTestSupport.h"

#include "EarlyReflectionBank.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace enginetest;

namespace
{
// The five settings the bank's taps are computed from, with a label for the failure trace.
struct Geometry
{
    const char* name;
    float depth, room, pan, spread, absorption;
};

// The geometries cover the ends of each setting's range, both hard pans, and the neighbouring
// rooms 5.95 and 6.0 under otherwise equal settings.
const Geometry geometries[] = {
    { "defaults",              0.3f, 10.0f,  0.0f,  0.55f, 0.45f },
    { "closest, smallest",     0.0f, 4.0f,   0.0f,  0.0f,  0.0f },
    { "farthest, largest",     1.0f, 30.0f,  0.0f,  1.0f,  1.0f },
    { "hard left",             0.6f, 17.0f,  -1.0f, 1.0f,  0.2f },
    { "hard right",            0.6f, 17.0f,  1.0f,  1.0f,  0.8f },
    { "height at its floor",   0.5f, 5.0f,   -0.4f, 0.7f,  0.1f },
    { "floor just binding",    0.5f, 5.95f,  0.3f,  0.4f,  0.5f },
    { "floor just released",   0.5f, 6.0f,   0.3f,  0.4f,  0.5f },
    { "far corner",            1.0f, 30.0f,  1.0f,  1.0f,  0.0f },
};

// Rates run from 8 kHz to 384 kHz, so the same room's delays in samples range over a factor of 48.
const double rates[] = { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

Settings settingsFor (const Geometry& g)
{
    Settings s;
    s.depth = g.depth;
    s.room = g.room;
    s.pan = g.pan;
    s.spread = g.spread;
    s.absorption = g.absorption;
    s.mix = 0.123f; // not geometry, but the bank keeps a whole copy
    // listen is also compared by settingsEqual, so bank.params must carry it over as well.
    s.listen = 2;
    return s;
}

// Sums the squared left and right gains over one source's taps. computeBank is expected to give
// 0.5 per source, so the two sources together carry unit energy.
float sourceEnergy (const EarlyReflectionBank& bank, int source)
{
    float energy = 0.0f;
    for (int n = 0; n < EarlyReflectionBank::tapsPerSource; ++n)
    {
        const auto t = bank.tap (source, n);
        energy += t.gainLeft * t.gainLeft + t.gainRight * t.gainRight;
    }
    return energy;
}

::testing::AssertionResult sameTap (const ReflectionTap& a, const reference::ReflectionTap& b)
{
    // All five tap fields must match bitwise. On failure every pair is printed as bank value /
    // reference value.
    if (sameBits (a.delaySamples, b.delaySamples) && sameBits (a.gainLeft, b.gainLeft) && sameBits (a.gainRight, b.gainRight)
        && sameBits (a.lowpassCoef, b.lowpassCoef) && sameBits (a.lowpassState, b.lowpassState))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "delay " << a.delaySamples << "/" << b.delaySamples << ", gains " << a.gainLeft << "/"
                                         << b.gainLeft << " " << a.gainRight << "/" << b.gainRight << ", coef " << a.lowpassCoef
                                         << "/" << b.lowpassCoef << ", state " << a.lowpassState << "/" << b.lowpassState;
}
} // namespace

// A bank that was never computed has every delay at 1 sample and gains, coefficients and states
// summing to zero, and rendering it must yield exact zeros.
TEST (EarlyReflectionBank, AnUncomputedBankHasUnitDelaysAndIsSilent)
{
    EarlyReflectionBank bank;
    for (int s = 0; s < 2; ++s)
        for (int n = 0; n < EarlyReflectionBank::tapsPerSource; ++n)
        {
            const auto t = bank.tap (s, n);
            EXPECT_EQ (t.delaySamples, 1.0f);
            EXPECT_EQ (t.gainLeft + t.gainRight + t.lowpassCoef + t.lowpassState, 0.0f);
        }
    EXPECT_EQ (bank.lateDelaySamples, 1.0f);

    // The lines hold 40 noise samples, so silence in the output must come from the bank rather
    // than from empty lines.
    DelayLine lines[2];
    for (auto& line : lines)
    {
        line.resize (64);
        for (float x : makeNoise (40, 1))
            line.write (x);
    }

    float left[maxRunLength], right[maxRunLength];
    vectorKernels (fastestSimdPath()).renderBank (bank, lines, left, right, maxRunLength);
    for (int j = 0; j < maxRunLength; ++j)
        EXPECT_TRUE (left[j] == 0.0f && right[j] == 0.0f) << j;
}

TEST (EarlyReflectionBank, DefaultRoomAt48kHz)
{
    EarlyReflectionBank bank;
    computeBank (bank, Settings {}, 48000.0);

    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE (testing::Message() << "source " << s);
        // Strict comparisons keep the lower index on a tie, so shortest and longest are the first
        // taps with the extreme delay.
        int shortest = 0, longest = 0;
        for (int n = 1; n < EarlyReflectionBank::tapsPerSource; ++n)
        {
            if (bank.tap (s, n).delaySamples < bank.tap (s, shortest).delaySamples)
                shortest = n;
            if (bank.tap (s, n).delaySamples > bank.tap (s, longest).delaySamples)
                longest = n;
        }

        // The floor image (0, 0, -1) arrives first, the second-order image along the length
        // (0, 2, 0) last.
        EXPECT_EQ (shortest, 11);
        EXPECT_EQ (longest, 17);
        // At 48 kHz, 227.94 samples is 4.7488 ms and 4054.52 samples is 84.469 ms, the same values
        // the bank reports as minDelayMs and maxDelayMs below.
        EXPECT_NEAR (bank.tap (s, shortest).delaySamples, 227.94, 0.01);
        EXPECT_NEAR (bank.tap (s, longest).delaySamples, 4054.52, 0.01);
        EXPECT_NEAR (sourceEnergy (bank, s), 0.5f, 1.0e-6f);

        // Side-wall images are heard on their own side: (-1, 0, 0) left, (1, 0, 0) right.
        EXPECT_GT (bank.tap (s, 3).gainLeft, bank.tap (s, 3).gainRight);
        EXPECT_LT (bank.tap (s, 20).gainLeft, bank.tap (s, 20).gainRight);
    }

    EXPECT_NEAR (bank.minDelayMs, 4.7488, 1.0e-3);
    EXPECT_NEAR (bank.maxDelayMs, 84.469, 1.0e-3);
    // 530.82 samples is about 11.06 ms at 48 kHz.
    EXPECT_NEAR (bank.lateDelaySamples, 530.82, 0.01);

    // The listener sits left of the centre, so the two sources' side-wall images differ.
    EXPECT_NE (bank.tap (0, 3).delaySamples, bank.tap (1, 3).delaySamples);
}

// With spread 0 the two sources' taps must be bit-identical at any pan. lowpassState is not
// compared here.
TEST (EarlyReflectionBank, ZeroSpreadMakesBothSourcesIdentical)
{
    for (const float pan : { -0.7f, 0.0f, 0.4f })
    {
        Settings s;
        s.spread = 0.0f;
        s.pan = pan;
        EarlyReflectionBank bank;
        computeBank (bank, s, 44100.0);

        for (int n = 0; n < EarlyReflectionBank::tapsPerSource; ++n)
        {
            const auto a = bank.tap (0, n), b = bank.tap (1, n);
            EXPECT_TRUE (sameBits (a.delaySamples, b.delaySamples) && sameBits (a.gainLeft, b.gainLeft)
                         && sameBits (a.gainRight, b.gainRight) && sameBits (a.lowpassCoef, b.lowpassCoef))
                << "pan " << pan << ", tap " << n;
        }
    }
}

TEST (EarlyReflectionBank, ComputeBankMatchesTheReferenceForEveryGeometryAndRate)
{
    for (const auto& g : geometries)
        for (const double rate : rates)
        {
            SCOPED_TRACE (testing::Message() << g.name << " at " << rate << " Hz");
            const auto settings = settingsFor (g);

            // A bank that has been rendered before: the computation must restart every filter.
            EarlyReflectionBank bank;
            for (int t = 0; t < EarlyReflectionBank::numTaps; ++t)
                bank.lowpassState[t] = 0.5f;
            computeBank (bank, settings, rate);

            reference::EarlyReflectionBank expected;
            reference::computeBank (expected, settings, rate);

            for (int s = 0; s < 2; ++s)
                for (int n = 0; n < EarlyReflectionBank::tapsPerSource; ++n)
                    EXPECT_TRUE (sameTap (bank.tap (s, n), expected.taps[s][n])) << "source " << s << ", tap " << n;

            EXPECT_TRUE (sameBits (bank.minDelayMs, expected.minDelayMs));
            EXPECT_TRUE (sameBits (bank.maxDelayMs, expected.maxDelayMs));
            EXPECT_TRUE (sameBits (bank.lateDelaySamples, expected.lateDelaySamples));
            // bank.params must equal the full settings, including mix and listen, not only the
            // geometry fields.
            EXPECT_TRUE (settingsEqual (bank.params, settings));

            // Whatever the room, each source carries half the energy and every tap fits the
            // engine's input history, with room for a whole run behind it.
            const auto history = 8 + static_cast<int32_t> (1.25 * rate);
            for (int s = 0; s < 2; ++s)
            {
                EXPECT_NEAR (sourceEnergy (bank, s), 0.5f, 2.0e-6f);
                for (int n = 0; n < EarlyReflectionBank::tapsPerSource; ++n)
                {
                    const auto t = bank.tap (s, n);
                    EXPECT_GE (t.delaySamples, 1.0f);
                    EXPECT_LT (t.delaySamples + (float) maxRunLength + 1.0f, (float) history);
                    EXPECT_TRUE (t.lowpassCoef > 0.0f && t.lowpassCoef < 1.0f);
                }
            }
            // maxDelayMs must stay below 255 ms for every geometry and rate tried.
            EXPECT_LT (bank.maxDelayMs, 255.0f);
            EXPECT_GE (bank.lateDelaySamples, 1.0f);
        }
}

// The vector renderBank over runs of changing length must agree with reference::renderBank applied
// one sample at a time. The input noise wraps the lines several times and contains a NaN and an
// infinity.
TEST (EarlyReflectionBank, BlockRenderMatchesThePerSampleRender)
{
    const struct
    {
        const char* name;
        Geometry geometry;
        double rate;
    } setups[] = { { "defaults", geometries[0], 48000.0 },
                   { "largest room", geometries[2], 44100.0 },
                   { "smallest room", geometries[1], 8000.0 },
                   { "hard left", geometries[3], 96000.0 } };

    // Run lengths cycle through each pattern. The last pattern mixes short and odd lengths with
    // full 32-sample runs, so runs start at many different positions in the lines.
    const std::vector<int> runPatterns[] = { { 1 }, { 32 }, { 7 }, { 32, 1, 13, 31, 2, 17, 8 } };

    for (const auto& setup : setups)
        for (const auto& pattern : runPatterns)
        {
            SCOPED_TRACE (testing::Message() << setup.name << ", runs starting " << pattern.front());
            const auto settings = settingsFor (setup.geometry);

            EarlyReflectionBank bank;
            computeBank (bank, settings, setup.rate);
            reference::EarlyReflectionBank expected;
            reference::computeBank (expected, settings, setup.rate);

            // Lines just long enough for the longest tap, so the history wraps several times.
            const auto size = static_cast<int32_t> (std::ceil (bank.maxDelayMs * 0.001 * setup.rate)) + maxRunLength + 8;
            DelayLine lines[2];
            reference::DelayLine referenceLines[2];
            for (int c = 0; c < 2; ++c)
            {
                lines[c].resize (size);
                referenceLines[c].resize (size);
            }

            // Three times the line length plus 500 samples, so each line wraps at least three
            // times.
            const auto total = static_cast<std::size_t> (3 * size + 500);
            auto left = makeNoise (total, 11);
            auto right = makeNoise (total, 12);

            // Bad samples in the history must not stick in any tap's filter.
            left[total / 3] = std::numeric_limits<float>::quiet_NaN();
            right[total / 2] = std::numeric_limits<float>::infinity();

            float worst = 0.0f;
            std::size_t pos = 0;
            for (std::size_t r = 0; pos < total; ++r)
            {
                // Takes the pattern's next length but never more than remains, so the final run
                // may be shorter.
                const auto count = std::min<int32_t> (pattern[r % pattern.size()], (int32_t) (total - pos));

                // The run is written into the lines before renderBank, whereas the reference below
                // reads before each single write. renderBank on a written run must therefore
                // reproduce reads taken as each sample arrived.
                lines[0].writeRun (left.data() + pos, count);
                lines[1].writeRun (right.data() + pos, count);
                float outLeft[maxRunLength], outRight[maxRunLength];
                vectorKernels (fastestSimdPath()).renderBank (bank, lines, outLeft, outRight, count);

                for (int32_t j = 0; j < count; ++j)
                {
                    // r2 avoids shadowing the run counter r.
                    const auto [l, r2] = reference::renderBank (expected, referenceLines);
                    referenceLines[0].write (left[pos + (std::size_t) j]);
                    referenceLines[1].write (right[pos + (std::size_t) j]);
                    worst = std::max ({ worst, std::fabs (outLeft[j] - l), std::fabs (outRight[j] - r2) });
                    // Outputs must stay finite even though the input contains a NaN and an
                    // infinity.
                    ASSERT_TRUE (std::isfinite (outLeft[j]) && std::isfinite (outRight[j])) << "sample " << pos + (std::size_t) j;
                }

                // The filters run the same arithmetic tap by tap; only the order of the final
                // sums over the taps may differ.
                for (int s = 0; s < 2; ++s)
                    for (int n = 0; n < EarlyReflectionBank::tapsPerSource; ++n)
                        ASSERT_TRUE (sameBits (bank.tap (s, n).lowpassState, expected.taps[s][n].lowpassState))
                            << "tap " << s << "/" << n << " after sample " << pos + (std::size_t) count;

                // Advances to the next run's start in the input.
                pos += (std::size_t) count;
            }

            // Only rounding from the different summation order is allowed, under 1e-6 over the
            // whole render.
            EXPECT_LT (worst, 1.0e-6f);
        }
}

/*
 * Builds a stereo early-reflection bank by mirroring each of two sources in the walls of a
 * box-shaped room. Each of the 24 images of a source yields a delay past the direct sound,
 * equal-power left and right gains and a lowpass coefficient. The gains are then scaled per
 * source, and the delay extremes set the late delay. Taps live in parallel arrays indexed source ×
 * tapsPerSource + index, which tap and setTap pack and unpack.
 */
#include "EarlyReflectionBank.h"

#include "EngineMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float speedOfSound = 343.0f;

struct ImageIndex
{
    int k, l, m;
};

// The 24 first- and second-order images in tap order: k outermost, m innermost, each -2..2,
// keeping 1 <= |k| + |l| + |m| <= 2.
struct ImageTable
{
    ImageIndex images[EarlyReflectionBank::tapsPerSource] {};

    constexpr ImageTable()
    {
        int n = 0;
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l)
                for (int m = -2; m <= 2; ++m)
                {
                    // Order 1 gives 6 images and order 2 gives 18 (6 on one axis at ±2, 12 on two
                    // axes at ±1), filling all 24 slots.
                    const int order = (k < 0 ? -k : k) + (l < 0 ? -l : l) + (m < 0 ? -m : m);
                    if (order >= 1 && order <= 2)
                        images[n++] = { k, l, m };
                }
    }
};

constexpr ImageTable imageTable;

// Mirrors coordinate c in walls at 0 and size. For example, c = 1 and size = 4 give -7, -1, 7 and
// 9 for indices -2, -1, 1 and 2.
float imageCoordinate (float c, float size, int index) noexcept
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

float square (float x) noexcept { return x * x; }
} // namespace

// Resets the first sources × tapsPerSource taps to a default-constructed ReflectionTap.
void EarlyReflectionBank::initialiseTaps (int sources) noexcept
{
    for (int t = 0; t < sources * tapsPerSource; ++t)
        setTap (t / tapsPerSource, t % tapsPerSource, ReflectionTap {});
}

ReflectionTap EarlyReflectionBank::tap (int source, int index) const noexcept
{
    const int t = source * tapsPerSource + index;
    return { delaySamples[t], gainLeft[t], gainRight[t], lowpassCoef[t], lowpassState[t] };
}

void EarlyReflectionBank::setTap (int source, int index, const ReflectionTap& value) noexcept
{
    const int t = source * tapsPerSource + index;
    delaySamples[t] = value.delaySamples;
    gainLeft[t] = value.gainLeft;
    gainRight[t] = value.gainRight;
    lowpassCoef[t] = value.lowpassCoef;
    lowpassState[t] = value.lowpassState;
}

float roomLength (float roomWidth) noexcept
{
    return 1.45f * roomWidth;
}

float sourceDistance (const Settings& settings) noexcept
{
    // Linear in depth: depth 0 gives 0.75 m, and depth 1 gives 0.67 × length, which is 9.715 m for
    // a 10 m wide room.
    return (0.67f * roomLength (settings.room) - 0.75f) * settings.depth + 0.75f;
}

void computeBank (EarlyReflectionBank& bank, const Settings& settings, double sampleRate) noexcept
{
    const auto sr = static_cast<float> (sampleRate);
    bank.params = settings;

    const float width = settings.room;
    const float length = roomLength (width);
    // Any room narrower than about 5.95 m gets the 2.5 m floor height.
    const float height = std::max (0.42f * width, 2.5f);

    const float listenerX = 0.47f * width;
    const float listenerY = 0.16f * length;
    const float listenerZ = 0.43f * height;

    const float distance = sourceDistance (settings);
    const float centreX = settings.pan * 0.28f * width + listenerX;
    const float sourceY = listenerY + distance;
    const float sourceZ = 0.46f * height;

    // Absorption 0 gives 0.94 per bounce, and absorption 1 gives 0.39.
    const float wallFactor = 0.94f - 0.55f * settings.absorption;

    bank.minDelayMs = std::numeric_limits<float>::max();
    bank.maxDelayMs = 0.0f;

    for (int s = 0; s < EarlyReflectionBank::numSources; ++s)
    {
        const float sign = s == 0 ? -1.0f : 1.0f;
        // Spread moves the two sources 0.08 × width × spread to either side of the panned centre,
        // clamped within 8 % to 92 % of the width.
        const float sourceX = std::clamp ((sign * settings.spread) * 0.08f * width + centreX,
                                          0.08f * width, 0.92f * width);

        const float directPath = std::sqrt (square (sourceX - listenerX) + square (distance)
                                            + square (sourceZ - listenerZ));
        float energy = 0.0f;
        const int first = s * EarlyReflectionBank::tapsPerSource;

        for (int n = 0; n < EarlyReflectionBank::tapsPerSource; ++n)
        {
            const auto image = imageTable.images[n];
            const float dx = imageCoordinate (sourceX, width, image.k) - listenerX;
            const float dy = imageCoordinate (sourceY, length, image.l) - listenerY;
            const float dz = imageCoordinate (sourceZ, height, image.m) - listenerZ;
            const float path = std::sqrt (square (dx) + square (dy) + square (dz));
            const auto order = static_cast<float> (std::abs (image.k) + std::abs (image.l) + std::abs (image.m));

            // A reflection can never arrive sooner than one sample after the direct sound.
            const float seconds = std::max ((path - directPath) / speedOfSound, 1.0f / sr);
            // The sine of the image's horizontal angle from the listener's forward axis; the 0.01
            // floor avoids dividing by zero for an image straight above or below.
            const float lateral = std::clamp (dx / std::max (std::hypot (dx, dy), 0.01f), -1.0f, 1.0f);
            // For example, order 2 at 10 m with wallFactor 0.94 gives 0.8836 / 10 ≈ 0.088; paths
            // under 1 m are not boosted.
            const float gain = std::pow (wallFactor, order) / std::max (1.0f, path);
            // For example, absorption 0.5, order 2 and a 10 m path give 18000 / 4.75 ≈ 3789 Hz.
            const float cutoff = 18000.0f / (3.5f * settings.absorption * order + 1.0f + 0.025f * path);

            const int t = first + n;
            bank.delaySamples[t] = sr * seconds;
            // This is an equal-power split: lateral 0 gives both sides √0.5 of the gain, and
            // lateral 1 gives all of it to the right.
            bank.gainLeft[t] = std::sqrt ((1.0f - lateral) * 0.5f) * gain;
            bank.gainRight[t] = std::sqrt ((1.0f + lateral) * 0.5f) * gain;
            bank.lowpassCoef[t] = onePoleCoefficient (cutoff, sampleRate);
            bank.lowpassState[t] = 0.0f;

            bank.minDelayMs = std::min (bank.minDelayMs, 1000.0f * seconds);
            bank.maxDelayMs = std::max (bank.maxDelayMs, 1000.0f * seconds);
            energy += square (gain);
        }

        // Each source carries half of the bank's energy, whatever the absorption.
        const float normalise = 0.70710677f / std::sqrt (std::max (energy, 1.0e-12f));

        for (int t = first; t < first + EarlyReflectionBank::tapsPerSource; ++t)
        {
            bank.gainLeft[t] *= normalise;
            bank.gainRight[t] *= normalise;
        }
    }

    // The delay is 0.55 × min + 0.10 × max in milliseconds, then converted to samples. For
    // example, 5 ms and 40 ms give 6.75 ms, which is 324 samples at 48 kHz, and the result is
    // never below 1 sample.
    bank.lateDelaySamples = std::max (1.0f, (0.55f * bank.minDelayMs + 0.10f * bank.maxDelayMs) * 0.001f * sr);
}

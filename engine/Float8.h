#pragma once

#include "EngineMath.h"

#include <cstdint>
#include <cstring>
#include <limits>

// Eight floats processed together. The compiler maps this onto whatever vector unit the
// translation unit is built for (two SSE registers, or one AVX register), so the engine's inner
// loops keep one portable source.
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int32_t Int8 __attribute__ ((vector_size (32)));

template <typename Vector>
NIVOLA_INLINE Vector loadLanes (const float* source) noexcept
{
    Vector v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

template <typename Vector>
NIVOLA_INLINE void storeLanes (float* dest, Vector v) noexcept
{
    std::memcpy (dest, &v, sizeof (v));
}

NIVOLA_INLINE Float8 load8 (const float* source) noexcept
{
    return loadLanes<Float8> (source);
}

NIVOLA_INLINE void store8 (float* dest, Float8 v) noexcept
{
    storeLanes (dest, v);
}

NIVOLA_INLINE Float8 broadcast8 (float x) noexcept
{
    return Float8 { x, x, x, x, x, x, x, x };
}

// The vector form of flushSample, for vectors of any width: lanes that are NaN, infinite or of
// magnitude 1e-25 or less become 0, the others stay bit for bit. It sits in every recursive
// filter's loop, so the two bounds are tested at once: the bits of the kept magnitudes form one
// range of integers, which a shift by its lower end and a bias of 2^31 turn into the lowest
// values of a signed compare.
template <typename Vector>
NIVOLA_INLINE Vector flushLanes (Vector x) noexcept
{
    typedef uint32_t Bits __attribute__ ((vector_size (sizeof (Vector))));
    typedef int32_t SignedBits __attribute__ ((vector_size (sizeof (Vector))));
    constexpr uint32_t lowestKept = __builtin_bit_cast (uint32_t, 1.0e-25f) + 1u;
    constexpr uint32_t highestKept = __builtin_bit_cast (uint32_t, std::numeric_limits<float>::max());
    constexpr uint32_t bias = 0x80000000u - lowestKept;
    constexpr auto limit = static_cast<int32_t> (highestKept + bias + 1u);

    const Bits bits = (Bits) x;
    const SignedBits shifted = (SignedBits) ((bits & 0x7fffffffu) + bias);
    return (Vector) (bits & (Bits) (shifted < limit));
}

NIVOLA_INLINE Float8 flush8 (Float8 x) noexcept
{
    return flushLanes (x);
}

NIVOLA_INLINE Float8 max8 (Float8 a, Float8 b) noexcept
{
    return a > b ? a : b;
}

NIVOLA_INLINE Float8 sqrt8 (Float8 v) noexcept
{
    Float8 result;
    for (int k = 0; k < 8; ++k)
        result[k] = __builtin_sqrtf (v[k]);
    return result;
}

// The sum of eight vectors, added pairwise: ((0 + 1) + (2 + 3)) + ((4 + 5) + (6 + 7)). Summing
// the lanes of one vector in this order gives the same bits as summing the rows of its transpose.
NIVOLA_INLINE Float8 addPairwise (const Float8 (&t)[8]) noexcept
{
    return ((t[0] + t[1]) + (t[2] + t[3])) + ((t[4] + t[5]) + (t[6] + t[7]));
}

// Transposes an 8 x 8 block: rows[r][c] becomes column r of row c in dest (rows dest + c * stride).
NIVOLA_INLINE void transpose8 (const Float8 (&rows)[8], float* dest, int stride) noexcept
{
    Float8 t[8], u[8];

    for (int r = 0; r < 8; r += 2)
    {
        t[r] = __builtin_shufflevector (rows[r], rows[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[r + 1] = __builtin_shufflevector (rows[r], rows[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }

    for (int r = 0; r < 8; r += 4)
    {
        u[r] = __builtin_shufflevector (t[r], t[r + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[r + 1] = __builtin_shufflevector (t[r], t[r + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[r + 2] = __builtin_shufflevector (t[r + 1], t[r + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[r + 3] = __builtin_shufflevector (t[r + 1], t[r + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }

    for (int c = 0; c < 4; ++c)
    {
        store8 (dest + c * stride, __builtin_shufflevector (u[c], u[c + 4], 0, 1, 2, 3, 8, 9, 10, 11));
        store8 (dest + (c + 4) * stride, __builtin_shufflevector (u[c], u[c + 4], 4, 5, 6, 7, 12, 13, 14, 15));
    }
}

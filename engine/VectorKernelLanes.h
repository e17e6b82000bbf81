// The vector helpers of the engine's inner loops that depend on the instruction set. Included
// only by VectorKernelsBody.h, inside the anonymous namespace of its per-instruction-set
// namespace, so that every translation unit of kernels gets its own copies.

// The recursive loops that run across taps and lines use the widest vector that the
// instruction set has: sixteen lanes with AVX-512, eight otherwise.
#ifdef __AVX512F__
typedef float Wide __attribute__ ((vector_size (64)));

// The lanes of a wide sum folded onto eight, lane k + 8 onto lane k.
NIVOLA_INLINE Float8 foldToEight (Wide x) noexcept
{
    return __builtin_shufflevector (x, x, 0, 1, 2, 3, 4, 5, 6, 7) + __builtin_shufflevector (x, x, 8, 9, 10, 11, 12, 13, 14, 15);
}
#else
typedef Float8 Wide;

NIVOLA_INLINE Float8 foldToEight (Wide x) noexcept
{
    return x;
}
#endif

constexpr int wideLanes = static_cast<int> (sizeof (Wide) / sizeof (float));

// Eight-lane shuffles that stay within four-lane halves or exchange them: SSE's registers hold
// four lanes, and the compiler would move any other eight-lane shuffle through memory one lane
// at a time, so without AVX they are written out half by half.
#ifdef __AVX__
NIVOLA_INLINE Float8 swapAdjacent (Float8 x) noexcept
{
    return __builtin_shufflevector (x, x, 1, 0, 3, 2, 5, 4, 7, 6);
}

NIVOLA_INLINE Float8 swapAdjacentPairs (Float8 x) noexcept
{
    return __builtin_shufflevector (x, x, 2, 3, 0, 1, 6, 7, 4, 5);
}

NIVOLA_INLINE Float8 swapHalves (Float8 x) noexcept
{
    return __builtin_shufflevector (x, x, 4, 5, 6, 7, 0, 1, 2, 3);
}

NIVOLA_INLINE void turn8 (const Float8 (&rows)[8], float* dest, int stride) noexcept
{
    transpose8 (rows, dest, stride);
}

template <typename Vector>
NIVOLA_INLINE Vector flushVector (Vector x) noexcept
{
    return flushLanes (x);
}
#else
typedef float Float4 __attribute__ ((vector_size (16)));

NIVOLA_INLINE Float4 lowHalf (Float8 x) noexcept
{
    return __builtin_shufflevector (x, x, 0, 1, 2, 3);
}

NIVOLA_INLINE Float4 highHalf (Float8 x) noexcept
{
    return __builtin_shufflevector (x, x, 4, 5, 6, 7);
}

NIVOLA_INLINE Float8 fromHalves (Float4 low, Float4 high) noexcept
{
    float lanes[8];
    storeLanes (lanes, low);
    storeLanes (lanes + 4, high);
    return load8 (lanes);
}

NIVOLA_INLINE Float8 swapAdjacent (Float8 x) noexcept
{
    const Float4 low = lowHalf (x), high = highHalf (x);
    return fromHalves (__builtin_shufflevector (low, low, 1, 0, 3, 2), __builtin_shufflevector (high, high, 1, 0, 3, 2));
}

NIVOLA_INLINE Float8 swapAdjacentPairs (Float8 x) noexcept
{
    const Float4 low = lowHalf (x), high = highHalf (x);
    return fromHalves (__builtin_shufflevector (low, low, 2, 3, 0, 1), __builtin_shufflevector (high, high, 2, 3, 0, 1));
}

NIVOLA_INLINE Float8 swapHalves (Float8 x) noexcept
{
    return fromHalves (highHalf (x), lowHalf (x));
}

// The integer compare of flushLanes, too, exists for four lanes only.
NIVOLA_INLINE Float8 flushVector (Float8 x) noexcept
{
    return fromHalves (flushLanes (lowHalf (x)), flushLanes (highHalf (x)));
}

// transpose8 as four 4 x 4 quarters, each turned on its own and stored where the whole block's
// transpose puts it.
NIVOLA_INLINE void turn8 (const Float8 (&rows)[8], float* dest, int stride) noexcept
{
    for (int r = 0; r < 8; r += 4)
        for (int c = 0; c < 8; c += 4)
        {
            Float4 q[4];
            for (int i = 0; i < 4; ++i)
                q[i] = c == 0 ? lowHalf (rows[r + i]) : highHalf (rows[r + i]);

            const Float4 t0 = __builtin_shufflevector (q[0], q[1], 0, 4, 1, 5);
            const Float4 t1 = __builtin_shufflevector (q[0], q[1], 2, 6, 3, 7);
            const Float4 t2 = __builtin_shufflevector (q[2], q[3], 0, 4, 1, 5);
            const Float4 t3 = __builtin_shufflevector (q[2], q[3], 2, 6, 3, 7);
            const Float4 turned[4] = { __builtin_shufflevector (t0, t2, 0, 1, 4, 5), __builtin_shufflevector (t0, t2, 2, 3, 6, 7),
                                       __builtin_shufflevector (t1, t3, 0, 1, 4, 5), __builtin_shufflevector (t1, t3, 2, 3, 6, 7) };

            for (int i = 0; i < 4; ++i)
                storeLanes (dest + (c + i) * stride + r, turned[i]);
        }
}
#endif

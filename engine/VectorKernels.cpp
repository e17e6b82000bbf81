/*
 * Hands out the inner-loop table of an instruction-set path. Each path's table lives in its own
 * namespace and is declared here by name. Whether the processor can run a path is asked again on
 * each call. A path it cannot run is replaced by the widest one it can, so callers always get
 * kernels they can execute.
 */
#include "VectorKernels.h"

namespace sse2Kernels
{
extern const VectorKernels table;
}

namespace avx2Kernels
{
extern const VectorKernels table;
}

namespace avx512Kernels
{
extern const VectorKernels table;
}

bool simdPathAvailable (SimdPath path) noexcept
{
    // The checks also ask whether the operating system saves the wider registers.
    __builtin_cpu_init();

    switch (path)
    {
        case SimdPath::sse2:
            return true;
        case SimdPath::avx2:
            return __builtin_cpu_supports ("avx2");
        case SimdPath::avx512:
            // AVX-512 counts only when all four extensions are present. If any one is missing, the
            // path is unavailable and AVX2 is tried next.
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
    }

    return false;
}

SimdPath fastestSimdPath() noexcept
{
    // Paths are tried widest first, so AVX-512 wins over AVX2 when both are present. SSE2 needs no
    // check.
    for (const auto path : { SimdPath::avx512, SimdPath::avx2 })
        if (simdPathAvailable (path))
            return path;

    return SimdPath::sse2;
}

const char* simdPathName (SimdPath path) noexcept
{
    switch (path)
    {
        case SimdPath::sse2:   return "sse2";
        case SimdPath::avx2:   return "avx2";
        case SimdPath::avx512: return "avx512";
    }

    return "";
}

const VectorKernels& vectorKernels (SimdPath path) noexcept
{
    if (! simdPathAvailable (path))
        path = fastestSimdPath();

    switch (path)
    {
        case SimdPath::avx512: return avx512Kernels::table;
        case SimdPath::avx2:   return avx2Kernels::table;
        case SimdPath::sse2:   break;
    }

    return sse2Kernels::table;
}

// Compiles the kernel body into avx512Kernels, the table for SimdPath::avx512.
#define NIVOLA_KERNEL_NAMESPACE avx512Kernels
#include "VectorKernelsBody.h"

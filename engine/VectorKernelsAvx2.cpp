// Compiles the kernel body into avx2Kernels, the table for SimdPath::avx2.
#define NIVOLA_KERNEL_NAMESPACE avx2Kernels
#include "VectorKernelsBody.h"

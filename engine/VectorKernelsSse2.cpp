// Compiles the shared vector kernel body again, with its definitions placed in the sse2Kernels
// namespace.
#define NIVOLA_KERNEL_NAMESPACE sse2Kernels
#include "VectorKernelsBody.h"

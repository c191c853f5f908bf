// The double-precision kernel for Avx512; built with -mavx512f -mavx512dq.
#define SCALED_DOUBLE_BYTES 64
#define SCALED_DOUBLE_ENTRIES ScaledDoubleKernelAvx512
#include "engines/scaled/ScaledDoubleKernel.inc"

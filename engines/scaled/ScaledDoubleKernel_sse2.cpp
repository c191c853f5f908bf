// The double-precision kernel for Sse2; built with the x86-64 baseline.
#define SCALED_DOUBLE_BYTES 16
#define SCALED_DOUBLE_ENTRIES ScaledDoubleKernelSse2
#include "engines/scaled/ScaledDoubleKernel.inc"

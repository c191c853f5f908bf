// The double-precision kernel for Avx2; built with -mavx2 (no fused multiply-add: none is written out).
#define SCALED_DOUBLE_BYTES 32
#define SCALED_DOUBLE_ENTRIES ScaledDoubleKernelAvx2
#include "engines/scaled/ScaledDoubleKernel.inc"

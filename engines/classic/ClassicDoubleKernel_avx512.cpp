// The double-precision classic kernel for avx512; see ClassicDoubleKernel.inc.
#define CLASSIC_DOUBLE_LANES 8
#define CLASSIC_DOUBLE_PARTS 1
#define CLASSIC_DOUBLE_MAX_REGISTERS 27
#define CLASSIC_DOUBLE_ENTRIES ClassicDoubleKernelAvx512
#include "engines/classic/ClassicDoubleKernel.inc"

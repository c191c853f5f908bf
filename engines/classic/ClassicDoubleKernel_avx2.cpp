// The double-precision classic kernel for avx2; see ClassicDoubleKernel.inc.
#define CLASSIC_DOUBLE_LANES 4
#define CLASSIC_DOUBLE_PARTS 2
#define CLASSIC_DOUBLE_MAX_REGISTERS 6
#define CLASSIC_DOUBLE_ENTRIES ClassicDoubleKernelAvx2
#include "engines/classic/ClassicDoubleKernel.inc"

// The double-precision classic kernel for sse2; see ClassicDoubleKernel.inc.
#define CLASSIC_DOUBLE_LANES 2
#define CLASSIC_DOUBLE_PARTS 2
#define CLASSIC_DOUBLE_MAX_REGISTERS 6
#define CLASSIC_DOUBLE_ENTRIES ClassicDoubleKernelSse2
#include "engines/classic/ClassicDoubleKernel.inc"

// The classic kernel for sse2; see ClassicKernel.inc.
#define CLASSIC_LANES 4
#define CLASSIC_MAX_REGISTERS 12
#define CLASSIC_KERNEL_ENTRY SumLaggedProductsSse2
#include "engines/classic/ClassicKernel.inc"

// The classic kernel for sse2; see ClassicKernel.inc.
#define CLASSIC_LANES 4
#define CLASSIC_MAX_REGISTERS 12
#include "engines/classic/ClassicKernel.inc"

const ClassicKernelEntries ClassicKernelSse2 = {SumLaggedProducts};

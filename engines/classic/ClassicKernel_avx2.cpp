// The classic kernel for avx2; see ClassicKernel.inc.
#define CLASSIC_LANES 8
#define CLASSIC_MAX_REGISTERS 12
#include "engines/classic/ClassicKernel.inc"

const ClassicKernelEntries ClassicKernelAvx2 = {SumLaggedProducts};

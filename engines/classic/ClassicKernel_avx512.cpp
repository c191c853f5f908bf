// The classic kernel for avx512; see ClassicKernel.inc.
#define CLASSIC_LANES 16
#define CLASSIC_MAX_REGISTERS 24
#include "engines/classic/ClassicKernel.inc"

const ClassicKernelEntries ClassicKernelAvx512 = {SumLaggedProducts};

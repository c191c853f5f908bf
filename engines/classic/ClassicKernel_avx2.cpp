// The classic kernel for avx2; see ClassicKernel.inc.
#define CLASSIC_LANES 8
#define CLASSIC_MAX_REGISTERS 12
#define CLASSIC_KERNEL_ENTRY SumLaggedProductsAvx2
#include "engines/classic/ClassicKernel.inc"

// The classic kernel for avx512; see ClassicKernel.inc.
#define CLASSIC_LANES 16
#define CLASSIC_MAX_REGISTERS 24
#define CLASSIC_KERNEL_ENTRY SumLaggedProductsAvx512
#include "engines/classic/ClassicKernel.inc"

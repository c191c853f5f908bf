// The full-trial kernel for Avx512; built with the AVX-512 F/DQ/BW/VL options.
#define SCALED_KERNEL_BYTES 64
#include "engines/scaled/ScaledKernel.inc"

const ScaledKernelEntries ScaledKernelAvx512 = {FullTrial, PrepareTrial, AddRecord,
                                                FisherLogs, FisherTerms};

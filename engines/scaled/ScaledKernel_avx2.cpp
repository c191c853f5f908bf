// The full-trial kernel for Avx2; built with -mavx2 -mfma (fused only where written out).
#define SCALED_KERNEL_BYTES 32
#include "engines/scaled/ScaledKernel.inc"

const ScaledKernelEntries ScaledKernelAvx2 = {FullTrial, PrepareTrial, AddRecord,
                                              FisherLogs, FisherTerms};

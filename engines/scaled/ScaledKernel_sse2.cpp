// The full-trial kernel for Sse2; no target options: SSE2 is part of every x86-64 CPU.
#define SCALED_KERNEL_BYTES 16
#include "engines/scaled/ScaledKernel.inc"

const ScaledKernelEntries ScaledKernelSse2 = {FullTrial, PrepareTrial, AddRecord,
                                              FisherLogs, FisherTerms};

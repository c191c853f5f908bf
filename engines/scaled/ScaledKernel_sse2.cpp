// The full-trial kernel for Sse2; no target options: SSE2 is part of every x86-64 CPU.
#define SCALED_KERNEL_BYTES 16
#define SCALED_KERNEL_ENTRY ScaledFullTrialSse2
#define SCALED_KERNEL_LOG_ENTRY FisherLogSse2
#define SCALED_KERNEL_TERMS_ENTRY FisherTermsSse2
#define SCALED_KERNEL_ADD_ENTRY ScaledAddRecordSse2
#define SCALED_KERNEL_PREPARE_ENTRY ScaledPrepareSse2
#include "engines/scaled/ScaledKernel.inc"

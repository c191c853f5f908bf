// The full-trial kernel for Avx2; built with -mavx2 -mfma (fused only where written out).
#define SCALED_KERNEL_BYTES 32
#define SCALED_KERNEL_ENTRY ScaledFullTrialAvx2
#define SCALED_KERNEL_LOG_ENTRY FisherLogAvx2
#define SCALED_KERNEL_TERMS_ENTRY FisherTermsAvx2
#define SCALED_KERNEL_ADD_ENTRY ScaledAddRecordAvx2
#define SCALED_KERNEL_PREPARE_ENTRY ScaledPrepareAvx2
#include "engines/scaled/ScaledKernel.inc"

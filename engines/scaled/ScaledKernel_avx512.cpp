// The full-trial kernel for Avx512; built with the AVX-512 F/DQ/BW/VL options.
#define SCALED_KERNEL_BYTES 64
#define SCALED_KERNEL_ENTRY ScaledFullTrialAvx512
#define SCALED_KERNEL_LOG_ENTRY FisherLogAvx512
#define SCALED_KERNEL_TERMS_ENTRY FisherTermsAvx512
#define SCALED_KERNEL_ADD_ENTRY ScaledAddRecordAvx512
#define SCALED_KERNEL_PREPARE_ENTRY ScaledPrepareAvx512
#include "engines/scaled/ScaledKernel.inc"

#include "engines/scaled/FisherTransform.h"

#include <stdint.h>

#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledKernel.h"
#include "engines/base/SimdEntries.h"

namespace {
#include "engines/scaled/FisherLog.inc"
}  // namespace

double FisherLog(double x) { return NaturalLogOf<double, uint64_t>(x); }

double FisherZ(double u) {
  return FisherZOf<double, uint64_t>(u, ScaledCorrelogram::FisherScale);
}

namespace {
// Each path's own kernel, not the one this CPU would run for it: the forms
// are there to be checked and timed one instruction set at a time.
FisherBatchForm FormOf(SimdPath path) {
  const ScaledKernelEntries* kernel =
      SimdEntriesOf(path, nullptr, ScaledKernelSse2, ScaledKernelAvx2, ScaledKernelAvx512);
  return {path, kernel->fisherLog, kernel->fisherTerms};
}
}  // namespace

// Filled in during static initialization from the kernels' tables, which are
// constant-initialized and so in place before any of it; nothing reads the
// forms before main.
const FisherBatchForm FisherBatchForms[3] = {
    FormOf(SimdPath::Sse2), FormOf(SimdPath::Avx2), FormOf(SimdPath::Avx512)};

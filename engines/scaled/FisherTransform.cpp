#include "engines/scaled/FisherTransform.h"

#include <stdint.h>

#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledKernel.h"

namespace {
#include "engines/scaled/FisherLog.inc"
}  // namespace

double FisherLog(double x) { return NaturalLogOf<double, uint64_t>(x); }

double FisherZ(double u) {
  return FisherZOf<double, uint64_t>(u, ScaledCorrelogram::FisherScale);
}

const FisherBatchForm FisherBatchForms[3] = {
    {SimdPath::Sse2, FisherLogSse2, FisherTermsSse2},
    {SimdPath::Avx2, FisherLogAvx2, FisherTermsAvx2},
    {SimdPath::Avx512, FisherLogAvx512, FisherTermsAvx512}};

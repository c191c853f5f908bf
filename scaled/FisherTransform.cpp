/*
 * Instantiates the shared logarithm and z transform templates for plain doubles, paired with
 * 64-bit unsigned integers.
 */
#include "FisherTransform.h"

#include <stdint.h>

#include "ScaledCorrelogram.h"

namespace {
#include "FisherLog.inc"
}  // namespace

double FisherLog(double x) { return NaturalLogOf<double, uint64_t>(x); }

double FisherZ(double u) {
  return FisherZOf<double, uint64_t>(u, ScaledCorrelogram::FisherScale);
}

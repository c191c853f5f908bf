#pragma once

#include <cstdint>

#include "engines/base/BinRange.h"
#include "engines/base/NoValue.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ScaledPairs.h"

// Copies the bins of `bins` of a double-precision engine's finished results
// into row `pair` of the run's results; the engine's NaN where a bin has no
// value becomes the run's marker.
inline void PublishScaledDoubleRow(const ScaledCorrelogramDouble& engine, int64_t pair,
                                   BinRange bins, const ScaledPairsResults& results) {
  const double* correlogram = engine.GetCorrelogram();
  const double* sums = engine.GetCoefficientSums();
  const int64_t* counts = engine.GetCoefficientCounts();
  for (int32_t k = bins.first; k < bins.end; ++k) {
    results.correlogram.At(pair, k) = PublishedValue(correlogram[k], results.missing);
    results.sums.At(pair, k) = PublishedValue(sums[k], results.missing);
    results.counts.At(pair, k) = static_cast<double>(counts[k]);
  }
}

#pragma once

#include <cstdint>

#include "engines/base/BinRange.h"
#include "engines/base/NoValue.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledPairs.h"

// Copies the bins of `bins` of an engine's finished results into row `pair`
// of the run's results.
inline void PublishScaledRow(const ScaledCorrelogram& engine, int64_t pair,
                             BinRange bins, const ScaledPairsResults& results) {
  const float* correlogram = engine.GetCorrelogram();
  const float* sums = engine.GetCoefficientSums();
  const int32_t* counts = engine.GetCoefficientCounts();
  for (int32_t k = bins.first; k < bins.end; ++k) {
    results.correlogram.At(pair, k) = PublishedValue(correlogram[k], results.missing);
    results.sums.At(pair, k) = PublishedValue(sums[k], results.missing);
    results.counts.At(pair, k) = counts[k];
  }
}

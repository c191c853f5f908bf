#pragma once

#include <cstdint>

#include "engines/base/BinRange.h"
#include "engines/base/NoValue.h"
#include "runner/ScaledPairs.h"

// Copies the bins of `bins` of an engine's finished results into row `pair`
// of the run's results: Engine is ScaledCorrelogram or
// ScaledCorrelogramDouble, whose mark where a bin has no value (NoValue, or
// the double-precision engine's NaN) becomes the run's marker.
template <class Engine>
void PublishScaledRow(const Engine& engine, int64_t pair, BinRange bins,
                      const ScaledPairsResults& results) {
  const auto* correlogram = engine.GetCorrelogram();
  const auto* sums = engine.GetCoefficientSums();
  const auto* counts = engine.GetCoefficientCounts();
  for (int32_t k = bins.first; k < bins.end; ++k) {
    results.correlogram.At(pair, k) = PublishedValue(correlogram[k], results.missing);
    results.sums.At(pair, k) = PublishedValue(sums[k], results.missing);
    results.counts.At(pair, k) = static_cast<double>(counts[k]);
  }
}

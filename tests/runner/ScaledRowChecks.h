#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "runner/ChannelPairs.h"
#include "engines/base/NoValue.h"
#include "runner/PairsData.h"
#include "tests/runner/PairsFixtures.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ScaledPairs.h"

// The three results of P pairs of 2W+1 bins in one buffer (written through
// Results(), so never const), filled with a value no run writes, column-major as a host stores them or row-major as
// numpy does.
class ScaledResultsBuffer {
 public:
  enum Layout { ColumnMajor, RowMajor };
  ScaledResultsBuffer(int64_t pairs, int32_t bins, Layout layout)
      : values(static_cast<size_t>(pairs * bins) * 3, 1e300),
        results{Matrix(0, pairs, bins, layout), Matrix(1, pairs, bins, layout),
                Matrix(2, pairs, bins, layout), std::numeric_limits<double>::quiet_NaN()} {}
  ScaledResultsBuffer(const ScaledResultsBuffer&) = delete;
  ScaledResultsBuffer& operator=(const ScaledResultsBuffer&) = delete;

  const ScaledPairsResults& Results() const { return results; }

 private:
  ResultMatrix Matrix(int64_t which, int64_t pairs, int32_t bins, Layout layout) {
    double* data = values.data() + which * pairs * bins;
    return layout == ColumnMajor ? ColumnMajorResult(data, pairs) : RowMajorResult(data, bins);
  }

  std::vector<double> values;
  ScaledPairsResults results;
};

// The channel an engine of either precision reads.
inline const float* ChannelFor(const ScaledCorrelogram&, const ChannelSamples& signals,
                               int32_t channel) {
  return signals.channels[channel];
}
inline const double* ChannelFor(const ScaledCorrelogramDouble&, const ChannelSamples& signals,
                                int32_t channel) {
  return signals.doubleChannels[channel];
}

// Whether every row of a many-pairs run's results has the bits of `single`
// (an engine of the run's sizes and precision) computed on the row's two
// channels.
template <class Engine>
testing::AssertionResult RowsMatchSingleEngine(Engine& single, const ChannelSamples& signals,
                                               const ChannelPair* pairs, int64_t pairCount,
                                               bool fisher, const ScaledPairsResults& results) {
  for (int64_t p = 0; p < pairCount; ++p) {
    const ChannelPair pair = pairs[p];
    single.Compute(ChannelFor(single, signals, pair.first), signals.CountOf(pair.first),
                   ChannelFor(single, signals, pair.second), signals.CountOf(pair.second),
                   fisher ? 1 : 0);
    for (int32_t k = 0; k < single.BinCount(); ++k) {
      const bool same =
          SameValue(results.correlogram.At(p, k),
                    PublishedValue(single.GetCorrelogram()[k], results.missing)) &&
          SameValue(results.sums.At(p, k),
                    PublishedValue(single.GetCoefficientSums()[k], results.missing)) &&
          results.counts.At(p, k) == static_cast<double>(single.GetCoefficientCounts()[k]);
      if (!same) return testing::AssertionFailure() << "pair " << p << " bin " << k;
    }
  }
  return testing::AssertionSuccess();
}

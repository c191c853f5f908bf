#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "ChannelPairs.h"
#include "NoValue.h"
#include "PairsData.h"
#include "PairsFixtures.h"
#include "ScaledCorrelogram.h"
#include "ScaledPairs.h"

// Whether every row of a many-pairs run's results has the bits of `single`
// (an engine of the run's sizes) computed on the row's two channels.
inline testing::AssertionResult RowsMatchSingleEngine(
    ScaledCorrelogram& single, const ChannelSamples& signals, const ChannelPair* pairs,
    int64_t pairCount, bool fisher, const ScaledPairsResults& results) {
  for (int64_t p = 0; p < pairCount; ++p) {
    const ChannelPair pair = pairs[p];
    single.Compute(signals.channels[pair.first], signals.CountOf(pair.first),
                   signals.channels[pair.second], signals.CountOf(pair.second),
                   fisher ? 1 : 0);
    for (int32_t k = 0; k < single.BinCount(); ++k) {
      const bool same =
          SameValue(results.correlogram.At(p, k),
                    PublishedValue(single.GetCorrelogram()[k], results.missing)) &&
          SameValue(results.sums.At(p, k),
                    PublishedValue(single.GetCoefficientSums()[k], results.missing)) &&
          results.counts.At(p, k) == single.GetCoefficientCounts()[k];
      if (!same) return testing::AssertionFailure() << "pair " << p << " bin " << k;
    }
  }
  return testing::AssertionSuccess();
}

#pragma once

// An exact reference for the double-precision classic correlogram. Samples
// are fixed-point numbers, an integer times 2^-scale, with integers small
// enough that every product is exact in a double; the true sum of each bin's
// products, the sum of their magnitudes and the pair counts are then exact in
// 128-bit integers, and so is the error of any double-precision sum of them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/classic/ClassicCorrelogramDouble.h"

// Samples that are integers times 2^-scaleA (A) and 2^-scaleB (B), with
// integers small enough that every product of one of A and one of B fits in
// 53 bits.
struct FixedPointSignals {
  std::vector<double> a, b;
  int scaleA = 0, scaleB = 0;
};

// The integer of a fixed-point sample, exact: scaling by a power of two is.
inline int64_t Numerator(double sample, int scale) {
  return static_cast<int64_t>(std::ldexp(sample, scale));
}

// Per bin, in units of 2^-(scaleA + scaleB): the true sum, the sum of the
// magnitudes of its terms, and the number of terms.
struct ExactSums {
  std::vector<__int128> sums, magnitudes;
  std::vector<int64_t> counts;
};

// The definition: bin k pairs A's trial sample t with B's t + k - W, trial
// i covering i*T ... min(N, (i+1)*T) - 1 in each signal, over the smaller
// (exact) trial count of the two.
inline ExactSums ExactClassicSums(const FixedPointSignals& x, int32_t window,
                                  int32_t trialLength) {
  const int64_t W = window, T = trialLength, bins = 2 * W + 1;
  const int64_t NA = static_cast<int64_t>(x.a.size());
  const int64_t NB = static_cast<int64_t>(x.b.size());
  const int64_t trials = std::min((NA + T - 1) / T, (NB + T - 1) / T);
  ExactSums out{std::vector<__int128>(bins, 0), std::vector<__int128>(bins, 0),
                std::vector<int64_t>(bins, 0)};
  for (int64_t i = 0; i < trials; ++i) {
    const int64_t first = i * T;
    const int64_t endA = std::min(NA, first + T), endB = std::min(NB, first + T);
    for (int64_t t = first; t < endA; ++t) {
      const int64_t a = Numerator(x.a[t], x.scaleA);
      for (int64_t k = 0; k < bins; ++k) {
        const int64_t s = t + k - W;
        if (s < first || s >= endB) continue;
        const __int128 term = static_cast<__int128>(a) * Numerator(x.b[s], x.scaleB);
        out.sums[k] += term;
        out.magnitudes[k] += term < 0 ? -term : term;
        out.counts[k] += 1;
      }
    }
  }
  return out;
}

// The worst error of the engine's raw sums (mode 0) against the exact ones,
// relative to the sum of the terms' magnitudes; 0 where a bin has no terms
// and the engine's sum is exactly 0. Also checks the pair counts.
inline double WorstRelativeError(const ClassicCorrelogramDouble& engine,
                                 const ExactSums& exact, int scale) {
  double worst = 0.0;
  for (int32_t k = 0; k < engine.BinCount(); ++k) {
    EXPECT_EQ(engine.GetPairCounts()[k], exact.counts[k]) << "bin " << k;
    // A sum of multiples of 2^-scale rounded in double is still one, so the
    // engine's sum is an integer in these units and its error is exact.
    const double units = std::ldexp(engine.GetCorrelogram()[k], scale);
    if (!(std::nearbyint(units) == units)) {
      ADD_FAILURE() << "bin " << k << ": " << engine.GetCorrelogram()[k]
                    << " is no multiple of 2^-" << scale;
      return INFINITY;
    }
    const __int128 error = static_cast<__int128>(units) - exact.sums[k];
    const __int128 magnitude = error < 0 ? -error : error;
    if (magnitude == 0) continue;
    if (exact.magnitudes[k] == 0) return INFINITY;
    worst = std::max(worst, static_cast<double>(static_cast<long double>(magnitude) /
                                                static_cast<long double>(exact.magnitudes[k])));
  }
  return worst;
}

/*
 * Computes the scaled and the classic correlogram by direct loops over trials, lags and samples.
 * Both cut the signals into trials of T samples, take as many as the shorter signal gives, and add
 * into single-precision sums per bin, normalizing only at the end. Bin W is lag zero, and bin j
 * pairs a sample of a with the one j - W later in b. Since each addition rounds, the loop order is
 * part of the result.
 */
#include "tests/checks/fuzz/DefinitionReference.h"

#include <algorithm>
#include <cmath>

#include "engines/scaled/FisherTransform.h"
#include "engines/base/NoValue.h"

namespace {

using std::max;
using std::min;

// Trials of a signal: the single-precision ceiling of count / T.
int64_t Trials(std::size_t count, int32_t T) {
  // A partial last trial counts: 10 samples with T = 4 give 3. Rounding to single shows in long
  // signals: 16777217 samples with T = 16777216 give 1, not 2.
  return static_cast<int64_t>(std::ceil(static_cast<float>(count) / static_cast<float>(T)));
}

// Pearson coefficient of two runs of n samples: sums in double, products
// rounded to single first.
float Coefficient(const float* a, const float* b, int64_t n) {
  // For 1, 2, 3 against 2, 4, 6 the spreads are 3 * 14 - 36 = 6 and 3 * 56 - 144 = 24, the
  // numerator is 3 * 28 - 72 = 12, and 12 / sqrt(144) = 1.
  double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
  for (int64_t i = 0; i < n; ++i) {
    sumA += static_cast<double>(a[i]);
    sumB += static_cast<double>(b[i]);
    const float aa = a[i] * a[i], bb = b[i] * b[i], ab = a[i] * b[i];
    sumAA += static_cast<double>(aa);
    sumBB += static_cast<double>(bb);
    sumAB += static_cast<double>(ab);
  }
  const double count = static_cast<double>(n);
  const double spreadA = count * sumAA - sumA * sumA;
  const double spreadB = count * sumBB - sumB * sumB;
  const double d = spreadB * spreadA;
  // A flat run has no spread. A NaN passes this test and is dropped by the caller.
  if (d <= 0) return NoValue;
  return static_cast<float>((count * sumAB - sumA * sumB) / std::sqrt(d));
}

}  // namespace

ScaledReferenceResult ScaledReference(int32_t S, int32_t W, int32_t T,
                                      const std::vector<float>& a,
                                      const std::vector<float>& b, int32_t fisherFlag) {
  const std::size_t bins = 2 * static_cast<std::size_t>(W) + 1;
  ScaledReferenceResult r{std::vector<float>(bins, 0.0f), std::vector<float>(bins, 0.0f),
                          std::vector<int32_t>(bins, 0)};
  // The counts stay 0 here, as in any bin without a coefficient.
  if (a.empty() || b.empty()) {
    std::fill(r.correlogram.begin(), r.correlogram.end(), NoValue);
    std::fill(r.sums.begin(), r.sums.end(), NoValue);
    return r;
  }
  const int64_t NA = static_cast<int64_t>(a.size()), NB = static_cast<int64_t>(b.size());
  const bool fisher = fisherFlag == 1;
  const int64_t trials = min(Trials(a.size(), T), Trials(b.size(), T));
  for (int64_t i = 0; i < trials; ++i) {
    const int64_t startA = i * T, startB = i * T;
    // Inclusive ends, clipped to each signal, so the last trial may differ in length between the
    // two.
    const int64_t endA = min(NA, (i + 1) * T) - 1, endB = min(NB, (i + 1) * T) - 1;
    if (startA < 0 || endA < 0 || startB < 0 || endB < 0) continue;
    if (startA > endA || startB > endB) continue;
    for (std::size_t j = 0; j < bins; ++j) {
      const int64_t e = static_cast<int64_t>(W) - static_cast<int64_t>(j);
      // With T = 10, W = 2 and j = 0, e is 2: in the first trial a keeps samples 2 ... 9 and b
      // keeps 0 ... 7. A shift of a whole trial or more is clamped to one edge sample of each
      // signal, which makes a segment only if S is 1.
      const int64_t firstA = min(max(startA, startB + e), endA);
      const int64_t lastA = max(min(endB + e, endA), startA);
      const int64_t firstB = min(max(startB, startB - e), endB);
      const int64_t lastB = max(min(endB - e, endB), startB);
      if (firstA > lastA || firstB > lastB) continue;
      const auto segmentsIn = [S](int64_t length) {
        return static_cast<int64_t>(
            std::floor(static_cast<float>(length) / static_cast<float>(S)));
      };
      // Samples after the last whole segment are dropped: 8 samples with S = 3 give 2 segments.
      const int64_t segments = min(segmentsIn(lastA - firstA + 1), segmentsIn(lastB - firstB + 1));
      for (int64_t k = 0; k < segments; ++k) {
        const float u = Coefficient(a.data() + firstA + k * S, b.data() + firstB + k * S, S);
        // Skipped coefficients do not enter the count either, so the mean is over valid segments
        // only.
        if (u == NoValue || std::isnan(u) || u < -1.0f || u > 1.0f) continue;
        if (fisher) {
          // The divisor keeps v within about 0.893 of zero, so u = 1 gives a finite z near 1.436
          // instead of a division by zero.
          const double v = static_cast<double>(u) / 1.12;
          // The definitions ask only for a faithful logarithm, so another
          // one (the C library's) would differ from the engine's in rare
          // last bits; the project's own is checked on its own, against a
          // long double reference over every argument (FisherLogSweep).
          const double z = 0.5 * FisherLog((v + 1) / (1 - v));
          r.correlogram[j] = r.correlogram[j] + static_cast<float>(z);
        } else {
          r.correlogram[j] = r.correlogram[j] + u;
        }
        r.counts[j] += 1;
      }
    }
  }
  for (std::size_t j = 0; j < bins; ++j) {
    const int32_t n = r.counts[j];
    if (n <= 0) {
      r.correlogram[j] = NoValue;
      r.sums[j] = NoValue;
    } else if (fisher) {
      // Held apart because both outputs need the undivided sum and the correlogram is overwritten.
      // The mean is taken in z before transforming back.
      const float zSum = r.correlogram[j];
      r.sums[j] = static_cast<float>(static_cast<double>(std::tanh(zSum)) * 1.12);
      r.correlogram[j] = static_cast<float>(
          static_cast<double>(std::tanh(zSum / static_cast<float>(n))) * 1.12);
    } else {
      // Must precede the division, which turns the sum into a mean in place.
      r.sums[j] = r.correlogram[j];
      r.correlogram[j] = r.correlogram[j] / static_cast<float>(n);
    }
  }
  return r;
}

std::vector<float> ClassicReference(int32_t W, int32_t T, const std::vector<float>& a,
                                    const std::vector<float>& b, int32_t mode) {
  const std::size_t bins = 2 * static_cast<std::size_t>(W) + 1;
  std::vector<float> sums(bins, 0.0f);
  std::vector<int32_t> pairs(bins, 0);
  if (a.empty() || b.empty()) return std::vector<float>(bins, NoValue);
  const int64_t NA = static_cast<int64_t>(a.size()), NB = static_cast<int64_t>(b.size());
  const int64_t trials = min(Trials(a.size(), T), Trials(b.size(), T));
  for (int64_t i = 0; i < trials; ++i) {
    const int64_t start = i * T;
    const int64_t endA = min(NA, (i + 1) * T) - 1, endB = min(NB, (i + 1) * T) - 1;
    if (endA < 0 || endB < 0) continue;
    for (int64_t t = start; t <= endA; ++t) {
      // Partners stay inside the trial: for its first sample and W = 2 only lags 0 ... 2 occur,
      // bins 2 ... 4.
      const int64_t lo = max(t - W, start), hi = min(t + W, endB);
      for (int64_t s = lo; s <= hi; ++s) {
        const std::size_t k = static_cast<std::size_t>(s - t + W);
        const float product = a[static_cast<std::size_t>(t)] * b[static_cast<std::size_t>(s)];
        sums[k] = sums[k] + product;
        pairs[k] += 1;
      }
    }
  }
  // Never zero here, since two nonempty signals share at least their first sample.
  const float n0 = static_cast<float>(pairs[static_cast<std::size_t>(W)]);
  for (std::size_t k = 0; k < bins; ++k) {
    const float n = static_cast<float>(pairs[k]);
    // Any mode other than 1, 2 or 3 leaves the raw sums. Mode 2 scales each bin to the lag zero
    // pair count: one trial of 10 samples has 8 pairs at lag 2, so that sum is divided by 8 and
    // multiplied by 10. Bins no pair reached stay 0, not NoValue.
    if (mode == 1) sums[k] = sums[k] / n0;
    if (mode == 2 && pairs[k] != 0) sums[k] = (sums[k] / n) * n0;
    if (mode == 3 && pairs[k] != 0) sums[k] = sums[k] / n;
  }
  return sums;
}

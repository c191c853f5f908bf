#include "ClassicCorrelogram.h"

#include <algorithm>

#include "NoValue.h"
#include "TrialCounts.h"

namespace {
// 2W+1 bins must be countable in a signed 32-bit value.
constexpr int32_t WindowLimit = 1073741824;
}  // namespace

ClassicCorrelogram::ClassicCorrelogram(int32_t W, int32_t T,
                                       int32_t& refused) {
  refused = 0;
  const double area = static_cast<double>(W) * static_cast<double>(T);
  // Besides the published rules (W <= T, W*T > 0), turn away what cannot be
  // sized: W and T both negative pass the product test, and a window of 2^30
  // or more has no 32-bit bin count.
  if (W > T || area <= 0.0 || W < 1 || W >= WindowLimit || T < 1) {
    refused = 1;
    return;
  }
  window = W;
  trialLength = T;
  binCount = 2 * W + 1;
  correlogram.reset(new float[binCount]);
  pairCounts.reset(new int32_t[binCount]);
}

ClassicCorrelogram::~ClassicCorrelogram() { Release(); }

void ClassicCorrelogram::Release() {
  correlogram.reset();
  pairCounts.reset();
}

void ClassicCorrelogram::Compute(const float* A, int32_t NA, const float* B,
                                 int32_t NB, int32_t normalizeMode) {
  if (!correlogram || !pairCounts) return;
  std::fill_n(correlogram.get(), binCount, 0.0f);
  std::fill_n(pairCounts.get(), binCount, 0);
  if (NA <= 0 || NB <= 0 || A == nullptr || B == nullptr) {
    std::fill_n(correlogram.get(), binCount, NoValue);
    return;
  }
  samplesA = A;
  samplesB = B;

  const int64_t trials = std::min(SinglePrecisionTrialCount(NA, trialLength),
                                  SinglePrecisionTrialCount(NB, trialLength));
  for (int64_t i = 0; i < trials; ++i) {
    const int64_t start = i * trialLength;
    const int64_t end = start + trialLength;
    ProcessTrial(start, std::min<int64_t>(NA, end) - 1, start,
                 std::min<int64_t>(NB, end) - 1);
  }
  Normalize(normalizeMode);
  samplesA = nullptr;
  samplesB = nullptr;
}

void ClassicCorrelogram::ProcessTrial(int64_t startA, int64_t endA,
                                      int64_t startB, int64_t endB) {
  if (startA < 0 || endA < 0 || startB < 0 || endB < 0) return;
  if (startA != startB) return;
  // Each bin receives its products in increasing t, one rounding per product
  // and per sum.
  for (int64_t t = startA; t <= endA; ++t) {
    const float a = samplesA[t];
    const int64_t lo = std::max(t - window, startB);
    const int64_t hi = std::min(t + window, endB);
    for (int64_t s = lo; s <= hi; ++s) {
      const int64_t k = s - t + window;
      const float product = a * samplesB[s];
      correlogram[k] = correlogram[k] + product;
      pairCounts[k] += 1;
    }
  }
}

void ClassicCorrelogram::Normalize(int32_t mode) {
  const int32_t zeroLagPairs = pairCounts[window];
  const float n0 = static_cast<float>(zeroLagPairs);
  for (int32_t k = 0; k < binCount; ++k) {
    const int32_t n = pairCounts[k];
    switch (mode) {
      case 1:
        correlogram[k] = correlogram[k] / n0;
        break;
      case 2:
        if (n != 0) correlogram[k] = (correlogram[k] / static_cast<float>(n)) * n0;
        break;
      case 3:
        if (n != 0) correlogram[k] = correlogram[k] / static_cast<float>(n);
        break;
      default:  // 0 and anything else: the raw sums
        break;
    }
  }
}

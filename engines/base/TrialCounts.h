#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Counts that the published results were computed with in single precision.
// Both are exact up to 16,777,216 samples; beyond that they may be off by one,
// and callers rely on the ranges they derive staying inside the signals.
// Results are held in 64 bits: a single-precision quotient can reach 2^31.

// Trials of `trialLength` samples in a signal of `count` samples: the
// single-precision ceiling of count / trialLength. Needs trialLength >= 1.
inline int64_t SinglePrecisionTrialCount(int32_t count, int32_t trialLength) {
  const float quotient =
      static_cast<float>(count) / static_cast<float>(trialLength);
  return static_cast<int64_t>(std::ceil(quotient));
}

// Whole segments of `segmentSize` samples in a range of `length` samples: the
// single-precision floor of the quotient, capped at the exact number of whole
// segments so that no segment reaches past the range. Needs segmentSize >= 1.
inline int64_t SinglePrecisionSegmentCount(int64_t length, int32_t segmentSize) {
  const float quotient =
      static_cast<float>(length) / static_cast<float>(segmentSize);
  const int64_t rounded = static_cast<int64_t>(std::floor(quotient));
  return std::min(rounded, length / segmentSize);
}

#include "engines/scaled/SegmentCorrelation.h"

#include <algorithm>
#include <cmath>

#include "engines/base/NoValue.h"

float SegmentCorrelation(const float* segmentA, int32_t lengthA,
                         const float* segmentB, int32_t lengthB) {
  if (lengthA <= 0 || lengthB <= 0) return NoValue;
  const int32_t n = std::min(lengthA, lengthB);

  double sumA = 0.0, sumB = 0.0, sumAA = 0.0, sumBB = 0.0, sumAB = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const float a = segmentA[i];
    const float b = segmentB[i];
    sumA += static_cast<double>(a);
    sumB += static_cast<double>(b);
    // Each product is rounded to single before it is widened: that rounding
    // is part of the result.
    const float aa = a * a;
    const float bb = b * b;
    const float ab = a * b;
    sumAA += static_cast<double>(aa);
    sumBB += static_cast<double>(bb);
    sumAB += static_cast<double>(ab);
  }

  const double count = static_cast<double>(n);
  const double spreadA = count * sumAA - sumA * sumA;
  const double spreadB = count * sumBB - sumB * sumB;
  const double d = spreadB * spreadA;
  // An ordered comparison: a NaN d is let through and gives a NaN result,
  // which the engine filters.
  if (d <= 0.0) return NoValue;
  return static_cast<float>((count * sumAB - sumA * sumB) / std::sqrt(d));
}

#pragma once

#include <algorithm>
#include <cstdint>

// The samples one bin of the scaled correlogram pairs within one trial, in
// both precisions: inclusive ranges of A and of B whose segments are paired
// in order, for lag e = W - bin and the trial's inclusive sample bounds in
// each signal. The clamps keep both ranges inside their trials; once the
// shift reaches a trial's length they collapse to single edge samples.
struct LagRanges {
  int64_t firstA;
  int64_t lastA;
  int64_t firstB;
  int64_t lastB;

  bool Empty() const { return firstA > lastA || firstB > lastB; }
  int64_t LengthA() const { return lastA - firstA + 1; }
  int64_t LengthB() const { return lastB - firstB + 1; }
};

inline LagRanges LagRangesOf(int64_t lag, int64_t startA, int64_t endA, int64_t startB,
                             int64_t endB) {
  return {std::min(std::max(startA, startB + lag), endA),
          std::max(std::min(endB + lag, endA), startA),
          std::min(std::max(startB, startB - lag), endB),
          std::max(std::min(endB - lag, endB), startB)};
}

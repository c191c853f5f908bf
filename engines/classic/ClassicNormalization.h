#pragma once

#include <algorithm>
#include <cstdint>

// The sample pairs (t, t + lag) one trial of lengthA samples of A and
// lengthB of B has at a lag: what a bin's pair count adds per trial.
inline int64_t LagPairs(int64_t lengthA, int64_t lengthB, int64_t lag) {
  return std::max<int64_t>(std::min(lengthA, lengthB - lag) - std::max<int64_t>(0, -lag), 0);
}

// The four normalizations of a classic correlogram bin, written once for
// both precisions and for the omitting runs: `sum` is the bin's raw sum of
// products, `pairs` the pairs it summed, `zeroLagPairs` those of lag zero.
// Counts enter as Value (exact up to 2^24 in single precision, 2^53 in
// double); mode 2 divides first, then multiplies. Mode 1 divides every bin;
// modes 2 and 3 leave a bin without pairs at its sum (0). Any other mode
// leaves the raw sum.
template <typename Value>
Value NormalizedSum(Value sum, int64_t pairs, int64_t zeroLagPairs, int32_t mode) {
  const Value n0 = static_cast<Value>(zeroLagPairs);
  switch (mode) {
    case 1:
      return sum / n0;
    case 2:
      return pairs != 0 ? (sum / static_cast<Value>(pairs)) * n0 : sum;
    case 3:
      return pairs != 0 ? sum / static_cast<Value>(pairs) : sum;
    default:  // 0 and anything else: the raw sum
      return sum;
  }
}

// The same where pairs holding a NaN or infinite sample were left out:
// `valid` counts the pairs summed, `reached` every pair the bin has, valid
// or not, and `validZeroLag` the valid pairs of lag zero. A bin whose every
// pair was left out has no value (`none`), and so has every bin of modes 1
// and 2 when no lag-zero pair is valid. Where nothing was left out this is
// NormalizedSum to the bit; a bin that no pair reaches keeps its 0, as
// there.
template <typename Value>
Value OmittingNormalizedSum(Value sum, int64_t valid, int64_t reached, int64_t validZeroLag,
                            int32_t mode, Value none) {
  if ((mode == 1 || mode == 2) && validZeroLag == 0) return none;
  if (valid == 0 && reached != 0) return none;
  return NormalizedSum(sum, valid, validZeroLag, mode);
}

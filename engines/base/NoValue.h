#pragma once

#include <cmath>

// Written into a result slot that has no defined value; the gateways turn
// exactly this value into the host's NaN.
inline constexpr float NoValue = -100000000.0f;

// A result as the caller receives it: `missing` (the host's or Python's NaN)
// for exactly NoValue, otherwise the value widened exactly.
inline double PublishedValue(float value, double missing) {
  return value == NoValue ? missing : static_cast<double>(value);
}

// The same for the double-precision engines, which mark such a slot with NaN.
inline double PublishedValue(double value, double missing) {
  return std::isnan(value) ? missing : value;
}

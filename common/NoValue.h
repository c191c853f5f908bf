#pragma once

// Written into a result slot that has no defined value; the gateways turn
// exactly this value into the host's NaN.
inline constexpr float NoValue = -100000000.0f;

#pragma once

#include <cstdint>

// What one fuzz case may make an engine allocate. An accepted window sizes
// 2W+1 bins per result array, so windows above this are not run (the case is
// dropped before the call); up to it the engines' arrays stay below about
// 1.5 MiB. Refusals cost nothing and are run whatever the window.
inline constexpr int32_t FuzzWindowLimit = 32768;

// The scaled engine's vectorized path reserves about 80 bytes of scratch per
// sample of a trial when the trial is at most ScaledFastPath::TrialLengthLimit
// (2^20) samples long. Accepted trial lengths above this and up to that limit
// are dropped; at most about 2.6 MiB of scratch remains. Longer trials
// reserve nothing and are run.
inline constexpr int32_t FuzzScratchTrialLimit = 32768;

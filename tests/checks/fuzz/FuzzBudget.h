#pragma once

#include <cstddef>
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

// The many-pairs targets: a case whose call would be accepted with more than
// this many result elements per result matrix (P pairs x 2W+1 bins; 512 KiB
// of doubles) is dropped, and so is one asking for more threads than
// FuzzThreadLimit, each of which makes an engine within the limits above.
// Threads 0 (every core) runs on at most two: the targets keep themselves to
// two cores (PairsOracle.h). A case's engines and results then stay below
// about 14 MiB.
inline constexpr std::size_t FuzzPairsBinLimit = std::size_t{1} << 16;
inline constexpr int64_t FuzzThreadLimit = 3;

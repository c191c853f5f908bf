#pragma once

#include <cstddef>
#include <cstdint>

// What one fuzz case may make an engine allocate. An accepted window sizes
// 2W+1 bins per result array, so windows above this are not run (the case is
// dropped before the call); up to it the engines' arrays stay below about
// 1.5 MiB. Refusals cost nothing and are run whatever the window.
inline constexpr int32_t FuzzWindowLimit = 32768;

// The scaled engine's vectorized path reserves about 80 bytes of scratch per
// sample of the pieces it cuts full trials into (ScaledFastPath.h): the
// whole trial up to 16,384 samples, else about 4096 samples plus the largest
// lag, or one segment plus it when segments are longer. Accepted cases whose
// scratch (ScaledFastPath::ScratchBytes) would exceed this are dropped;
// pieces too long for the path reserve nothing and are run.
inline constexpr uint64_t FuzzScratchBytesLimit = uint64_t{3} << 20;

// The many-pairs targets: a case whose call would be accepted with more than
// this many result elements per result matrix (P pairs x 2W+1 bins; 512 KiB
// of doubles) is dropped, and so is one asking for more threads than
// FuzzThreadLimit, each of which makes an engine within the limits above.
// Threads 0 (every core) runs on at most two: the targets keep themselves to
// two cores (PairsOracle.h). A case's engines and results then stay below
// about 14 MiB.
inline constexpr std::size_t FuzzPairsBinLimit = std::size_t{1} << 16;
inline constexpr int64_t FuzzThreadLimit = 3;

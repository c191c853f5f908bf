#pragma once

// Both correlograms written once more, straight from their definitions and
// as slowly as that reads: no fast path, no shortcut, every operation in the
// precision the definitions name. The fuzz targets compare the gateways'
// results with these, bit for bit. The one piece shared with the engine is
// the logarithm of the z transform (FisherLog), which the definitions fix
// only to within its last bit. Bins without a value hold NoValue, as in
// the engines; the caller turns them into NaN as the gateways do.

#include <cstdint>
#include <vector>

struct ScaledReferenceResult {
  std::vector<float> correlogram, sums;
  std::vector<int32_t> counts;
};

// Needs S >= 1, 1 <= W and T >= 1 (an accepted request).
ScaledReferenceResult ScaledReference(int32_t S, int32_t W, int32_t T,
                                      const std::vector<float>& a,
                                      const std::vector<float>& b, int32_t fisherFlag);

// Needs 1 <= W and T >= 1 (an accepted request).
std::vector<float> ClassicReference(int32_t W, int32_t T, const std::vector<float>& a,
                                    const std::vector<float>& b, int32_t mode);

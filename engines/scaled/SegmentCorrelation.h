#pragma once

#include <cstdint>

// Pearson coefficient of two runs of samples, compared over the shorter
// length. Products are rounded to single precision, then summed in double in
// index order; the result is NoValue when either spread vanishes.
float SegmentCorrelation(const float* segmentA, int32_t lengthA,
                         const float* segmentB, int32_t lengthB);

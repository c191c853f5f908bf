/*
 * Pins exact results: a ramp against itself gives 1, a zero second argument NoValue.
 */
#include <gtest/gtest.h>
#include "SegmentCorrelation.h"
#include "NoValue.h"
TEST(SegmentCorrelation, IdenticalRampIsOne) {
  const float a[] = {1, 2, 3, 4};
  EXPECT_EQ(SegmentCorrelation(a, 4, a, 4), 1.0f);
  EXPECT_EQ(SegmentCorrelation(a, 0, a, 4), NoValue);
}

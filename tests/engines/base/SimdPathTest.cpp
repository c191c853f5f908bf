// The environment override must really switch the path both engines take,
// since the differential tests and the benchmarks rely on it.
#include "engines/base/SimdPath.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/scaled/ScaledCorrelogram.h"

namespace {

class SimdOverride : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("CORRELOGRAM_SIMD"); }
};

constexpr SimdPath AllPaths[] = {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2,
                                 SimdPath::Avx512};

TEST_F(SimdOverride, ANamedSupportedPathIsTheOneBothEnginesTake) {
  for (SimdPath path : AllPaths) {
    if (!SimdPathSupported(path)) continue;
    setenv("CORRELOGRAM_SIMD", SimdPathName(path), 1);
    EXPECT_EQ(SelectedSimdPath(), path);
    int32_t refused = 1;
    ScaledCorrelogram scaled(5, 10, 100, refused);
    ASSERT_EQ(refused, 0);
    EXPECT_EQ(scaled.ActivePath(), path) << SimdPathName(path);
    ClassicCorrelogram classic(10, 100, refused);
    ASSERT_EQ(refused, 0);
    EXPECT_EQ(classic.ActivePath(), path) << SimdPathName(path);
  }
}

TEST_F(SimdOverride, AnUnknownNameOrNoneGivesTheBestPath) {
  setenv("CORRELOGRAM_SIMD", "neon", 1);
  EXPECT_EQ(SelectedSimdPath(), BestSimdPath());
  unsetenv("CORRELOGRAM_SIMD");
  EXPECT_EQ(SelectedSimdPath(), BestSimdPath());
  EXPECT_NE(BestSimdPath(), SimdPath::Plain);
}

TEST_F(SimdOverride, APathTheCpuLacksFallsBackToOneBelowIt) {
  for (SimdPath path : AllPaths) {
    setenv("CORRELOGRAM_SIMD", SimdPathName(path), 1);
    const SimdPath chosen = SelectedSimdPath();
    EXPECT_TRUE(SimdPathSupported(chosen));
    EXPECT_LE(static_cast<int>(chosen), static_cast<int>(path));
  }
}

}  // namespace

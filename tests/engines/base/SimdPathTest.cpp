// The environment override must really switch the path both engines take,
// since the differential tests and the benchmarks rely on it.
#include "engines/base/SimdPath.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engines/base/SimdEntries.h"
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

// Every engine takes its kernel from PickEntries. All paths give the same
// bits, so a table handed out for the wrong path would pass every
// differential test: each path must get its own table, and a path this CPU
// lacks the table of the widest supported one below it, which the classic
// engine then runs; the scaled one runs only the path asked for, or else its
// plain loop. Under the emulated older CPUs (tests/checks/oldcpu) the
// fall-back is taken for real.
TEST(PickEntries, GivesTheTableOfTheWidestSupportedPathUpToTheOneAskedFor) {
  struct Table {
    SimdPath path;
  };
  const Table plain{SimdPath::Plain}, sse2{SimdPath::Sse2}, avx2{SimdPath::Avx2},
      avx512{SimdPath::Avx512};
  for (SimdPath wanted : AllPaths) {
    const PickedEntries<Table> picked = PickEntries(wanted, &plain, sse2, avx2, avx512);
    EXPECT_TRUE(SimdPathSupported(picked.path)) << SimdPathName(wanted);
    EXPECT_LE(static_cast<int>(picked.path), static_cast<int>(wanted));
    for (int wider = static_cast<int>(picked.path) + 1;
         wider <= static_cast<int>(wanted); ++wider)
      EXPECT_FALSE(SimdPathSupported(static_cast<SimdPath>(wider)))
          << SimdPathName(wanted) << " fell back past a supported path";
    ASSERT_NE(picked.entries, nullptr) << SimdPathName(wanted);
    EXPECT_EQ(picked.entries->path, picked.path) << SimdPathName(wanted);
    EXPECT_EQ(SimdEntriesOf(wanted, &plain, sse2, avx2, avx512)->path, wanted);

    int32_t refused = 1;
    ClassicCorrelogram classic(10, 100, refused, wanted);
    ASSERT_EQ(refused, 0);
    EXPECT_EQ(classic.ActivePath(), picked.path) << SimdPathName(wanted);
    ScaledCorrelogram scaled(5, 10, 100, refused, wanted);
    ASSERT_EQ(refused, 0);
    EXPECT_EQ(scaled.ActivePath(), picked.path == wanted ? wanted : SimdPath::Plain)
        << SimdPathName(wanted);
  }
  // An engine whose plain path is its own loop has no table for it.
  EXPECT_EQ(PickEntries<Table>(SimdPath::Plain, nullptr, sse2, avx2, avx512).entries,
            nullptr);
}

}  // namespace

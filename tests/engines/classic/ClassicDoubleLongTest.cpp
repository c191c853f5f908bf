// The accuracy of the double-precision classic correlogram on recordings long
// enough for a plain running sum to fail its bound: ctest label `long`, a
// program of its own so that the emulated-CPU runs of classic_tests stay
// short.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engines/classic/ClassicCorrelogramDouble.h"
#include "tests/engines/classic/ClassicDoubleExact.h"

namespace {

constexpr int64_t BlockTrials = BlockedSums::BlockTrials;

// One trial of 4*10^7 samples whose products all carry the bit 2^-30 beside
// a random part: a single running sum drops that bit at every addition once
// it passes 2^23 (a relative error near 10^-9).
FixedPointSignals OneLongTrial(int64_t n) {
  std::mt19937_64 gen(11);
  std::uniform_int_distribution<int64_t> small(0, 255);
  FixedPointSignals x;
  x.scaleA = 30;
  x.scaleB = 20;
  x.a.assign(n, std::ldexp(static_cast<double>((int64_t{1} << 30) + 1), -30));
  x.b.resize(n);
  for (double& y : x.b) y = std::ldexp(static_cast<double>((int64_t{1} << 20) + small(gen)), -20);
  return x;
}

// Trials of one sample, 1 but for the first trial of each block of trials,
// which adds just under half a unit in the last place of what a single
// running sum over the blocks would hold by then, so that every one of its
// additions rounds the same way: tens of thousands of blocks put such a sum
// past the bound. The count is one past a multiple of 4, where a
// single-precision quotient would lose the last trial.
FixedPointSignals ManyOneSampleTrials(int64_t n) {
  FixedPointSignals x;
  x.scaleA = 42;
  x.scaleB = 0;
  x.a.assign(n, 1.0);
  x.b.assign(n, 1.0);
  double flat = 0.0;  // the blocks' running sum, as a single sum would hold it
  for (int64_t first = 0; first < n; first += BlockTrials) {
    const double block = static_cast<double>(std::min(BlockTrials, n - first));
    const double ulp = std::nextafter(flat + block, INFINITY) - (flat + block);
    // 7/16 of that unit, in units of 2^-42 where the block's sum stays exact.
    const double extra = std::ldexp(ulp, 42) * 7.0 / 16.0;
    const double units = extra >= 1.0 ? std::floor(extra) : 0.0;
    x.a[first] = 1.0 + std::ldexp(units, -42);
    flat = flat + (block + std::ldexp(units, -42));
  }
  return x;
}

TEST(ClassicDoubleLong, RawSumsStayWithinTheBoundOnLongRecordings) {
  struct Case {
    const char* name;
    int32_t window, trialLength;
    FixedPointSignals (*make)(int64_t);
    int64_t count;
  };
  const Case cases[] = {
      {"one long trial", 2, 40000000, OneLongTrial, 40000000},
      {"many one-sample trials", 1, 1, ManyOneSampleTrials, 50000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FixedPointSignals x = c.make(c.count);
    int32_t refused = 0;
    ClassicCorrelogramDouble engine(c.window, c.trialLength, refused);
    ASSERT_EQ(refused, 0);
    engine.Compute(x.a.data(), c.count, x.b.data(), c.count, 0);
    const double worst = WorstRelativeError(
        engine, ExactClassicSums(x, c.window, c.trialLength), x.scaleA + x.scaleB);
    EXPECT_LE(worst, 1e-12);
    RecordProperty(c.name, testing::PrintToString(worst));
    std::printf("%s: worst relative error %.3g\n", c.name, worst);
  }
}

}  // namespace

// Valid-pair counts from finite runs against counting every pair one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/FinitePairCounts.h"
#include "engines/classic/FiniteRuns.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Each pair of the trials looked at on its own.
std::vector<int64_t> CountedOneByOne(const std::vector<double>& a, const std::vector<double>& b,
                                     int32_t W, int32_t T, int64_t trials) {
  // One bin for each lag from -W to W, so bin W is lag zero. The size is computed in size_t, so
  // doubling W cannot overflow 32 bits.
  std::vector<int64_t> counts(2 * static_cast<size_t>(W) + 1, 0);
  const int64_t NA = static_cast<int64_t>(a.size()), NB = static_cast<int64_t>(b.size());
  // A trial that starts at or past the end of either signal adds nothing, so asking for too many
  // trials leaves the counts unchanged.
  for (int64_t i = 0; i < trials; ++i) {
    const int64_t start = i * T;
    // Both samples must lie in the same trial and at most W apart. With W = 7, T = 20, NB = 95 and
    // t = 18, s runs from 11 to 19 and fills bins 0 to 8; sample 20 is within the window but
    // belongs to the next trial.
    for (int64_t t = start; t < std::min(NA, start + T); ++t)
      for (int64_t s = std::max(start, t - W); s < std::min({NB, start + T, t + W + 1}); ++s)
        if (std::isfinite(a[t]) && std::isfinite(b[s])) ++counts[s - t + W];
  }
  return counts;
}

// Samples with non-finite ones where `gap` says, for t = 0 ... n-1.
template <typename Gap>
std::vector<double> Signal(int64_t n, Gap gap) {
  std::vector<double> x(static_cast<size_t>(n));
  // `gap` is called once for each t in increasing order, which keeps gaps drawn from a random
  // generator repeatable. Infinities and NaNs are mixed so that both must count as non-finite.
  for (int64_t t = 0; t < n; ++t) x[t] = gap(t) ? (t % 3 == 0 ? Inf : NaN) : 1.0 + 0.25 * t;
  return x;
}

struct Case {
  const char* name;
  int32_t W, T;
  std::vector<double> a, b;
};

// The random gaps share one seeded generator, and braced lists are evaluated left to right, so
// adding or moving a case that draws from it changes the data of the random ones after it.
std::vector<Case> Cases() {
  std::mt19937 gen(7);
  std::bernoulli_distribution sparse(0.05), dense(0.6);
  auto none = [](int64_t) { return false; };
  // In "every other sample" A is finite at odd t and B at even t, so only odd lags have pairs:
  // with W = 9 every odd bin must stay zero.
  return {
      {"finite, short last trial", 7, 20, Signal(95, none), Signal(95, none)},
      {"finite, B shorter", 5, 30, Signal(100, none), Signal(71, none)},
      {"gaps across trial ends", 6, 25,
       Signal(130, [](int64_t t) { return t >= 20 && t < 33; }),
       Signal(130, [](int64_t t) { return (t >= 45 && t < 52) || t >= 120; })},
      {"window wider than runs", 25, 40,
       Signal(160, [](int64_t t) { return t % 10 >= 3; }),
       Signal(160, [](int64_t t) { return t % 13 < 4; })},
      {"every other sample", 9, 31, Signal(124, [](int64_t t) { return t % 2 == 0; }),
       Signal(124, [](int64_t t) { return t % 2 == 1; })},
      {"a whole trial lost", 4, 16, Signal(64, [](int64_t t) { return t >= 16 && t < 32; }),
       Signal(64, none)},
      {"no finite sample in A", 3, 10, Signal(40, [](int64_t) { return true; }), Signal(40, none)},
      {"W equals T", 12, 12, Signal(50, [&](int64_t) { return sparse(gen); }),
       Signal(50, [&](int64_t) { return sparse(gen); })},
      {"scattered, unequal lengths", 30, 90, Signal(611, [&](int64_t) { return sparse(gen); }),
       Signal(437, [&](int64_t) { return dense(gen); })},
  };
}

TEST(FinitePairCounts, CountEveryPairWithTwoFiniteSamples) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const int64_t NA = static_cast<int64_t>(c.a.size()), NB = static_cast<int64_t>(c.b.size());
    const std::vector<FiniteRun> runsA = FiniteRunsOf(c.a.data(), static_cast<int32_t>(NA));
    const std::vector<FiniteRun> runsB = FiniteRunsOf(c.b.data(), static_cast<int32_t>(NB));
    FinitePairCounts counter(c.W, c.T);
    // Fewer trials than the signals have, all of them, and one too many.
    const int64_t trials = std::min((NA + c.T - 1) / c.T, (NB + c.T - 1) / c.T);
    // For 95 samples and T = 20 these are 4, 5 and 6 trials. The first must leave out the short
    // last trial, and the last must count the same as the second.
    for (int64_t used : {trials - 1, trials, trials + 1}) {
      SCOPED_TRACE(testing::Message() << used << " trials");
      // One counter serves all three calls, so counts carried over from an earlier call would show
      // up as a mismatch.
      const int64_t* counts =
          counter.Count(runsA.data(), static_cast<int64_t>(runsA.size()), NA, runsB.data(),
                        static_cast<int64_t>(runsB.size()), NB, used);
      const std::vector<int64_t> expected = CountedOneByOne(c.a, c.b, c.W, c.T, used);
      for (int32_t k = 0; k < 2 * c.W + 1; ++k) ASSERT_EQ(counts[k], expected[k]) << "bin " << k;
    }
  }
}

// Finite signals: the counts are the engine's own pair counts.
TEST(FinitePairCounts, OfFiniteSignalsAreTheEnginesPairCounts) {
  // A spans 11 trials and B 10, the last of them half full, so 10 trials are common to both. Bin W
  // then holds 950 pairs, one for each sample of B.
  const int32_t W = 40, T = 100, NA = 1037, NB = 950;
  const std::vector<float> a(NA, 1.0f), b(NB, 2.0f);
  // Starts nonzero so that the check below shows the constructor cleared it.
  int32_t refused = 1;
  ClassicCorrelogram engine(W, T, refused);
  ASSERT_EQ(refused, 0);
  engine.Compute(a.data(), NA, b.data(), NB, 0);
  const std::vector<FiniteRun> runsA = FiniteRunsOf(a.data(), NA);
  const std::vector<FiniteRun> runsB = FiniteRunsOf(b.data(), NB);
  // The literal run count of 1 passed to Count depends on this.
  ASSERT_EQ(runsA.size(), 1u);
  FinitePairCounts counter(W, T);
  const int64_t* counts = counter.Count(runsA.data(), 1, NA, runsB.data(), 1, NB, 10);
  for (int32_t k = 0; k < 2 * W + 1; ++k) EXPECT_EQ(counts[k], engine.GetPairCounts()[k]);
}

// Runs are half-open index ranges. The two infinities side by side must not yield an empty run
// between them, and the run that reaches the last sample must be closed at the length, 10.
TEST(FiniteRuns, AreTheMaximalStretchesOfFiniteSamples) {
  const std::vector<float> x = {NAN, 1, 2, INFINITY, -INFINITY, 3, NAN, 4, 5, 6};
  const std::vector<FiniteRun> runs = FiniteRunsOf(x.data(), static_cast<int32_t>(x.size()));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].begin, 1); EXPECT_EQ(runs[0].end, 3);
  EXPECT_EQ(runs[1].begin, 5); EXPECT_EQ(runs[1].end, 6);
  EXPECT_EQ(runs[2].begin, 7); EXPECT_EQ(runs[2].end, 10);
  std::vector<float> zeroed(x.size());
  CopyWithNonFiniteZeroed(x.data(), static_cast<int32_t>(x.size()), zeroed.data());
  EXPECT_EQ(FiniteRunCount(x.data(), static_cast<int32_t>(x.size())), 3);
  // The last argument is the number of runs in the range given.
  EXPECT_FALSE(AllFinite(x.data(), static_cast<int32_t>(x.size()), 3));
  EXPECT_FALSE(AllFinite(x.data() + 1, 3, 1));  // one run, an infinity at the end
  EXPECT_TRUE(AllFinite(x.data() + 1, 2, 1));
  // An empty range with no runs counts as all finite.
  EXPECT_TRUE(AllFinite(x.data(), 0, 0));
  // Finite samples keep their value and position. The expected value is never NaN, so plain
  // equality works here.
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_EQ(zeroed[i], std::isfinite(x[i]) ? x[i] : 0.0f) << i;
}

}  // namespace

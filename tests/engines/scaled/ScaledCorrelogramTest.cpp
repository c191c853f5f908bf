#include "engines/scaled/ScaledCorrelogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engines/scaled/FisherTransform.h"
#include "engines/base/NoValue.h"
#include "engines/scaled/SegmentCorrelation.h"
#include "engines/base/TrialCounts.h"

namespace {

struct Result {
  std::vector<float> average;
  std::vector<float> sums;
  std::vector<int32_t> counts;
};

Result RunEngine(int32_t S, int32_t W, int32_t T, const std::vector<float>& a,
           const std::vector<float>& b, int32_t fisherFlag) {
  int32_t refused = -1;
  ScaledCorrelogram engine(S, W, T, refused);
  EXPECT_EQ(refused, 0);
  engine.Compute(a.data(), static_cast<int32_t>(a.size()), b.data(),
                 static_cast<int32_t>(b.size()), fisherFlag);
  const int32_t bins = engine.BinCount();
  EXPECT_EQ(bins, 2 * W + 1);
  return {{engine.GetCorrelogram(), engine.GetCorrelogram() + bins},
          {engine.GetCoefficientSums(), engine.GetCoefficientSums() + bins},
          {engine.GetCoefficientCounts(), engine.GetCoefficientCounts() + bins}};
}

// The transformed value of an accepted coefficient, as the engine adds it:
// the definition's steps in double, with the project's logarithm.
float FisherZ(float u) {
  const double v = static_cast<double>(u) / ScaledCorrelogram::FisherScale;
  return static_cast<float>(0.5 * FisherLog((v + 1.0) / (1.0 - v)));
}

float BackTransform(float z) {
  return static_cast<float>(static_cast<double>(std::tanh(z)) *
                            ScaledCorrelogram::FisherScale);
}

const std::vector<float> Ramp6 = {1, 2, 3, 4, 5, 6};

TEST(ScaledCorrelogram, RampPlainModeAveragesToOne) {
  const Result r = RunEngine(2, 1, 6, Ramp6, Ramp6, 0);
  EXPECT_EQ(r.average, (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(r.sums, (std::vector<float>{2, 3, 2}));
  EXPECT_EQ(r.counts, (std::vector<int32_t>{2, 3, 2}));
}

TEST(ScaledCorrelogram, RampFisherModeBackTransformsTheSums) {
  const Result r = RunEngine(2, 1, 6, Ramp6, Ramp6, 1);
  const float z = FisherZ(1.0f);
  const float twoZ = z + z;
  const float threeZ = twoZ + z;
  EXPECT_EQ(r.average, (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(r.sums, (std::vector<float>{BackTransform(twoZ), BackTransform(threeZ),
                                        BackTransform(twoZ)}));
  EXPECT_EQ(r.counts, (std::vector<int32_t>{2, 3, 2}));
  // The sum row is neither the plain sum nor the average times the count.
  EXPECT_NE(r.sums[1], 3.0f);
  EXPECT_LT(r.sums[1], 1.12f);
}

TEST(ScaledCorrelogram, SecondTrialShorterThanASegmentAddsNothing) {
  const std::vector<float> a = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<float> b = {2, 1, 4, 3, 6, 5, 8};
  const float expected = static_cast<float>(6.0 / std::sqrt(84.0));
  const Result r = RunEngine(3, 2, 5, a, b, 0);
  EXPECT_EQ(r.average, std::vector<float>(5, expected));
  EXPECT_EQ(r.sums, std::vector<float>(5, expected));
  EXPECT_EQ(r.counts, std::vector<int32_t>(5, 1));
}

TEST(ScaledCorrelogram, SingleSampleSegmentsOfIntegersHaveNoValue) {
  const std::vector<float> a = {1, -7, 300, 4096, 12, 0};
  const std::vector<float> b = {5, 2, -9, 17, 4000, 3};
  const Result r = RunEngine(1, 2, 3, a, b, 0);
  EXPECT_EQ(r.average, std::vector<float>(5, NoValue));
  EXPECT_EQ(r.sums, std::vector<float>(5, NoValue));
  EXPECT_EQ(r.counts, std::vector<int32_t>(5, 0));
}

TEST(ScaledCorrelogram, FisherFlagOtherThanOneIsPlain) {
  std::mt19937 rng(3);
  std::normal_distribution<float> g(10.0f, 4.0f);
  std::vector<float> a(300), b(300);
  for (size_t i = 0; i < a.size(); ++i) { a[i] = g(rng); b[i] = 0.5f * a[i] + g(rng); }
  const Result plain = RunEngine(10, 5, 100, a, b, 0);
  for (int32_t flag : {2, -1, std::numeric_limits<int32_t>::min()}) {
    const Result r = RunEngine(10, 5, 100, a, b, flag);
    EXPECT_EQ(r.average, plain.average) << flag;
    EXPECT_EQ(r.sums, plain.sums) << flag;
  }
  EXPECT_NE(RunEngine(10, 5, 100, a, b, 1).average, plain.average);
}

struct SetupCase {
  int32_t S, W, T;
  int32_t refused;
};

class ScaledSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(ScaledSetup, RefusesExactlyTheUnusableParameters) {
  const SetupCase c = GetParam();
  int32_t refused = -1;
  ScaledCorrelogram engine(c.S, c.W, c.T, refused);
  EXPECT_EQ(refused, c.refused);
  EXPECT_EQ(engine.GetCorrelogram() == nullptr, c.refused == 1);
  EXPECT_EQ(engine.GetCoefficientCounts() == nullptr, c.refused == 1);
}

constexpr int32_t Big = 1073741824;
INSTANTIATE_TEST_SUITE_P(
    Table, ScaledSetup,
    ::testing::Values(SetupCase{2, 3, 10, 0},  SetupCase{10, 1, 10, 0},  // S = T
                      SetupCase{2, 10, 10, 0}, SetupCase{1, 1, 1, 0},    // W = T
                      SetupCase{0, 3, 10, 1},  SetupCase{2, 0, 10, 1},
                      SetupCase{2, 3, 0, 1},   SetupCase{11, 3, 10, 1},  // S > T
                      SetupCase{2, 11, 10, 1}, SetupCase{-2, 3, 10, 1},
                      SetupCase{-2, -3, 10, 1},  // positive product, unsizable
                      SetupCase{-5, -3, -1, 1},
                      SetupCase{1, Big, Big, 1},  // 2W+1 bins do not fit 32 bits
                      SetupCase{1, Big + 5, Big + 5, 1}));

TEST(ScaledCorrelogram, UnusableInputGivesNoValueEverywhere) {
  const std::vector<float> a = {1, 2, 3, 4};
  int32_t refused = -1;
  ScaledCorrelogram engine(2, 1, 4, refused);
  ASSERT_EQ(refused, 0);
  struct { const float* a; int32_t na; const float* b; int32_t nb; } cases[] = {
      {a.data(), 0, a.data(), 4}, {a.data(), 4, a.data(), -1},
      {nullptr, 4, a.data(), 4},  {a.data(), 4, nullptr, 4}};
  for (const auto& c : cases) {
    engine.Compute(a.data(), 4, a.data(), 4, 0);  // leave earlier results behind
    engine.Compute(c.a, c.na, c.b, c.nb, 0);
    for (int32_t j = 0; j < 3; ++j) {
      EXPECT_EQ(engine.GetCorrelogram()[j], NoValue);
      EXPECT_EQ(engine.GetCoefficientSums()[j], NoValue);
      EXPECT_EQ(engine.GetCoefficientCounts()[j], 0);
    }
  }
}

// A trial of length 1 makes every bin pair A[i] with B[i] (the clamps collapse
// each range onto the trial's one sample), so with S = 1 each bin sees exactly
// the coefficients of the single pairs, in order: a fixture for the discard
// rules.
TEST(ScaledCorrelogram, DiscardsNoValueNaNAndCoefficientsOutsideTheUnitRange) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0.01f, 3.0f);
  std::vector<float> a, b, accepted;
  int below = 0, above = 0;
  while (below < 2 || above < 2 || accepted.size() < 3) {
    const float x = u(rng), y = u(rng);
    const float r = SegmentCorrelation(&x, 1, &y, 1);
    if (r == NoValue || std::isnan(r)) continue;
    if (r < -1.0f && below < 2) { ++below; a.push_back(x); b.push_back(y); }
    if (r > 1.0f && above < 2) { ++above; a.push_back(x); b.push_back(y); }
    if (r >= -1.0f && r <= 1.0f && accepted.size() < 3) {
      accepted.push_back(r); a.push_back(x); b.push_back(y);
    }
  }
  // Exact squares give zero spreads, a NaN sample gives a NaN coefficient.
  a.push_back(2.0f); b.push_back(3.0f);
  a.push_back(std::numeric_limits<float>::quiet_NaN()); b.push_back(0.7f);

  std::vector<float> expectedSum(1, 0.0f), expectedZ(1, 0.0f);
  for (size_t i = 0; i < a.size(); ++i) {
    const float r = SegmentCorrelation(&a[i], 1, &b[i], 1);
    if (r >= -1.0f && r <= 1.0f) {
      expectedSum[0] = expectedSum[0] + r;
      expectedZ[0] = expectedZ[0] + FisherZ(r);
    }
  }
  const Result plain = RunEngine(1, 1, 1, a, b, 0);
  EXPECT_EQ(plain.counts, std::vector<int32_t>(3, 3));
  EXPECT_EQ(plain.sums, std::vector<float>(3, expectedSum[0]));
  EXPECT_EQ(plain.average, std::vector<float>(3, expectedSum[0] / 3.0f));

  const Result fisher = RunEngine(1, 1, 1, a, b, 1);
  EXPECT_EQ(fisher.counts, std::vector<int32_t>(3, 3));
  EXPECT_EQ(fisher.sums, std::vector<float>(3, BackTransform(expectedZ[0])));
  EXPECT_EQ(fisher.average, std::vector<float>(3, BackTransform(expectedZ[0] / 3.0f)));
}

// Bins with a lag the trial cannot hold: with W = T the outer bins collapse
// to single edge samples, which only a one-sample segment can use.
TEST(ScaledCorrelogram, ShiftReachingTheTrialLengthUsesEdgeSamplesOnlyWithSingleSampleSegments) {
  const std::vector<float> a = {1, 3, 2, 5, 4, 6};
  const std::vector<float> b = {2, 1, 2, 4, 7, 5};
  const Result twoSample = RunEngine(2, 3, 3, a, b, 0);
  // Lags +-3 (bins 0 and 6) have no overlap inside a 3-sample trial.
  EXPECT_EQ(twoSample.counts.front(), 0);
  EXPECT_EQ(twoSample.counts.back(), 0);
  EXPECT_EQ(twoSample.average.front(), NoValue);
  EXPECT_EQ(twoSample.sums.back(), NoValue);

  // With S = 1 bin 0 (lag +3) pairs A's last sample of each trial with B's
  // first: samples not 3 apart. Values with inexact squares give coefficients.
  std::vector<float> x = {0.1f, 0.3f, 0.7f, 1.1f, 0.9f, 0.13f};
  std::vector<float> y = {0.21f, 0.33f, 0.17f, 0.77f, 0.51f, 0.29f};
  const Result single = RunEngine(1, 3, 3, x, y, 0);
  float expected = 0.0f;
  int32_t count = 0;
  for (int trial = 0; trial < 2; ++trial) {
    const float r = SegmentCorrelation(&x[trial * 3 + 2], 1, &y[trial * 3], 1);
    if (r >= -1.0f && r <= 1.0f) { expected = expected + r; ++count; }
  }
  ASSERT_EQ(count, 1);  // the second trial's edge pair is accepted
  EXPECT_EQ(single.counts.front(), count);
  EXPECT_EQ(single.sums.front(), expected);
}

// In a short last trial of signals with different lengths the B range is cut
// at B's end minus the lag, not at the plain overlap. Segments of 3 give
// coefficients other than +-1, so the two outer bins differ and a lag taken
// the wrong way round shows.
TEST(ScaledCorrelogram, LastTrialRangesFollowEachSignalsOwnEnd) {
  const std::vector<float> a = {1, -4, 2, 8, -5, 7, 3, 9, -6, 2, 5, -1, 7, 4, -3};  // NA = 15
  const std::vector<float> b = {2, 7, -1, 8, 2, -8, 4, 5, 9, -3, 4, 6, -1, 3};      // NB = 14
  const Result r = RunEngine(3, 1, 8, a, b, 0);
  // Trial 0 (samples 0-7) gives 2 segments in each bin; trial 1 (A 8-14,
  // B 8-13) gives one more at lags +-1 and two at lag zero. For lag +1 B's
  // range is samples 8-12, one segment, where the plain overlap 8-13 would
  // hold two.
  EXPECT_EQ(r.counts, (std::vector<int32_t>{3, 4, 3}));
  auto c = [&](int fa, int fb) { return SegmentCorrelation(&a[fa], 3, &b[fb], 3); };
  float lagZero = 0.0f;
  for (int s : {0, 3, 8, 11}) lagZero = lagZero + c(s, s);
  EXPECT_EQ(r.sums[1], lagZero);
  EXPECT_EQ(r.sums[0], c(1, 0) + c(4, 3) + c(9, 8));
  EXPECT_EQ(r.sums[2], c(0, 1) + c(3, 4) + c(8, 9));
  EXPECT_NE(r.sums[0], r.sums[2]);
}

TEST(ScaledCorrelogram, TrialCountFollowsTheShorterSignal) {
  std::mt19937 rng(5);
  std::normal_distribution<float> g(0.0f, 1.0f);
  std::vector<float> a(40), b(25);
  for (auto& v : a) v = g(rng);
  for (auto& v : b) v = g(rng);
  // B has 3 trials of 10 (the last one 5 long): A's fourth trial is unused.
  const std::vector<float> aCut(a.begin(), a.begin() + 30);
  const Result full = RunEngine(5, 2, 10, a, b, 0);
  const Result cut = RunEngine(5, 2, 10, aCut, b, 0);
  EXPECT_EQ(full.sums, cut.sums);
  EXPECT_EQ(full.counts, cut.counts);
}

TEST(SinglePrecisionCounts, MatchTheSinglePrecisionQuotients) {
  EXPECT_EQ(SinglePrecisionTrialCount(7, 5), 2);
  EXPECT_EQ(SinglePrecisionTrialCount(16777216, 1), 16777216);
  // 16777217 is not a single-precision value: one trial fewer than exact.
  EXPECT_EQ(SinglePrecisionTrialCount(16777217, 1), 16777216);
  // The quotient reaches 2^31, which no 32-bit integer holds.
  EXPECT_EQ(SinglePrecisionTrialCount(std::numeric_limits<int32_t>::max(), 1),
            int64_t{2147483648});
  EXPECT_EQ(SinglePrecisionSegmentCount(7, 3), 2);
  EXPECT_EQ(SinglePrecisionSegmentCount(2, 3), 0);
  // 33554431 / 2 rounds up to 16777216 in single precision, one more whole
  // segment than fits: capped.
  EXPECT_EQ(SinglePrecisionSegmentCount(33554431, 2), 16777215);
  // 16777221 rounds to 16777220 in single precision, and 16777220 / 3 to
  // 5592406.5: the floor is one segment fewer than the 5592407 whole ones.
  EXPECT_EQ(SinglePrecisionSegmentCount(16777221, 3), 5592406);
}

}  // namespace

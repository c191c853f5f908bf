#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/base/NoValue.h"

namespace {

struct Outcome {
  int32_t refused = 0;
  std::vector<float> sums;
  std::vector<int32_t> counts;
};

Outcome Correlate(int32_t W, int32_t T, const std::vector<float>& a,
            const std::vector<float>& b, int32_t mode) {
  Outcome out;
  ClassicCorrelogram engine(W, T, out.refused);
  if (out.refused != 0) return out;
  engine.Compute(a.data(), static_cast<int32_t>(a.size()), b.data(),
                 static_cast<int32_t>(b.size()), mode);
  const int32_t bins = engine.BinCount();
  out.sums.assign(engine.GetCorrelogram(), engine.GetCorrelogram() + bins);
  out.counts.assign(engine.GetPairCounts(), engine.GetPairCounts() + bins);
  return out;
}

std::vector<float> Ramp(int n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), 1.0f);
  return v;
}

std::vector<float> Noise(int n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = dist(gen);
  return v;
}

// Expected values are written as the single-precision expressions that
// define them, so they carry exactly the rounding the engine must produce.
struct KnownCase {
  const char* name;
  int32_t window, trialLength;
  std::vector<float> a, b;
  int32_t mode;
  std::vector<float> sums;
  std::vector<int32_t> counts;
};

const float Third = 26.0f / 3.0f;
const std::vector<KnownCase> KnownCases = {
    {"ramp raw", 2, 5, Ramp(5), Ramp(5), 0,
     {26, 40, 55, 40, 26}, {3, 4, 5, 4, 3}},
    {"ramp normalized biased", 2, 5, Ramp(5), Ramp(5), 1,
     {26.0f / 5.0f, 8, 11, 8, 26.0f / 5.0f}, {3, 4, 5, 4, 3}},
    {"ramp unnormalized unbiased", 2, 5, Ramp(5), Ramp(5), 2,
     {Third * 5.0f, 50, 55, 50, Third * 5.0f}, {3, 4, 5, 4, 3}},
    {"ramp normalized unbiased", 2, 5, Ramp(5), Ramp(5), 3,
     {Third, 10, 11, 10, Third}, {3, 4, 5, 4, 3}},
    {"unknown mode gives raw sums", 2, 5, Ramp(5), Ramp(5), 7,
     {26, 40, 55, 40, 26}, {3, 4, 5, 4, 3}},
    {"short last trial raw", 1, 3, Ramp(7), std::vector<float>(7, 1.0f), 0,
     {16, 28, 12}, {4, 7, 4}},
    {"short last trial unnormalized unbiased", 1, 3, Ramp(7),
     std::vector<float>(7, 1.0f), 2, {28, 28, 21}, {4, 7, 4}},
    {"short last trial normalized unbiased", 1, 3, Ramp(7),
     std::vector<float>(7, 1.0f), 3, {4, 4, 3}, {4, 7, 4}},
    // B has two trials (0-2, 3-4), so A's third trial is never used and
    // A's second trial meets a B trial that ends at B's own end.
    {"shorter B sets the trials", 1, 3, Ramp(7), std::vector<float>(5, 1.0f),
     0, {16, 15, 7}, {4, 5, 3}},
    {"shorter A sets the trials", 1, 3, std::vector<float>(5, 1.0f), Ramp(7),
     0, {7, 15, 16}, {3, 5, 4}},
    // With only two samples per trial, lags of 2 and 3 are never reached and
    // keep 0 in every mode.
    {"unreached bins raw", 3, 3, Ramp(2), Ramp(2), 0,
     {0, 0, 2, 5, 2, 0, 0}, {0, 0, 1, 2, 1, 0, 0}},
    {"unreached bins biased", 3, 3, Ramp(2), Ramp(2), 1,
     {0, 0, 1, 2.5f, 1, 0, 0}, {0, 0, 1, 2, 1, 0, 0}},
    {"unreached bins unnormalized unbiased", 3, 3, Ramp(2), Ramp(2), 2,
     {0, 0, 4, 5, 4, 0, 0}, {0, 0, 1, 2, 1, 0, 0}},
    {"unreached bins normalized unbiased", 3, 3, Ramp(2), Ramp(2), 3,
     {0, 0, 2, 2.5f, 2, 0, 0}, {0, 0, 1, 2, 1, 0, 0}},
};

TEST(ClassicCorrelogram, KnownResults) {
  for (const KnownCase& c : KnownCases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Correlate(c.window, c.trialLength, c.a, c.b, c.mode);
    ASSERT_EQ(out.refused, 0);
    EXPECT_EQ(out.sums, c.sums);
    EXPECT_EQ(out.counts, c.counts);
  }
}

TEST(ClassicCorrelogram, RefusesWhatCannotBeComputedOrSized) {
  struct Params { int32_t window, trialLength, refused; };
  const Params cases[] = {
      {5, 3, 1},           {0, 10, 1},          {3, 0, 1},
      {0, 0, 1},           {-1, 10, 1},         {2, -4, 1},
      {-5, -3, 1},  // product positive, but no bins can be sized
      {1073741824, 2147483647, 1},  // 2W+1 has no 32-bit count
      {1, 1, 0},           {3, 3, 0},
  };
  for (const Params& p : cases) {
    SCOPED_TRACE(testing::Message() << "W=" << p.window << " T=" << p.trialLength);
    int32_t refused = -1;
    ClassicCorrelogram engine(p.window, p.trialLength, refused);
    EXPECT_EQ(refused, p.refused);
    if (p.refused != 0) {
      EXPECT_EQ(engine.GetCorrelogram(), nullptr);
      EXPECT_EQ(engine.GetPairCounts(), nullptr);
      // A refused engine has nothing to compute into and must not crash.
      const float x = 1.0f;
      engine.Compute(&x, 1, &x, 1, 0);
    } else {
      EXPECT_EQ(engine.BinCount(), 2 * p.window + 1);
    }
  }
}

TEST(ClassicCorrelogram, UnusableInputGivesNoValue) {
  const std::vector<float> x = Ramp(4);
  struct Input { const float* a; int32_t na; const float* b; int32_t nb; };
  const Input cases[] = {
      {x.data(), 0, x.data(), 4},  {x.data(), 4, x.data(), 0},
      {x.data(), -3, x.data(), 4}, {nullptr, 4, x.data(), 4},
      {x.data(), 4, nullptr, 4},
  };
  for (const Input& in : cases) {
    int32_t refused = 0;
    ClassicCorrelogram engine(2, 4, refused);
    ASSERT_EQ(refused, 0);
    engine.Compute(in.a, in.na, in.b, in.nb, 3);
    for (int32_t k = 0; k < engine.BinCount(); ++k) {
      EXPECT_EQ(engine.GetCorrelogram()[k], NoValue);
      EXPECT_EQ(engine.GetPairCounts()[k], 0);
    }
  }
}

TEST(ClassicCorrelogram, RepeatedComputeStartsAfresh) {
  int32_t refused = 0;
  ClassicCorrelogram engine(2, 5, refused);
  const std::vector<float> ramp = Ramp(5);
  engine.Compute(ramp.data(), 0, ramp.data(), 5, 0);  // leaves NoValue
  engine.Compute(ramp.data(), 5, ramp.data(), 5, 0);
  EXPECT_EQ(std::vector<float>(engine.GetCorrelogram(),
                               engine.GetCorrelogram() + 5),
            (std::vector<float>{26, 40, 55, 40, 26}));
}

// Swapping the signals pairs the same samples with the lag negated, adds the
// products in the same order, and so mirrors every bin exactly.
TEST(ClassicCorrelogram, SwappingSignalsMirrorsBins) {
  const std::vector<float> a = Noise(53, 1), b = Noise(41, 2);
  for (int32_t mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    const Outcome ab = Correlate(6, 10, a, b, mode);
    const Outcome ba = Correlate(6, 10, b, a, mode);
    const size_t bins = ab.sums.size();
    for (size_t k = 0; k < bins; ++k) {
      EXPECT_EQ(ab.sums[k], ba.sums[bins - 1 - k]) << "bin " << k;
      EXPECT_EQ(ab.counts[k], ba.counts[bins - 1 - k]) << "bin " << k;
    }
  }
}

// B lagging A by L samples (B[t] = A[t - L]) puts the peak at bin W + L:
// bin k pairs A[t] with B[t + k - W].
TEST(ClassicCorrelogram, PlantedLagPeaksAtItsBin) {
  const int32_t W = 10, T = 200;
  const std::vector<float> source = Noise(2000 + 2 * W, 3);
  for (int32_t lag : {-7, -1, 0, 4, 10}) {
    SCOPED_TRACE(lag);
    std::vector<float> a(2000), b(2000);
    for (int i = 0; i < 2000; ++i) {
      a[i] = source[i + W];
      b[i] = source[i + W - lag];
    }
    const Outcome out = Correlate(W, T, a, b, 3);
    const auto peak = std::max_element(out.sums.begin(), out.sums.end());
    EXPECT_EQ(peak - out.sums.begin(), W + lag);
  }
}

// Products and sums are rounded one by one: a fused multiply-add would keep
// the product's low bits and give a different lag-zero sum here.
TEST(ClassicCorrelogram, ProductsAreRoundedBeforeTheyAreAdded) {
  const float wide = 1.0f + std::ldexp(1.0f, -12);  // its square needs 25 bits
  const std::vector<float> a = {-1.0f, wide}, b = {1.0f, wide};
  volatile float first = a[0] * b[0];
  volatile float second = a[1] * b[1];
  volatile float sum = 0.0f;
  sum = sum + first;
  sum = sum + second;
  const float expected = sum;
  ASSERT_NE(std::fma(a[1], b[1], static_cast<float>(first)), expected);

  const Outcome out = Correlate(1, 2, a, b, 0);
  EXPECT_EQ(out.sums[1], expected);
}

}  // namespace

#include "engines/scaled/SegmentCorrelation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engines/base/NoValue.h"

namespace {

struct KernelCase {
  const char* name;
  std::vector<float> a;
  std::vector<float> b;
  float expected;
};

class SegmentCorrelationCases : public ::testing::TestWithParam<KernelCase> {};

TEST_P(SegmentCorrelationCases, GivesTheExpectedCoefficient) {
  const KernelCase& c = GetParam();
  const float r = SegmentCorrelation(c.a.data(), static_cast<int32_t>(c.a.size()),
                                     c.b.data(), static_cast<int32_t>(c.b.size()));
  EXPECT_EQ(r, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SegmentCorrelationCases,
    ::testing::Values(
        KernelCase{"IdenticalRamp", {1, 2, 3, 4}, {1, 2, 3, 4}, 1.0f},
        KernelCase{"MirroredRamp", {1, 2, 3, 4}, {4, 3, 2, 1}, -1.0f},
        KernelCase{"ConstantOnesA", {1, 1, 1, 1}, {3, -7, 2, 9}, NoValue},
        KernelCase{"ConstantHalvesB", {3, -7, 2, 9}, {0.5f, 0.5f, 0.5f, 0.5f}, NoValue},
        KernelCase{"SinglePair", {3}, {5}, NoValue},
        // Only the first four samples of the longer run take part.
        KernelCase{"ShorterLengthWins", {1, 2, 3, 4, -1000}, {1, 2, 3, 4}, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentCorrelation, NonPositiveLengthGivesNoValueWithoutReading) {
  const float b[] = {1, 2};
  EXPECT_EQ(SegmentCorrelation(nullptr, 0, b, 2), NoValue);
  EXPECT_EQ(SegmentCorrelation(b, 2, nullptr, -3), NoValue);
}

TEST(SegmentCorrelation, NonFiniteSamplesGiveNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float a[] = {1, nan, 3};
  const float b[] = {1, 2, inf};
  const float c[] = {2, 1, 3};
  EXPECT_TRUE(std::isnan(SegmentCorrelation(a, 3, c, 3)));
  EXPECT_TRUE(std::isnan(SegmentCorrelation(b, 3, c, 3)));
}

// The coefficient as defined, with every product and difference forced
// through memory so that no contraction can happen here, whatever the flags.
float VolatileReference(const std::vector<float>& a, const std::vector<float>& b) {
  volatile double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    volatile float aa = a[i] * a[i], bb = b[i] * b[i], ab = a[i] * b[i];
    sumA = sumA + a[i];
    sumB = sumB + b[i];
    sumAA = sumAA + aa;
    sumBB = sumBB + bb;
    sumAB = sumAB + ab;
  }
  const double n = static_cast<double>(a.size());
  volatile double p1 = n * sumAA, p2 = sumA * sumA;
  volatile double spreadA = p1 - p2;
  volatile double q1 = n * sumBB, q2 = sumB * sumB;
  volatile double spreadB = q1 - q2;
  volatile double d = spreadB * spreadA;
  if (d <= 0) return NoValue;
  volatile double m1 = n * sumAB, m2 = sumA * sumB;
  volatile double num = m1 - m2;
  return static_cast<float>(num / std::sqrt(d));
}

// What a fused multiply-add in the spreads and the numerator would give: the
// second product kept exact inside the subtraction.
float FusedVariant(const std::vector<float>& a, const std::vector<float>& b) {
  double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sumA += a[i];
    sumB += b[i];
    sumAA += static_cast<double>(a[i] * a[i]);
    sumBB += static_cast<double>(b[i] * b[i]);
    sumAB += static_cast<double>(a[i] * b[i]);
  }
  const double n = static_cast<double>(a.size());
  const double spreadA = std::fma(-sumA, sumA, n * sumAA);
  const double spreadB = std::fma(-sumB, sumB, n * sumBB);
  const double d = spreadB * spreadA;
  if (d <= 0) return NoValue;
  return static_cast<float>(std::fma(-sumA, sumB, n * sumAB) / std::sqrt(d));
}

// Guards the build flags: the kernel must agree with the unfused definition
// on data where a fused multiply-add gives a different coefficient.
TEST(SegmentCorrelation, MatchesTheUnfusedDefinitionWhereFusionDiffers) {
  std::mt19937 rng(12345);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  int fusionChangedTheResult = 0;
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<float> a(25), b(25);
    for (int i = 0; i < 25; ++i) {
      // A large offset makes the spreads a cancellation, where fusing shows.
      a[i] = 1000.0f + noise(rng);
      b[i] = -500.0f + 0.5f * (a[i] - 1000.0f) + noise(rng);
    }
    const float kernel = SegmentCorrelation(a.data(), 25, b.data(), 25);
    const float reference = VolatileReference(a, b);
    ASSERT_EQ(std::memcmp(&kernel, &reference, sizeof(float)), 0) << "case " << trial;
    if (FusedVariant(a, b) != reference) ++fusionChangedTheResult;
  }
  EXPECT_GT(fusionChangedTheResult, 0);
}

// Products are rounded to single before they are summed in double: an
// all-double kernel gives a different coefficient on such data.
TEST(SegmentCorrelation, RoundsEachProductToSingle) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(100.0f, 200.0f);
  int differs = 0;
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<float> a(5), b(5);
    for (int i = 0; i < 5; ++i) { a[i] = u(rng); b[i] = u(rng); }
    double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
    for (int i = 0; i < 5; ++i) {
      const double x = a[i], y = b[i];
      sumA += x; sumB += y; sumAA += x * x; sumBB += y * y; sumAB += x * y;
    }
    const double d = (5 * sumBB - sumB * sumB) * (5 * sumAA - sumA * sumA);
    const float allDouble = static_cast<float>((5 * sumAB - sumA * sumB) / std::sqrt(d));
    const float kernel = SegmentCorrelation(a.data(), 5, b.data(), 5);
    EXPECT_EQ(kernel, VolatileReference(a, b));
    if (kernel != allDouble) ++differs;
  }
  EXPECT_GT(differs, 0);
}

}  // namespace

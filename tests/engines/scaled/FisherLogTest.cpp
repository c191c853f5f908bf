// The z transform's logarithm (FisherLog.inc): faithful against a long
// double reference on hard arguments and on samples of the transform's
// domain and of all positive normal doubles, and the same bits from every
// vectorized form this CPU runs; and the kernels' z terms, the same bits as
// the exact transform rounded to single, on the coefficients hardest for
// their quick form. The exhaustive sweep over every argument the transform
// can meet, and every term, is FisherLogSweep.cpp.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engines/scaled/FisherTransform.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/base/SimdPath.h"

namespace {

static_assert(LDBL_MANT_DIG >= 64, "the reference needs a wider significand than double");

// Error of FisherLog(x) against logl, in units in the last place of the
// doubles around the reference.
double UlpError(double x) {
  const long double r = logl(static_cast<long double>(x));
  const double y = FisherLog(x);
  if (r == 0.0L) return y == 0.0 ? 0.0 : INFINITY;
  int exponent = 0;
  std::frexp(r, &exponent);
  return static_cast<double>(std::fabs(static_cast<long double>(y) - r) /
                             std::ldexp(1.0L, exponent - 53));
}

// The argument the engine forms for a coefficient u.
double ArgumentOf(float u) {
  const double v = static_cast<double>(u) / ScaledCorrelogram::FisherScale;
  return (v + 1.0) / (1.0 - v);
}

std::string Hex(double x) {
  std::ostringstream out;
  out << std::hexfloat << x;
  return out.str();
}

// Every argument faithful, and every vector form giving FisherLog's bits.
void ExpectFaithfulOnEveryPath(const std::vector<double>& xs) {
  int failures = 0;
  for (double x : xs) {
    const double ulps = UlpError(x);
    EXPECT_LT(ulps, 1.0) << "x = " << Hex(x);
    if (!(ulps < 1.0) && ++failures == 5) break;
  }
  std::vector<double> ys(xs.size());
  for (const FisherBatchForm& form : FisherBatchForms) {
    if (!SimdPathSupported(form.path)) continue;
    form.log(xs.data(), ys.data(), static_cast<int64_t>(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i) {
      const double expected = FisherLog(xs[i]);
      ASSERT_EQ(std::memcmp(&ys[i], &expected, sizeof expected), 0)
          << SimdPathName(form.path) << " at x = " << Hex(xs[i]) << ": " << Hex(ys[i])
          << ", FisherLog " << Hex(expected);
    }
  }
}

TEST(FisherLog, HardArgumentsAreFaithful) {
  // Each centre with its two neighbours: the ends of the transform's domain
  // (u = -1 and 1), arguments next to 1 (tiny coefficients), the reduction's
  // switch at the significand of sqrt(2) in every binade the transform
  // reaches, the powers of two there, and arguments far outside it.
  std::vector<double> centres = {ArgumentOf(-1.0f), ArgumentOf(1.0f),
                                 ArgumentOf(0x1p-24f), ArgumentOf(-0x1p-24f),
                                 1.0 + 0x1p-30, 1.0 - 0x1p-30, 1.0 + 0x1p-12,
                                 DBL_MIN, 1e-300, 1e300, DBL_MAX};
  for (int e = -5; e <= 4; ++e) {
    centres.push_back(std::ldexp(0x1.6a09e667f3bcdp+0, e));  // sqrt(2) 2^e
    centres.push_back(std::ldexp(1.0, e));
  }
  std::vector<double> xs;
  for (double c : centres)
    for (double x : {std::nextafter(c, 0.0), c, std::nextafter(c, INFINITY)})
      if (x >= DBL_MIN && x <= DBL_MAX) xs.push_back(x);
  ExpectFaithfulOnEveryPath(xs);
}

TEST(FisherLog, OneGivesPositiveZero) {
  // A zero coefficient, and a subnormal one, make the argument exactly 1.
  for (float u : {0.0f, -0.0f, 0x1p-149f, -0x1p-149f}) {
    ASSERT_EQ(ArgumentOf(u), 1.0);
    const double y = FisherLog(ArgumentOf(u));
    uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    EXPECT_EQ(bits, 0u) << "u = " << u;
  }
}

TEST(FisherLog, SampledDomainsAreFaithful) {
  // One coefficient in 8191 of each sign, as the sweep takes them all...
  std::vector<double> xs;
  for (uint32_t pattern = 0; pattern <= 0x3f800000u; pattern += 8191)
    for (uint32_t sign : {0u, 0x80000000u}) {
      const uint32_t bits = pattern | sign;
      float u;
      std::memcpy(&u, &bits, sizeof u);
      xs.push_back(ArgumentOf(u));
    }
  // ...a little beyond the domain, and positive normal doubles of every
  // exponent.
  std::mt19937_64 rng(14);
  std::uniform_real_distribution<double> near(-6.0, 6.0);
  std::uniform_int_distribution<int> exponent(-1022, 1023);
  std::uniform_real_distribution<double> significand(1.0, 2.0);
  for (int i = 0; i < 50000; ++i) {
    xs.push_back(std::exp2(near(rng)));
    xs.push_back(std::ldexp(significand(rng), exponent(rng)));
  }
  ExpectFaithfulOnEveryPath(xs);
}

float FloatOfBits(uint32_t bits) {
  float u;
  std::memcpy(&u, &bits, sizeof u);
  return u;
}

// The coefficients whose exact z lies within `margin` units in the last place
// of a point halfway between two singles: the quick form cannot decide them
// and must hand them to the exact one.
std::vector<float> NearHalfwayCoefficients(uint32_t margin) {
  std::vector<float> us;
  for (uint32_t pattern = 0x3a000000u; pattern <= 0x3f800000u; pattern += 97) {
    const float u = FloatOfBits(pattern);
    const double z = FisherZ(u);
    uint64_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    const uint64_t low = bits & ((uint64_t{1} << 29) - 1);
    const uint64_t distance = low > (1u << 28) ? low - (1u << 28) : (1u << 28) - low;
    if (distance <= margin) {
      us.push_back(u);
      us.push_back(-u);
    }
  }
  return us;
}

TEST(FisherTerms, HardCoefficientsGiveTheExactBits) {
  // Both ends, zeros and subnormals, the smallest coefficients the quick
  // form trusts and their neighbours, the reduction's switches between
  // exponents, and coefficients next to halfway points: exactly on them,
  // just inside the margin and just outside it.
  std::vector<float> us = {1.0f, -1.0f, 0.0f, -0.0f, 0x1p-149f, -0x1p-149f, 0x1p-126f,
                           0x1p-60f, 0x1p-24f};
  for (float centre : {0x1.2p-13f, 0x1p-13f, 0x1p-12f, 0x1.2p-12f})
    for (float u = std::nextafter(centre, 0.0f), i = 0; i < 3;
         ++i, u = std::nextafter(u, 1.0f)) {
      us.push_back(u);
      us.push_back(-u);
    }
  // Coefficients of every binade below the ones trusted, whose exact z the
  // rounding of q dominates.
  for (int e = -149; e <= -12; ++e)
    for (float significand : {1.0f, 1.37f, 1.9999f}) {
      us.push_back(std::ldexp(significand, e));
      us.push_back(-std::ldexp(significand, e));
    }
  for (int k = -4; k <= 4; ++k) {
    // u with q = (1 + v) / (1 - v) at sqrt(2) 2^k, where k changes.
    const double v = std::tanh(0.5 * (k + 0.5) * std::log(2.0));
    const float u = static_cast<float>(v * ScaledCorrelogram::FisherScale);
    if (std::fabs(u) <= 1.0f)
      for (float w = std::nextafter(u, -1.0f), i = 0; i < 3; ++i, w = std::nextafter(w, 1.0f))
        us.push_back(w);
  }
  const std::vector<float> near = NearHalfwayCoefficients(1u << 18);
  ASSERT_GT(near.size(), 100u) << "too few hard cases found";
  us.insert(us.end(), near.begin(), near.end());

  std::vector<float> zs(us.size());
  for (const FisherBatchForm& form : FisherBatchForms) {
    if (!SimdPathSupported(form.path)) continue;
    form.terms(us.data(), zs.data(), static_cast<int64_t>(us.size()),
               ScaledCorrelogram::FisherScale);
    for (size_t i = 0; i < us.size(); ++i) {
      const float expected = static_cast<float>(FisherZ(us[i]));
      ASSERT_EQ(std::memcmp(&zs[i], &expected, sizeof expected), 0)
          << SimdPathName(form.path) << " at u = " << Hex(us[i]) << ": " << Hex(zs[i])
          << ", exact " << Hex(expected);
    }
  }
}

}  // namespace

// The double-precision z transform and its inverse (FisherDouble.h) against
// the C library's atanh, tanh and expm1, within a few units in the last place
// over sweeps of their whole domains, the steps of the argument reduction
// and the special values included. The vectorized forms are checked for the
// same bits in ScaledDoubleFastPathTest.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engines/scaled/FisherDouble.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"

namespace {

// Distance in units in the last place between two doubles of one sign.
double UlpDistance(double x, double y) {
  if (x == y) return 0.0;  // +0 and -0 too
  if (!(std::isfinite(x) && std::isfinite(y)) || std::signbit(x) != std::signbit(y))
    return std::numeric_limits<double>::infinity();
  int64_t bx, by;
  std::memcpy(&bx, &x, sizeof bx);
  std::memcpy(&by, &y, sizeof by);
  return static_cast<double>(bx > by ? bx - by : by - bx);
}

// Arguments spread over [lo, hi] (uniformly, and dense around `marks`),
// with their negatives when `symmetric`.
std::vector<double> Sweep(double lo, double hi, const std::vector<double>& marks,
                          bool symmetric) {
  std::vector<double> xs;
  const int count = 400000;
  for (int i = 0; i <= count; ++i) xs.push_back(lo + (hi - lo) * i / count);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> unit(lo, hi);
  for (int i = 0; i < count; ++i) xs.push_back(unit(rng));
  for (double m : marks) {
    double below = m, above = m;
    for (int i = 0; i < 2000; ++i) {
      below = std::nextafter(below, -INFINITY);
      above = std::nextafter(above, INFINITY);
      xs.push_back(below);
      xs.push_back(above);
    }
    xs.push_back(m);
  }
  if (symmetric) {
    const size_t n = xs.size();
    for (size_t i = 0; i < n; ++i) xs.push_back(-xs[i]);
  }
  return xs;
}

struct Agreement {
  const char* name;
  std::function<double(double)> ours, library;
  std::vector<double> arguments;
  double ulps;  // the bound
};

TEST(FisherDouble, AgreesWithTheLibraryWithinAFewUlps) {
  const double scale = ScaledCorrelogramDouble::FisherScale;
  const double top = 1.0 / scale;  // the largest |v| a clipped coefficient gives
  const std::vector<double> steps = {FisherDoubleStep1, FisherDoubleStep2, FisherDoubleStep3,
                                     FisherDoubleStep4, top};
  std::vector<double> small = {5e-324, 1e-310, 2.2250738585072014e-308, 1e-200, 1e-20,
                               1e-9, 3e-5};
  const Agreement cases[] = {
      {"atanh", [](double v) { return AtanhDouble(v); }, [](double v) { return std::atanh(v); },
       Sweep(0.0, top, steps, true), 3.0},
      {"z of a coefficient", [&](double r) { return FisherZDouble(r, scale); },
       [&](double r) { return std::atanh(r / scale); },
       Sweep(0.0, 1.0, {1.0, 0.5, 0.25}, true), 3.0},
      {"tanh", [](double x) { return TanhDouble(x); }, [](double x) { return std::tanh(x); },
       Sweep(0.0, 25.0, {1.0, 0.5, 22.0, 1.4369}, true), 3.0},
      {"tanh of large sums", [](double x) { return TanhDouble(x); },
       [](double x) { return std::tanh(x); }, Sweep(20.0, 1e12, {}, true), 0.0},
      {"expm1", [](double x) { return Expm1Double(x); }, [](double x) { return std::expm1(x); },
       Sweep(-2.0, 45.0, {0.0, 0.34657359027997264, -0.34657359027997264, 1.0, -1.0}, false),
       3.0},
  };
  for (const Agreement& c : cases) {
    std::vector<double> xs = c.arguments;
    if (c.ulps > 0.0 && std::string(c.name) != "expm1")
      for (double s : small) {
        xs.push_back(s);
        xs.push_back(-s);
      }
    double worst = 0.0, worstAt = 0.0;
    for (double x : xs) {
      const double error = UlpDistance(c.ours(x), c.library(x));
      if (error > worst) {
        worst = error;
        worstAt = x;
      }
    }
    EXPECT_LE(worst, c.ulps) << c.name << ": " << worst << " ulps at " << std::hexfloat
                             << worstAt;
    std::printf("%-20s largest distance from the C library: %.0f ulps over %zu arguments\n",
                c.name, worst, xs.size());
  }
}

TEST(FisherDouble, SpecialValues) {
  EXPECT_EQ(AtanhDouble(0.0), 0.0);
  EXPECT_TRUE(std::signbit(AtanhDouble(-0.0)));
  EXPECT_EQ(TanhDouble(0.0), 0.0);
  EXPECT_TRUE(std::signbit(TanhDouble(-0.0)));
  EXPECT_TRUE(std::isnan(TanhDouble(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(TanhDouble(INFINITY), 1.0);
  EXPECT_EQ(TanhDouble(-INFINITY), -1.0);
  EXPECT_EQ(Expm1Double(0.0), 0.0);
  // Odd functions, to the bit.
  for (double x : {0.1, 0.3, 0.7, 0.85})
    EXPECT_EQ(AtanhDouble(-x), -AtanhDouble(x)) << x;
  for (double x : {0.1, 0.9, 3.0, 30.0}) EXPECT_EQ(TanhDouble(-x), -TanhDouble(x)) << x;
}

}  // namespace

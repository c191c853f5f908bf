// The double-precision scaled correlogram against its definition: averages
// within 1e-9 of those of exactly computed coefficients (long double, two
// passes), exact coefficients of 1 for a segment paired with itself,
// no coefficients for a constant signal, coefficients past +-1 counted,
// the refusal rules of the single-precision engine, and memory: what
// BytesFor announces is what the constructor allocates, and Compute
// allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"

// Every allocation of this test program passes here; while `counting` is
// set, their bytes are added up. The replaced operators pair malloc with
// free, which GCC cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
thread_local bool counting = false;
thread_local uint64_t countedBytes = 0;
thread_local uint64_t countedAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) {
    countedBytes += size;
    ++countedAllocations;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

static_assert(LDBL_MANT_DIG >= 64, "the reference needs a wider significand than double");

using Signal = std::vector<double>;

// Field-potential-like channels: an offset that makes the one-pass spreads
// cancel digits, a shared oscillation with B lagging A, and noise.
void Channels(int64_t NA, int64_t NB, uint32_t seed, Signal& a, Signal& b) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  a.resize(NA);
  b.resize(NB);
  for (int64_t t = 0; t < std::max(NA, NB); ++t) {
    const double wave = std::sin(0.21 * static_cast<double>(t));
    const double x = 120.0 + 60.0 * wave + 15.0 * noise(rng);
    const double y = -80.0 + 45.0 * std::sin(0.21 * static_cast<double>(t - 4)) + 15.0 * noise(rng);
    if (t < NA) a[t] = x;
    if (t < NB) b[t] = y;
  }
}

struct Rows {
  std::vector<double> average, sums;
  std::vector<int64_t> counts;
};

Rows RunEngine(int32_t S, int32_t W, int32_t T, const Signal& a, const Signal& b, int32_t fisher,
         SimdPath path = SelectedSimdPath()) {
  int32_t refused = -1;
  ScaledCorrelogramDouble engine(S, W, T, refused, path);
  EXPECT_EQ(refused, 0);
  engine.Compute(a.data(), static_cast<int64_t>(a.size()), b.data(),
                 static_cast<int64_t>(b.size()), fisher);
  const int32_t bins = engine.BinCount();
  return {{engine.GetCorrelogram(), engine.GetCorrelogram() + bins},
          {engine.GetCoefficientSums(), engine.GetCoefficientSums() + bins},
          {engine.GetCoefficientCounts(), engine.GetCoefficientCounts() + bins}};
}

// The definition, computed as exactly as long double allows: the trials and
// ranges of each bin, each segment's coefficient from its mean-removed sums
// (two passes), clipped, averaged plainly or through the z transform.
Rows Reference(int32_t S, int32_t W, int32_t T, const Signal& A, const Signal& B,
               int32_t fisher) {
  const int64_t NA = static_cast<int64_t>(A.size()), NB = static_cast<int64_t>(B.size());
  const int64_t trials = std::min((NA + T - 1) / T, (NB + T - 1) / T);
  const long double scale = ScaledCorrelogramDouble::FisherScale;
  Rows rows{std::vector<double>(2 * W + 1), std::vector<double>(2 * W + 1),
            std::vector<int64_t>(2 * W + 1)};
  for (int32_t bin = 0; bin <= 2 * W; ++bin) {
    const int64_t e = W - bin;
    long double total = 0.0L;
    int64_t n = 0;
    for (int64_t i = 0; i < trials; ++i) {
      const int64_t startA = i * T, endA = std::min(NA, (i + 1) * T) - 1;
      const int64_t startB = i * T, endB = std::min(NB, (i + 1) * T) - 1;
      const int64_t firstA = std::min(std::max(startA, startB + e), endA);
      const int64_t lastA = std::max(std::min(endB + e, endA), startA);
      const int64_t firstB = std::min(std::max(startB, startB - e), endB);
      const int64_t lastB = std::max(std::min(endB - e, endB), startB);
      const int64_t segments = std::min((lastA - firstA + 1) / S, (lastB - firstB + 1) / S);
      for (int64_t k = 0; k < segments; ++k) {
        const double* x = A.data() + firstA + k * S;
        const double* y = B.data() + firstB + k * S;
        long double mx = 0.0L, my = 0.0L;
        for (int32_t j = 0; j < S; ++j) {
          mx += x[j];
          my += y[j];
        }
        mx /= S;
        my /= S;
        long double sxx = 0.0L, syy = 0.0L, sxy = 0.0L;
        for (int32_t j = 0; j < S; ++j) {
          sxx += (x[j] - mx) * (x[j] - mx);
          syy += (y[j] - my) * (y[j] - my);
          sxy += (x[j] - mx) * (y[j] - my);
        }
        if (!(sxx > 0.0L && syy > 0.0L)) continue;
        const long double r = std::clamp(sxy / sqrtl(sxx * syy), -1.0L, 1.0L);
        total += fisher == 1 ? atanhl(r / scale) : r;
        ++n;
      }
    }
    rows.counts[bin] = n;
    if (fisher == 1) {
      rows.average[bin] = static_cast<double>(tanhl(total / n) * scale);
      rows.sums[bin] = static_cast<double>(tanhl(total) * scale);
    } else {
      rows.average[bin] = static_cast<double>(total / n);
      rows.sums[bin] = static_cast<double>(total);
    }
  }
  return rows;
}

void ExpectNearTheDefinition(int32_t S, int32_t W, int32_t T, int64_t NA, int64_t NB,
                             uint32_t seed) {
  Signal a, b;
  Channels(NA, NB, seed, a, b);
  for (int32_t fisher : {0, 1}) {
    const Rows exact = Reference(S, W, T, a, b, fisher);
    const Rows got = RunEngine(S, W, T, a, b, fisher);
    double worst = 0.0;
    for (int32_t bin = 0; bin <= 2 * W; ++bin) {
      ASSERT_EQ(got.counts[bin], exact.counts[bin]) << "bin " << bin;
      ASSERT_GT(got.counts[bin], 0) << "bin " << bin;
      const double error = std::fabs(got.average[bin] - exact.average[bin]);
      worst = std::max(worst, error);
      EXPECT_LE(error, 1e-9) << "bin " << bin << " fisher " << fisher;
      // Sums of many terms: the same bound relative to the number of terms
      // (Fisher mode's sum row is the back-transformed z sum, within 1.12).
      EXPECT_LE(std::fabs(got.sums[bin] - exact.sums[bin]),
                1e-9 * (fisher == 1 ? 1.0 : static_cast<double>(exact.counts[bin])))
          << "bin " << bin << " fisher " << fisher;
    }
    std::printf("S=%d W=%d T=%d NA=%lld %s mode: largest distance of an average from the "
                "definition %.3g\n",
                S, W, T, static_cast<long long>(NA), fisher == 1 ? "Fisher" : "plain", worst);
  }
}

TEST(ScaledCorrelogramDouble, AveragesMatchTheDefinitionOnOneTrial) {
  ExpectNearTheDefinition(25, 40, 20000, 20000, 20000, 1);
}

TEST(ScaledCorrelogramDouble, AveragesMatchTheDefinitionOnManyTrials) {
  // 1100 trials, past one block of BlockedSums, and a short last trial.
  ExpectNearTheDefinition(12, 20, 60, 66010, 66030, 2);
}

TEST(ScaledCorrelogramDouble, AveragesMatchTheDefinitionOnChunkedSegments) {
  ExpectNearTheDefinition(2500, 30, 30000, 60000, 59000, 3);
}

// Labelled long in ctest: 4e7 samples in 40 trials of 10^6, each worked
// through in pieces.
TEST(ScaledCorrelogramDouble, DISABLED_AveragesMatchTheDefinitionOnALongRecording) {
  ExpectNearTheDefinition(50, 6, 1000000, 40000000, 40000000, 4);
}

// Paths to run the exactness cases on: the plain loop and the default.
std::vector<SimdPath> TwoPaths() { return {SimdPath::Plain, SelectedSimdPath()}; }

TEST(ScaledCorrelogramDouble, SegmentsPairedWithThemselvesGiveExactlyOne) {
  for (int32_t S : {2, 25})
    for (SimdPath path : TwoPaths()) {
      Signal a;
      Signal unused;
      const int64_t N = 40 * S + 7;
      Channels(N, 1, 5, a, unused);
      const int32_t W = 3, T = 10 * S;
      const Rows rows = RunEngine(S, W, T, a, a, 0, path);
      const int64_t segments = N / T * (T / S) + N % T / S;  // the last trial's too
      EXPECT_EQ(rows.counts[W], segments) << "S=" << S << " " << SimdPathName(path);
      EXPECT_EQ(rows.average[W], 1.0) << "S=" << S << " " << SimdPathName(path);
      EXPECT_EQ(rows.sums[W], static_cast<double>(segments)) << "S=" << S;
    }
}

// A flat segment has no spread, but its one-pass spread rounds to a few
// units of the last place, of either sign for values such as 0.7 or 0.1. Two
// spreads below zero make a positive product: such a segment paired with
// itself must still not give -1.
TEST(ScaledCorrelogramDouble, FlatSegmentsPairedWithThemselvesNeverGiveMinusOne) {
  const int32_t S = 5, W = 3, T = 10 * S;
  Signal a, unused;
  Channels(40 * T, 1, 8, a, unused);
  const double flat[] = {0.7, 0.1, 0.3, 4.0};
  int64_t below = 0;
  for (size_t k = 0; (k + 1) * S <= a.size(); k += 3) {
    std::fill_n(a.begin() + k * S, S, flat[k / 3 % 4]);
    double sum = 0.0, squares = 0.0;
    for (int32_t i = 0; i < S; ++i) {
      sum += a[k * S + i];
      squares += a[k * S + i] * a[k * S + i];
    }
    below += S * squares - sum * sum < 0.0;
  }
  ASSERT_GT(below, 0) << "no spread below zero: the case tests nothing";
  for (SimdPath path : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    if (!SimdPathSupported(path)) continue;
    const Rows rows = RunEngine(S, W, T, a, a, 0, path);
    EXPECT_EQ(rows.average[W], 1.0) << SimdPathName(path);
  }
}

TEST(ScaledCorrelogramDouble, ConstantSignalHasNoCoefficients) {
  Signal a(900, 3.25), b, unused;
  Channels(900, 1, 6, b, unused);
  for (int32_t fisher : {0, 1})
    for (SimdPath path : TwoPaths()) {
      const Rows rows = RunEngine(10, 20, 300, a, b, fisher, path);
      for (size_t bin = 0; bin < rows.counts.size(); ++bin) {
        EXPECT_EQ(rows.counts[bin], 0) << bin;
        EXPECT_TRUE(std::isnan(rows.average[bin])) << bin;
        EXPECT_TRUE(std::isnan(rows.sums[bin])) << bin;
      }
    }
}

// The coefficient of two segments by the engine's own arithmetic for S up
// to 1024, to find those that rounding carries past +-1.
double OnePassCoefficient(const double* x, const double* y, int32_t S) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (int32_t i = 0; i < S; ++i) {
    sa += x[i];
    sb += y[i];
    saa += x[i] * x[i];
    sbb += y[i] * y[i];
    sab += x[i] * y[i];
  }
  const double n = S;
  return (n * sab - sa * sb) / std::sqrt((n * sbb - sb * sb) * (n * saa - sa * sa));
}

TEST(ScaledCorrelogramDouble, CoefficientsPastOneAreClippedAndCounted) {
  const int32_t S = 16, W = 2, T = 4000;
  Signal a, unused;
  Channels(T, 1, 7, a, unused);
  for (double factor : {0.1, -3.7}) {
    Signal b(a.size());
    for (size_t t = 0; t < a.size(); ++t) b[t] = factor * a[t];
    int64_t past = 0;
    for (int32_t k = 0; k < T / S; ++k)
      past += std::fabs(OnePassCoefficient(&a[k * S], &b[k * S], S)) > 1.0;
    ASSERT_GT(past, 0) << "no coefficient past 1: the case tests nothing";
    for (int32_t fisher : {0, 1})
      for (SimdPath path : TwoPaths()) {
        const Rows rows = RunEngine(S, W, T, a, b, fisher, path);
        EXPECT_EQ(rows.counts[W], T / S) << factor << " " << SimdPathName(path);
        EXPECT_LE(std::fabs(rows.average[W]), fisher == 1 ? 1.0 + 1e-15 : 1.0);
        EXPECT_NEAR(std::fabs(rows.average[W]), 1.0, 1e-12);
      }
  }
}

TEST(ScaledCorrelogramDouble, RefusesWhatTheSinglePrecisionEngineRefuses) {
  const int32_t sizes[][3] = {{1, 1, 1},        {10, 20, 200},   {200, 20, 100},
                              {10, 300, 200},   {0, 5, 10},      {5, 0, 10},
                              {5, 5, 0},        {-2, -3, 10},    {-2, 3, -10},
                              {3, 1073741824, 2147483647},       {3, 1073741823, 1073741823},
                              {2147483647, 1, 2147483647}};
  for (const auto& s : sizes) {
    int32_t single = -1, dual = -1;
    const uint64_t bytes = ScaledCorrelogramDouble::BytesFor(s[0], s[1], s[2]);
    // Only the verdict is wanted; the accepted large windows are not built.
    if (bytes > (uint64_t{1} << 32)) {
      EXPECT_NE(bytes, 0u);
      continue;
    }
    ScaledCorrelogram reference(s[0], s[1], s[2], single);
    ScaledCorrelogramDouble engine(s[0], s[1], s[2], dual);
    EXPECT_EQ(dual, single) << s[0] << " " << s[1] << " " << s[2];
    EXPECT_EQ(engine.GetCorrelogram() == nullptr, dual == 1);
    EXPECT_EQ(bytes == 0, dual == 1);
  }
}

TEST(ScaledCorrelogramDouble, AllocatesWhatItAnnouncesAndNothingWhileComputing) {
  const int32_t sizes[][3] = {{25, 80, 1000}, {1, 90, 90}, {70, 6, 77000}, {3000, 10, 4000000}};
  for (const auto& s : sizes)
    for (SimdPath path : {SelectedSimdPath(), SimdPath::Plain}) {
      countedBytes = 0;
      countedAllocations = 0;
      counting = true;
      int32_t refused = -1;
      ScaledCorrelogramDouble engine(s[0], s[1], s[2], refused, path);
      counting = false;
      ASSERT_EQ(refused, 0);
      const uint64_t announced = ScaledCorrelogramDouble::BytesFor(s[0], s[1], s[2]);
      if (engine.ActivePath() == SimdPath::Plain)
        EXPECT_LE(countedBytes, announced) << s[0] << " " << s[1] << " " << s[2];
      else
        EXPECT_EQ(countedBytes, announced) << s[0] << " " << s[1] << " " << s[2];

      Signal a, b;
      Channels(std::min<int64_t>(3 * int64_t{s[2]} + 11, 200000), 2 * int64_t{s[2]} + 5, 8, a, b);
      countedAllocations = 0;
      counting = true;
      engine.Compute(a.data(), static_cast<int64_t>(a.size()), b.data(),
                     static_cast<int64_t>(b.size()), 1, BinRange{1, 2 * s[1]});
      counting = false;
      EXPECT_EQ(countedAllocations, 0u);
    }
}

}  // namespace

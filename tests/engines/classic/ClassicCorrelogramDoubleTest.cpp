/*
 * Checks ClassicCorrelogramDouble through its public calls: hand-worked sums, refusals, unusable
 * input, accuracy, agreement between SIMD paths and allocation. Most tests build sample vectors,
 * run Compute on an engine and read back its sums and pair counts, often as an Outcome copied out
 * by Results. Three kinds of reference judge them: values worked by hand, the 128-bit sums of
 * ClassicDoubleExact.h, and the engine's own Plain path. The replaced allocation operators share
 * thread-local counters, which move only while a test has set watching.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include "engines/base/SimdPath.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "tests/engines/classic/ClassicDoubleExact.h"

// Every allocation of this test program passes through here, so that a test
// can count what the engine allocates while it watches.
namespace {
// The flag and counters are per thread, so allocations on another thread do not disturb a count. A
// test resets the counter it reads, sets watching, runs the engine and clears watching before any
// assertion, since assertions may allocate too.
thread_local bool watching = false;
thread_local uint64_t watchedBytes = 0;
thread_local int64_t watchedAllocations = 0;

void* Allocate(std::size_t bytes) {
  if (watching) {
    watchedBytes += bytes;
    ++watchedAllocations;
  }
  // malloc(0) may return null, which operator new must not do, so an empty request takes one byte.
  // It still counts as zero bytes and one allocation.
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}
}  // namespace

// These forms have to be replaced together: memory from Allocate comes from malloc, so each delete
// must hand it to free.
void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The tests loop over this list, so a machine without some instruction set runs fewer cases
// instead of failing. Plain comes first when supported.
std::vector<SimdPath> SupportedPaths() {
  std::vector<SimdPath> paths;
  for (SimdPath p : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512})
    if (SimdPathSupported(p)) paths.push_back(p);
  return paths;
}

struct Outcome {
  std::vector<double> sums;
  std::vector<int64_t> counts;
};

// Copies the results out, so an Outcome outlives the engine and its next Compute. The engine must
// have been accepted: a refused one returns null pointers, which cannot be offset by the bin
// count.
Outcome Results(const ClassicCorrelogramDouble& engine) {
  const int32_t bins = engine.BinCount();
  return {{engine.GetCorrelogram(), engine.GetCorrelogram() + bins},
          {engine.GetPairCounts(), engine.GetPairCounts() + bins}};
}

Outcome Correlate(int32_t W, int32_t T, const std::vector<double>& a,
                  const std::vector<double>& b, int32_t mode, SimdPath path) {
  // Starts at a value that is neither accepted (0) nor refused (1), so the check below also proves
  // that the constructor wrote it.
  int32_t refused = -1;
  ClassicCorrelogramDouble engine(W, T, refused, path);
  EXPECT_EQ(refused, 0);
  // If the engine fell back to another path unnoticed, the tests would pass without running the
  // path they name.
  EXPECT_EQ(engine.ActivePath(), path);
  engine.Compute(a.data(), static_cast<int64_t>(a.size()), b.data(),
                 static_cast<int64_t>(b.size()), mode);
  return Results(engine);
}

// Comparing bits tells 0.0 from -0.0, which == calls equal. memcpy reads them without breaking the
// aliasing rules.
uint64_t Bits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Same bits, signed zeros included, in the bins [first, end). The one freedom
// is which NaN comes out when both operands of an addition are NaN: the
// compiler may swap the operands of a commutative operation, and x86 returns
// the first. There both sides must be NaN.
testing::AssertionResult SameBits(const Outcome& x, const Outcome& y, BinRange bins) {
  // Counts are compared in full even when bins is only a part, so a Compute on a bin range must
  // still leave the pair counts of the whole correlogram. An empty range checks the counts alone.
  if (x.counts != y.counts) return testing::AssertionFailure() << "pair counts differ";
  for (int32_t k = bins.first; k < bins.end; ++k) {
    if (Bits(x.sums[k]) == Bits(y.sums[k])) continue;
    if (std::isnan(x.sums[k]) && std::isnan(y.sums[k])) continue;
    return testing::AssertionFailure() << "bin " << k << ": " << x.sums[k] << " vs "
                                       << y.sums[k];
  }
  return testing::AssertionSuccess();
}

std::vector<double> Ramp(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = i + 1;
  return v;
}

// W = 2, T = 5, A = B = 1 ... 5 by hand. Lag -2 pairs A3 B1, A4 B2, A5 B3:
// 3 + 8 + 15 = 26; lag -1: 2 + 6 + 12 + 20 = 40; lag 0: 1 + 4 + 9 + 16 + 25
// = 55; the positive lags mirror them.
TEST(ClassicDouble, HandCaseInEveryMode) {
  const double raw[] = {26, 40, 55, 40, 26};
  const int64_t counts[] = {3, 4, 5, 4, 3};
  // The divisor of mode 1 and the multiplier of mode 2 is the trial length, here also the pair
  // count of lag 0.
  const double n0 = 5;
  for (SimdPath path : SupportedPaths()) {
    for (int32_t mode : {0, 1, 2, 3, 7}) {
      SCOPED_TRACE(testing::Message() << SimdPathName(path) << ", mode " << mode);
      const Outcome out = Correlate(2, 5, Ramp(5), Ramp(5), mode, path);
      ASSERT_EQ(out.sums.size(), 5u);
      for (int k = 0; k < 5; ++k) {
        const double n = static_cast<double>(counts[k]);
        // Bin 0 has 26 over 3 pairs: mode 1 gives 26 / 5 = 5.2, mode 3 gives 26 / 3, about 8.67,
        // and mode 2 multiplies that by 5, about 43.3. Mode 7 is no known mode and leaves the raw
        // 26. The comparison is exact, so mode 2 must divide before it multiplies, as the engine's
        // rounding does.
        const double expected = mode == 1   ? raw[k] / n0
                                : mode == 2 ? (raw[k] / n) * n0
                                : mode == 3 ? raw[k] / n
                                            : raw[k];
        EXPECT_EQ(out.sums[k], expected) << "bin " << k;
        EXPECT_EQ(out.counts[k], counts[k]) << "bin " << k;
      }
    }
  }
}

TEST(ClassicDouble, RefusesWhatTheSinglePrecisionEngineRefuses) {
  struct Params { int32_t window, trialLength, refused; };
  // W may equal T but not exceed it. The pair -5, -3 has a positive product and W below T, so only
  // a test of the signs refuses it. With W = 1073741824, W is below T but 2W + 1 = 2147483649 does
  // not fit in 32 bits.
  const Params cases[] = {
      {5, 3, 1}, {0, 10, 1}, {3, 0, 1}, {0, 0, 1}, {-1, 10, 1}, {2, -4, 1},
      {-5, -3, 1}, {1073741824, 2147483647, 1}, {1, 1, 0}, {3, 3, 0}, {4, 1000, 0},
  };
  for (const Params& p : cases) {
    SCOPED_TRACE(testing::Message() << "W=" << p.window << " T=" << p.trialLength);
    int32_t refused = -1, refusedSingle = -1;
    ClassicCorrelogramDouble engine(p.window, p.trialLength, refused);
    ClassicCorrelogram single(p.window, p.trialLength, refusedSingle);
    EXPECT_EQ(refused, p.refused);
    EXPECT_EQ(refused, refusedSingle);
    if (p.refused != 0) {
      EXPECT_EQ(engine.GetCorrelogram(), nullptr);
      EXPECT_EQ(engine.GetPairCounts(), nullptr);
      EXPECT_EQ(ClassicCorrelogramDouble::BytesFor(p.window, p.trialLength), 0u);
      const double x = 1.0;
      engine.Compute(&x, 1, &x, 1, 0);  // a refused engine ignores work
    } else {
      EXPECT_EQ(engine.BinCount(), 2 * p.window + 1);
    }
  }
}

TEST(ClassicDouble, UnusableInputGivesNaNWithoutPairs) {
  const std::vector<double> x = Ramp(20);
  struct Input { const double* a; int64_t countA; const double* b; int64_t countB; };
  // Each signal in turn is null, empty or of negative length while the other stays usable, so a
  // check made on one side only would show.
  const Input inputs[] = {{nullptr, 20, x.data(), 20}, {x.data(), 20, nullptr, 20},
                          {x.data(), 0, x.data(), 20}, {x.data(), 20, x.data(), 0},
                          {x.data(), -5, x.data(), 20}, {x.data(), 20, x.data(), -1}};
  for (SimdPath path : SupportedPaths()) {
    int32_t refused = 0;
    ClassicCorrelogramDouble engine(3, 10, refused, path);
    for (const Input& in : inputs) {
      engine.Compute(x.data(), 20, x.data(), 20, 3);  // something to overwrite
      engine.Compute(in.a, in.countA, in.b, in.countB, 3);
      for (int32_t k = 0; k < engine.BinCount(); ++k) {
        // NaN compares unequal even to itself, so isnan is needed here rather than EXPECT_EQ.
        EXPECT_TRUE(std::isnan(engine.GetCorrelogram()[k])) << SimdPathName(path) << " bin " << k;
        EXPECT_EQ(engine.GetPairCounts()[k], 0);
      }
    }
  }
}

// Fixed-point signals with mixed signs and a wide spread of magnitudes, or
// positive and nearly constant, where a plain running sum loses the same low
// bits at every addition.
FixedPointSignals FixedPoint(int64_t countA, int64_t countB, bool positive, uint32_t seed) {
  std::mt19937_64 gen(seed);
  // Numerators reach 2^26 in magnitude, so a product reaches at most 2^52 and is exact in a
  // double, as the reference sums require. The positive signals stay below 2^31 and 2^21, with
  // products below 2^52.
  std::uniform_int_distribution<int64_t> wide(-(int64_t{1} << 26), int64_t{1} << 26);
  std::uniform_int_distribution<int64_t> small(0, 255);
  FixedPointSignals x;
  x.scaleA = positive ? 30 : 12;
  x.scaleB = positive ? 20 : 16;
  auto fill = [&](std::vector<double>& v, int64_t n, int scale) {
    v.resize(n);
    for (double& y : v) {
      // A positive sample of A is (2^30 + r) / 2^30 with r from 0 to 255: just above 1, with its
      // varying bits far below the leading one.
      const int64_t numerator = positive ? (int64_t{1} << scale) + small(gen) : wide(gen);
      y = std::ldexp(static_cast<double>(numerator), -scale);
    }
  };
  fill(x.a, countA, x.scaleA);
  fill(x.b, countB, x.scaleB);
  return x;
}

TEST(ClassicDouble, RawSumsStayWithinTheBoundOfTheExactSums) {
  struct Case { const char* name; int32_t window, trialLength; int64_t countA, countB; bool positive; };
  // The first two cases are a single trial, as T equals the sample count. In the third, A has
  // 42858 trials of 7 and B has 42857, so A's last one goes unpaired. In the fourth both have 67
  // trials, the last with 2000 samples in A and 500 in B.
  const Case cases[] = {
      {"one trial, mixed signs", 3, 1 << 20, 1 << 20, 1 << 20, false},
      {"one trial, positive", 2, 1 << 20, 1 << 20, 1 << 20, true},
      {"many short trials, signals of different lengths", 5, 7, 300000, 299993, false},
      {"trials of several runs", 40, 3000, 200000, 198500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FixedPointSignals x = FixedPoint(c.countA, c.countB, c.positive, 7);
    int32_t refused = 0;
    ClassicCorrelogramDouble engine(c.window, c.trialLength, refused);
    engine.Compute(x.a.data(), c.countA, x.b.data(), c.countB, 0);
    const double worst =
        WorstRelativeError(engine, ExactClassicSums(x, c.window, c.trialLength),
                           x.scaleA + x.scaleB);
    // The error is relative to the sum of the terms' magnitudes, not to the sum itself, which
    // mixed signs can bring close to zero.
    EXPECT_LE(worst, 1e-12);
    RecordProperty(c.name, testing::PrintToString(worst));
  }
}

// Shapes of every edge kind: short last trials, signals of different lengths,
// one sample, W equal or close to T, trials of several runs with a short last
// run, and bins enough for several blocks of the widest kernel.
struct Shape { int32_t window, trialLength; int64_t countA, countB; };
// With W = 64, T = 200 and one sample in A, that sample meets only B's samples 0 to 64: bins 64 to
// 128 get one pair each and bins 0 to 63 none. The shape 3, 10, 95, 100 ends in a trial of 5
// samples in A against 10 in B.
const Shape Shapes[] = {
    {3, 10, 95, 100},     {10, 10, 100, 87},    {9, 10, 64, 70},       {1, 1, 50, 60},
    {3, 3, 7, 7},         {64, 200, 1, 500},    {5, 3000, 2999, 3000}, {40, 2500, 7000, 6600},
    {130, 2048, 4096, 4096}, {1023, 1030, 2100, 2500}, {300, 3000, 9100, 9000},
};

TEST(ClassicDouble, AllOnesGiveExactlyOneInMode3) {
  for (const Shape& s : Shapes) {
    SCOPED_TRACE(testing::Message() << "W=" << s.window << " T=" << s.trialLength);
    const std::vector<double> a(s.countA, 1.0), b(s.countB, 1.0);
    for (SimdPath path : SupportedPaths()) {
      const Outcome out = Correlate(s.window, s.trialLength, a, b, 3, path);
      // Each product is 1, so a bin's sum is its pair count, a small integer that a double holds
      // exactly, and the quotient is exactly 1. A pair dropped or added twice in the sum but not
      // in the count would show. Bins without pairs must hold 0, not the NaN of 0 / 0.
      for (size_t k = 0; k < out.sums.size(); ++k)
        ASSERT_EQ(out.sums[k], out.counts[k] != 0 ? 1.0 : 0.0)
            << SimdPathName(path) << " bin " << k << " of " << out.counts[k] << " pairs";
    }
  }
}

// Seeded samples: noise over forty binary orders of magnitude, so that sums
// round; or the same with infinities and NaNs of both signs among them.
std::vector<double> Noise(int64_t n, bool specials, std::mt19937_64& gen) {
  std::normal_distribution<double> normal(0.0, 1.0);
  // Four of the 61 values of pick replace the sample, about one in fifteen, so shapes with few
  // pairs per bin can keep finite bins beside NaN and infinite ones.
  std::uniform_int_distribution<int> exponent(-20, 20), pick(0, 60);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v(n);
  for (double& x : v) {
    x = std::ldexp(normal(gen), exponent(gen));
    if (!specials) continue;
    switch (pick(gen)) {
      case 0: x = inf; break;
      case 1: x = -inf; break;
      case 2: x = nan; break;
      case 3: x = -nan; break;
      default: break;
    }
  }
  return v;
}

// Every path against Plain, each on a whole Compute and on bin ranges, the
// ranges against the whole; one engine per path is reused throughout, so any
// state a Compute leaves behind would show.
TEST(ClassicDouble, EveryPathMatchesPlainBitForBit) {
  // One generator feeds every shape in turn, so adding or moving a shape changes the data of those
  // after it.
  std::mt19937_64 gen(20260101);
  for (const Shape& s : Shapes) {
    for (bool specials : {false, true}) {
      SCOPED_TRACE(testing::Message() << "W=" << s.window << " T=" << s.trialLength << " NA="
                                      << s.countA << " NB=" << s.countB
                                      << (specials ? " with NaN and infinities" : ""));
      const std::vector<double> a = Noise(s.countA, specials, gen);
      const std::vector<double> b = Noise(s.countB, specials, gen);
      const int32_t bins = 2 * s.window + 1;
      std::uniform_int_distribution<int32_t> bin(0, bins);
      // The whole, the lag-zero bin alone, the last bin, the first bin and an empty range. The
      // random ones below may also be empty, since both ends are drawn from 0 to bins inclusive.
      std::vector<BinRange> ranges = {{0, bins}, {s.window, s.window + 1}, {bins - 1, bins},
                                      {0, 1}, {3, 3}};
      for (int n = 0; n < 3; ++n) {
        const int32_t x = bin(gen), y = bin(gen);
        ranges.push_back({std::min(x, y), std::max(x, y)});
      }
      const int32_t mode = static_cast<int32_t>(gen() % 5);
      int32_t refused = 0;
      ClassicCorrelogramDouble plain(s.window, s.trialLength, refused, SimdPath::Plain);
      plain.Compute(a.data(), s.countA, b.data(), s.countB, mode);
      // Taken once over all bins, then used as the reference for each path and range, including
      // Plain's own partial ranges.
      const Outcome whole = Results(plain);
      for (SimdPath path : SupportedPaths()) {
        SCOPED_TRACE(SimdPathName(path));
        ClassicCorrelogramDouble engine(s.window, s.trialLength, refused, path);
        for (const BinRange& range : ranges) {
          SCOPED_TRACE(testing::Message() << "bins " << range.first << "-" << range.end);
          const BinRange clamped{std::min(range.first, bins), std::min(range.end, bins)};
          engine.Compute(a.data(), s.countA, b.data(), s.countB, mode, range);
          ASSERT_TRUE(SameBits(Results(engine), whole, clamped));
        }
      }
    }
  }
}

TEST(ClassicDouble, AllocatesOnlyAtConstructionAndAsMuchAsBytesFor) {
  const std::vector<double> a = Ramp(5000), b = Ramp(4000);
  struct Sizes { int32_t window, trialLength; };
  for (const Sizes s : {Sizes{1, 1}, Sizes{80, 1000}, Sizes{700, 3000}}) {
    for (SimdPath path : SupportedPaths()) {
      SCOPED_TRACE(testing::Message() << SimdPathName(path) << " W=" << s.window);
      watchedBytes = 0;
      watching = true;
      int32_t refused = 0;
      ClassicCorrelogramDouble engine(s.window, s.trialLength, refused, path);
      watching = false;
      // BytesFor takes no path, so every path must request the same number of bytes. The engine
      // object itself is a local variable and is not counted.
      EXPECT_EQ(watchedBytes, ClassicCorrelogramDouble::BytesFor(s.window, s.trialLength));

      watchedAllocations = 0;
      watching = true;
      engine.Compute(a.data(), 5000, b.data(), 4000, 3);
      // The second call changes mode and bin range, so neither a first use nor a partial one may
      // allocate.
      engine.Compute(a.data(), 5000, b.data(), 4000, 0, BinRange{1, 2});
      watching = false;
      EXPECT_EQ(watchedAllocations, 0);
    }
  }
}

TEST(ClassicDouble, DefaultIsTheSelectedPath) {
  int32_t refused = 0;
  ClassicCorrelogramDouble engine(3, 10, refused);
  // Without a path argument the constructor must take the one selected for the process, not a
  // fixed default.
  EXPECT_EQ(engine.ActivePath(), SelectedSimdPath());
}

}  // namespace

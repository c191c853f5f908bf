// The double-precision engine's vectorized paths against its plain
// per-segment loop, bit for bit, on seeded random cases of every edge kind,
// whole and in bin ranges, under every path this CPU has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engines/base/BlockedSums.h"
#include "engines/base/SimdPath.h"
#include "engines/scaled/FisherDouble.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "engines/scaled/ScaledDoubleKernel.h"

namespace {

// The kind picks the branch of Fill that draws the samples. Identical and Scaled share the noise
// branch, and Fill then overwrites B from A.
enum class Data {
  Noise,         // large offset plus noise: the spreads cancel digits
  Identical,     // B equals A: coefficients of 1, and past it by rounding
  Scaled,        // B is -3 A: coefficients of -1, and past it
  ConstantRuns,  // runs of repeated values: zero spreads, no coefficient
  Spikes,        // 0/1 data, mostly zero
  NonFinite,     // noise with NaN and infinities sprinkled in
  Extreme,       // magnitudes whose squares overflow or fall below normal
  Graded,        // B mixes A and noise in a share that sweeps along the
                 // signal: coefficients all through -1 ... 1
};

// The switch has no default, so a compiler that checks enum switches can point out a new kind
// without a name. The final return only serves values outside the enumerators.
const char* DataName(Data d) {
  switch (d) {
    case Data::Noise: return "noise";
    case Data::Identical: return "identical";
    case Data::Scaled: return "scaled";
    case Data::ConstantRuns: return "constant runs";
    case Data::Spikes: return "spikes";
    case Data::NonFinite: return "non-finite";
    case Data::Extreme: return "extreme";
    case Data::Graded: return "graded";
  }
  return "?";
}

// Sizes have to be ones the engine accepts, since the tests assert that the constructor refuses
// none of them.
struct Case {
  int32_t S, W, T;
  int64_t NA, NB;
  Data data;
  const char* shape;  // what the sizes exercise
};

// The text holds the sizes, kind, mode and seed: all that Fill and the engines need to repeat a
// failing case.
std::string Describe(const Case& c, int32_t fisher, uint32_t seed) {
  std::ostringstream out;
  out << c.shape << ": S=" << c.S << " W=" << c.W << " T=" << c.T << " NA=" << c.NA
      << " NB=" << c.NB << " data=" << DataName(c.data) << " fisher=" << fisher
      << " seed=" << seed;
  return out.str();
}

// Both signals are drawn to the longer length from one generator and cut at the end, so a case and
// a seed fix every sample. With NA = 1037 and NB = 980, 1037 samples of each are drawn and B keeps
// the first 980.
void Fill(const Case& c, uint32_t seed, std::vector<double>& a, std::vector<double>& b) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int64_t n = std::max(c.NA, c.NB);
  std::vector<double> x(n), y(n);
  const double offset = 100.0 + 400.0 * unit(rng);
  const double inf = std::numeric_limits<double>::infinity();
  double runA = 0, runB = 0;
  for (int64_t t = 0; t < n; ++t) {
    switch (c.data) {
      case Data::Noise:
      case Data::Identical:
      case Data::Scaled:
        x[t] = offset + 30.0 * noise(rng);
        y[t] = -offset + 30.0 * noise(rng);
        break;
      case Data::ConstantRuns:
        // Each sample has a 15% chance of a new draw from 0, 0.5 ... 3.5, so runs average about 7
        // samples and many segments of 6 are flat. Multiples of 0.5 this small have exact squares
        // and sums in double, so a flat segment's spread is exactly zero, not a rounding residue.
        if (unit(rng) < 0.15) runA = std::floor(8.0 * unit(rng)) * 0.5;
        if (unit(rng) < 0.15) runB = std::floor(8.0 * unit(rng)) * 0.5;
        // An outlier replaces this one sample only; runA carries on after it. A thus has isolated
        // jumps inside flat stretches, while B stays piecewise constant.
        x[t] = unit(rng) < 0.05 ? offset * noise(rng) : runA;
        y[t] = runB;
        break;
      case Data::Spikes:
        // With segments of 20 samples, one of A is all zeros with chance 0.95^20, about 36%, and
        // one of B with 0.92^20, about 19%. Segments with and without a coefficient therefore mix
        // within a bin.
        x[t] = unit(rng) < 0.05 ? 1.0 : 0.0;
        y[t] = unit(rng) < 0.08 ? 1.0 : 0.0;
        break;
      case Data::NonFinite: {
        x[t] = offset + noise(rng);
        y[t] = noise(rng);
        // One draw decides all three outcomes, so a time step gets at most one non-finite sample:
        // 1% NaN in A, 1% infinity in B, 1% minus infinity in A.
        const double r = unit(rng);
        if (r < 0.01) x[t] = std::numeric_limits<double>::quiet_NaN();
        else if (r < 0.02) y[t] = inf;
        else if (r < 0.03) x[t] = -inf;
        break;
      }
      case Data::Extreme:
        x[t] = 1e150 * noise(rng);
        // Values near 1e-160 have squares near 1e-320, which are subnormal. Values near 1e-310 are
        // subnormal themselves and their squares round to zero.
        y[t] = unit(rng) < 0.5 ? 1e-160 * noise(rng) : 1e-310 * noise(rng);
        break;
      case Data::Graded: {
        // The angle runs from 0 to just under pi. The bracket below adds A's own unit noise times
        // the cosine to fresh noise times the sine; as the squares of the two add up to 1, B's
        // spread stays at 20 and the expected correlation is the cosine: 1 at the start, 0 in the
        // middle, near -1 at the end.
        const double angle = 3.14159265358979 * static_cast<double>(t) / static_cast<double>(n);
        x[t] = offset + 20.0 * noise(rng);
        y[t] = -offset + 20.0 * (std::cos(angle) * (x[t] - offset) / 20.0 +
                                 std::sin(angle) * noise(rng));
        break;
      }
    }
  }
  // These copies have to follow the loop, which has filled y with independent noise, and precede
  // the cut below, so that B is derived from A even where it is the longer signal.
  if (c.data == Data::Identical) y = x;
  if (c.data == Data::Scaled)
    for (int64_t t = 0; t < n; ++t) y[t] = -3.0 * x[t];
  a.assign(x.begin(), x.begin() + c.NA);
  b.assign(y.begin(), y.begin() + c.NB);
}

// Doubles are kept as bit patterns because == on doubles would fail for two equal NaN rows, which
// bins without coefficients have, and would accept 0.0 for -0.0.
struct Result {
  std::vector<uint64_t> average, sums;
  std::vector<int64_t> counts;
  bool operator==(const Result& o) const {
    return average == o.average && sums == o.sums && counts == o.counts;
  }
};

// Copies the half-open range first ... end - 1. memcpy reads the representation without breaking
// the aliasing rules.
std::vector<uint64_t> Bits(const double* values, int32_t first, int32_t end) {
  std::vector<uint64_t> bits(end - first);
  std::memcpy(bits.data(), values + first, sizeof(double) * (end - first));
  return bits;
}

// The rows of bins first ... end - 1, as bits.
Result ResultOf(const ScaledCorrelogramDouble& engine, int32_t first, int32_t end) {
  const int64_t* counts = engine.GetCoefficientCounts();
  return {Bits(engine.GetCorrelogram(), first, end),
          Bits(engine.GetCoefficientSums(), first, end), {counts + first, counts + end}};
}

// Seeds are counted up along this table, so a row inserted in the middle changes the data of all
// rows after it. Segment counts follow from T / S: 2600 / 2 = 1300 and 77000 / 70 = 1100 are both
// past 1024, while S = T leaves one segment per full trial.
const Case Cases[] = {
    {10, 20, 200, 2000, 2000, Data::Noise, "full trials"},
    {7, 30, 100, 1037, 980, Data::Noise, "short last trial, NA != NB"},
    {25, 80, 1000, 3000, 2500, Data::Graded, "bench sizes"},
    {12, 100, 100, 450, 450, Data::Noise, "W = T"},
    {5, 99, 100, 300, 330, Data::Graded, "W = T - 1"},
    {1, 40, 90, 400, 400, Data::Noise, "S = 1"},
    {1, 90, 90, 270, 200, Data::Noise, "S = 1, W = T"},
    {60, 50, 60, 600, 620, Data::Noise, "S = T"},
    {40, 5, 400, 2000, 2000, Data::Graded, "W < S: sparse starts"},
    {1500, 700, 4000, 9000, 8000, Data::Noise, "S > 1024: chunked sums"},
    {2, 30, 2600, 5300, 5300, Data::Graded, "runs: more than 1024 segments"},
    {70, 6, 77000, 77000, 77100, Data::Noise, "pieces and a run boundary"},
    {9, 33, 150, 1500, 1500, Data::Identical, "b = a"},
    {9, 33, 150, 1500, 1500, Data::Scaled, "b = -3a"},
    {6, 25, 120, 1200, 1300, Data::ConstantRuns, "zero spreads"},
    {20, 100, 400, 4000, 4000, Data::Spikes, "spikes"},
    {8, 40, 160, 1600, 1450, Data::NonFinite, "NaN and infinities"},
    {8, 40, 160, 1600, 1600, Data::Extreme, "overflow and subnormals"},
};

// The parameter is the path under test. The plain loop is the reference in each test and so is not
// among the instantiated values.
class ScaledDoubleFastPath : public ::testing::TestWithParam<SimdPath> {};

TEST_P(ScaledDoubleFastPath, MatchesThePlainLoopBitForBit) {
  const SimdPath path = GetParam();
  // GTEST_SKIP returns from the test body, so no engine or kernel is run for a path this CPU
  // lacks.
  if (!SimdPathSupported(path)) GTEST_SKIP() << SimdPathName(path) << " is not available here";
  uint32_t seed = 11;
  for (const Case& c : Cases)
    for (int32_t fisher : {0, 1}) {
      // Each pair of case and mode gets data of its own: the first case uses seed 12 plain and 13
      // with Fisher.
      ++seed;
      const std::string what = Describe(c, fisher, seed);
      std::vector<double> a, b;
      Fill(c, seed, a, b);
      int32_t refused = -1;
      ScaledCorrelogramDouble plain(c.S, c.W, c.T, refused, SimdPath::Plain);
      ASSERT_EQ(refused, 0) << what;
      ScaledCorrelogramDouble fast(c.S, c.W, c.T, refused, path);
      // Were the engine to settle on the plain loop instead, the comparison below would set that
      // loop against itself and pass without testing anything.
      ASSERT_EQ(fast.ActivePath(), path) << what;
      plain.Compute(a.data(), c.NA, b.data(), c.NB, fisher);
      fast.Compute(a.data(), c.NA, b.data(), c.NB, fisher);
      const int32_t bins = plain.BinCount();
      // This is a copy, which the range runs below need: they call Compute on the same engine
      // again and write into its rows.
      const Result whole = ResultOf(plain, 0, bins);
      EXPECT_TRUE(ResultOf(fast, 0, bins) == whole) << what;
      // Two rows without any coefficient would match trivially, so the case must yield at least
      // one.
      int64_t taken = 0;
      for (int64_t n : whole.counts) taken += n;
      // A segment of one sample has no spread, so S = 1 never has a value.
      EXPECT_TRUE(c.S == 1 || taken > 0) << what << ": no coefficient at all tests nothing";

      // Bins in ranges, each on its own (as threads sharing one pair do),
      // have the bits of the whole.
      std::mt19937 cut(seed);
      int32_t first = 0;
      while (first < bins) {
        // A range is 1 to bins / 3 + 1 bins long, cut off at the last bin. For W = 20 there are 41
        // bins, so lengths are 1 to 14. The added 1 makes the loop advance even when the draw is
        // 0.
        const int32_t end = std::min(bins, first + 1 + static_cast<int32_t>(cut() % (bins / 3 + 1)));
        const Result expected{{whole.average.begin() + first, whole.average.begin() + end},
                              {whole.sums.begin() + first, whole.sums.begin() + end},
                              {whole.counts.begin() + first, whole.counts.begin() + end}};
        // The plain loop is run in ranges too, so that splitting the bins is checked for both
        // engines against the same whole rows.
        for (ScaledCorrelogramDouble* engine : {&plain, &fast}) {
          engine->Compute(a.data(), c.NA, b.data(), c.NB, fisher, BinRange{first, end});
          EXPECT_TRUE(ResultOf(*engine, first, end) == expected)
              << what << (engine == &plain ? " plain" : " fast") << " bins " << first
              << "..." << end;
        }
        first = end;
      }
    }
}

// Full trials prepared once per signal and added pair-wise in ranges of bins
// on running sums kept outside the engine, then the rest of the pair, as the
// many-pairs runner does, against the plain loop's whole rows. Trials too
// long to prepare take the reference loop there.
TEST_P(ScaledDoubleFastPath, PreparedTrialsMatchThePlainLoop) {
  const SimdPath path = GetParam();
  if (!SimdPathSupported(path)) GTEST_SKIP() << SimdPathName(path) << " is not available here";
  // The start differs from that of the whole-pair test, so the same sizes are tried on other data.
  uint32_t seed = 301;
  for (const Case& c : Cases)
    for (int32_t fisher : {0, 1}) {
      ++seed;
      const std::string what = Describe(c, fisher, seed);
      std::vector<double> a, b;
      Fill(c, seed, a, b);
      int32_t refused = -1;
      ScaledCorrelogramDouble plain(c.S, c.W, c.T, refused, SimdPath::Plain);
      ASSERT_EQ(refused, 0) << what;
      ScaledCorrelogramDouble fast(c.S, c.W, c.T, refused, path);
      // Only the plain engine runs Compute here. The rows read from the fast one come from
      // FinishAfterFullTrials alone.
      plain.Compute(a.data(), c.NA, b.data(), c.NB, fisher);
      const int32_t bins = plain.BinCount();
      const Result whole = ResultOf(plain, 0, bins);

      const int64_t length = fast.PreparedLength();
      EXPECT_EQ(length, ScaledCorrelogramDouble::PreparedLengthFor(c.S, c.W, c.T, path)) << what;
      const int64_t full = ScaledCorrelogramDouble::FullTrialCountFor(c.T, c.NA, c.NB);
      // The extra element keeps the vectors non-empty when there is no full trial or the prepared
      // length is 0, so data() still points to real storage.
      std::vector<double> preparedA(static_cast<size_t>(full * length) + 1);
      std::vector<double> preparedB(preparedA.size());
      // Trial i occupies the doubles from i * length on, in both buffers; the adding loop below
      // relies on the same layout. With a length of 0 nothing is prepared.
      for (int64_t i = 0; i < full && length > 0; ++i) {
        fast.PrepareFullTrial(a.data(), c.NA, i, preparedA.data() + i * length);
        fast.PrepareFullTrial(b.data(), c.NB, i, preparedB.data() + i * length);
      }
      BlockedSums running(bins);
      // Sums and counts are cleared once for all bins, not per range. That suffices because the
      // ranges do not overlap: each bin receives each trial once.
      running.Clear(BinRange{0, bins});
      std::vector<int64_t> counts(static_cast<size_t>(bins), 0);
      std::mt19937 cut(seed);
      int32_t first = 0;
      while (first < bins) {
        const int32_t end =
            std::min(bins, first + 1 + static_cast<int32_t>(cut() % (bins / 3 + 1)));
        const BinRange range{first, end};
        // Trials go in ascending order for every range. Floating-point addition depends on its
        // order, so another one could change the last bits that the test compares.
        for (int64_t i = 0; i < full; ++i)
          fast.AddPreparedTrial(a.data(), c.NA, b.data(), c.NB, fisher, i,
                                preparedA.data() + i * length, preparedB.data() + i * length,
                                range, running, counts.data());
        // This has to come after the last full trial of the range, as it completes the running
        // sums and leaves the rows that ResultOf reads from the engine.
        fast.FinishAfterFullTrials(a.data(), c.NA, b.data(), c.NB, fisher, range, running,
                                   counts.data());
        const Result expected{{whole.average.begin() + first, whole.average.begin() + end},
                              {whole.sums.begin() + first, whole.sums.begin() + end},
                              {whole.counts.begin() + first, whole.counts.begin() + end}};
        EXPECT_TRUE(ResultOf(fast, first, end) == expected)
            << what << " bins " << first << "..." << end << " prepared length " << length;
        first = end;
      }
    }
}

// The z terms of each kernel's vectors against the plain loop's scalar code,
// over coefficients of every size, the clipped ends and zeros included.
TEST_P(ScaledDoubleFastPath, FisherTermsMatchTheScalarCode) {
  const SimdPath path = GetParam();
  if (!SimdPathSupported(path)) GTEST_SKIP() << SimdPathName(path) << " is not available here";
  // Anything but Sse2 and Avx2 falls through to the Avx512 kernel, which holds only for the three
  // paths instantiated below. Another path needs a branch of its own here.
  const ScaledDoubleKernel* kernel = path == SimdPath::Sse2   ? &ScaledDoubleKernelSse2
                                     : path == SimdPath::Avx2 ? &ScaledDoubleKernelAvx2
                                                              : &ScaledDoubleKernelAvx512;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> r = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1e-300, -1e-300, 5e-324};
  for (int i = 0; i < 200000; ++i) {
    const double u = unit(rng);
    // A third of the values are uniform, a third lie within 0.001 of 1 or -1, where the transform
    // is steep (u = -0.4 gives -0.9996), and a third are scaled down by 2^-2 to 2^-59.
    r.push_back(i % 3 == 0 ? u : i % 3 == 1 ? std::copysign(1.0 - std::abs(u) * 1e-3, u)
                                            : u * std::ldexp(1.0, -static_cast<int>(i % 60)));
  }
  r.push_back(0.25);  // an odd count: the vector tail
  std::vector<double> z(r.size());
  kernel->fisherTerms(r.data(), z.data(), static_cast<int64_t>(r.size()),
                      ScaledCorrelogramDouble::FisherScale);
  for (size_t i = 0; i < r.size(); ++i) {
    const double expected = FisherZDouble(r[i], ScaledCorrelogramDouble::FisherScale);
    // memcmp also tells 0.0 from -0.0. The assertion ends the test at the first mismatch instead
    // of reporting up to 200010 of them.
    ASSERT_EQ(std::memcmp(&z[i], &expected, sizeof(double)), 0)
        << "r=" << r[i] << " vector " << z[i] << " scalar " << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ScaledDoubleFastPath,
                         ::testing::Values(SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512),
                         [](const ::testing::TestParamInfo<SimdPath>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // suffixes and needs them to be distinct, so the path names have to
                           // keep to that.
                           return std::string(SimdPathName(info.param));
                         });

}  // namespace

// The vectorized paths against the plain per-segment loop, bit for bit, on
// seeded random cases of every edge kind, under every path this CPU has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledFastPath.h"
#include "engines/scaled/ScaledKernel.h"
#include "engines/base/SimdEntries.h"
#include "engines/base/SimdPath.h"
#include "engines/base/TrialCounts.h"

namespace {

enum class Data {
  Noise,         // large DC offset plus noise: rounding of squares matters
  SharedWave,    // common oscillation, B lagging A, plus noise
  Identical,     // B equals A: coefficients of exactly 1 (and above, rounded)
  Opposite,      // B is -A: coefficients of -1
  ConstantRuns,  // runs of repeated values: zero spreads, NoValue
  SmallIntegers, // squares exact in single
  Spikes,        // 0/1 data, mostly zero
  NonFinite,     // noise with NaN and infinities sprinkled in
  Extreme,       // magnitudes whose squares overflow or underflow
  GridEdge,      // window sums just inside or beyond exact double range
  Graded,        // B mixes A and noise in a share that sweeps along the
                 // signal: coefficients all through -1 ... 1 (Fisher mode's
                 // logarithm then meets arguments of every binade it can)
};
constexpr Data AllData[] = {Data::Noise,        Data::SharedWave,
                            Data::Identical,    Data::Opposite,
                            Data::ConstantRuns, Data::SmallIntegers,
                            Data::Spikes,       Data::NonFinite,
                            Data::Extreme,      Data::GridEdge,
                            Data::Graded};

const char* DataName(Data d) {
  switch (d) {
    case Data::Noise: return "noise";
    case Data::SharedWave: return "shared wave";
    case Data::Identical: return "identical";
    case Data::Opposite: return "opposite";
    case Data::ConstantRuns: return "constant runs";
    case Data::SmallIntegers: return "small integers";
    case Data::Spikes: return "spikes";
    case Data::NonFinite: return "non-finite";
    case Data::Extreme: return "extreme";
    case Data::GridEdge: return "grid edge";
    case Data::Graded: return "graded";
  }
  return "?";
}

struct Case {
  int32_t S, W, T, NA, NB, fisherFlag;
  Data data;
  uint32_t seed;
};

std::string Describe(const Case& c) {
  std::ostringstream out;
  out << "S=" << c.S << " W=" << c.W << " T=" << c.T << " NA=" << c.NA
      << " NB=" << c.NB << " fisher=" << c.fisherFlag << " data="
      << DataName(c.data) << " seed=" << c.seed;
  return out.str();
}

void Fill(const Case& c, std::vector<float>& a, std::vector<float>& b) {
  std::mt19937 rng(c.seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int32_t n = std::max(c.NA, c.NB);
  std::vector<float> x(n + 8), y(n + 8);
  const float offset = 100.0f + 400.0f * unit(rng);
  float runA = 0, runB = 0;
  // Grid edge: small values of random mantissa set the unit of the last
  // place; large ones make sums of S samples reach from a quarter to four
  // times the range where such sums are still exact in double.
  const int exponent = static_cast<int>(unit(rng) * 40.0f) - 30;
  const float small = std::ldexp(1.0f, exponent);
  const float large = std::ldexp(1.0f, 29 + exponent) / static_cast<float>(c.S) *
                      std::ldexp(1.0f, static_cast<int>(unit(rng) * 5.0f) - 2);
  for (int32_t t = 0; t < n + 8; ++t) {
    switch (c.data) {
      case Data::Noise:
      case Data::Identical:
      case Data::Opposite:
        x[t] = offset + 30.0f * noise(rng);
        y[t] = -offset + 30.0f * noise(rng);
        break;
      case Data::SharedWave:
        x[t] = offset + 50.0f * std::sin(0.19f * t) + 10.0f * noise(rng);
        y[t] = 0.5f * offset + 50.0f * std::sin(0.19f * (t - 4)) +
               10.0f * noise(rng);
        break;
      case Data::ConstantRuns:
        if (unit(rng) < 0.15f) runA = std::floor(8.0f * unit(rng)) * 0.5f;
        if (unit(rng) < 0.15f) runB = std::floor(8.0f * unit(rng)) * 0.5f;
        x[t] = unit(rng) < 0.05f ? offset * noise(rng) : runA;
        y[t] = runB;
        break;
      case Data::SmallIntegers:
        x[t] = std::floor(20.0f * unit(rng)) - 10.0f;
        y[t] = std::floor(4096.0f * unit(rng));
        break;
      case Data::Spikes:
        x[t] = unit(rng) < 0.05f ? 1.0f : 0.0f;
        y[t] = unit(rng) < 0.08f ? 1.0f : 0.0f;
        break;
      case Data::NonFinite: {
        x[t] = offset + noise(rng);
        y[t] = noise(rng);
        const float r = unit(rng);
        if (r < 0.01f) x[t] = std::numeric_limits<float>::quiet_NaN();
        else if (r < 0.02f) y[t] = std::numeric_limits<float>::infinity();
        else if (r < 0.03f) x[t] = -std::numeric_limits<float>::infinity();
        break;
      }
      case Data::Extreme:
        x[t] = 1e19f * noise(rng);
        y[t] = unit(rng) < 0.5f ? 1e-21f * noise(rng) : 3e-39f * noise(rng);
        break;
      case Data::GridEdge:
        x[t] = unit(rng) < 0.1f ? small * (1.0f + unit(rng))
                                : large * (0.5f + 0.5f * unit(rng));
        y[t] = unit(rng) < 0.1f ? -small * (1.0f + unit(rng))
                                : large * (0.5f + 0.5f * unit(rng));
        break;
      case Data::Graded: {
        const float angle = 3.14159265f * static_cast<float>(t) / static_cast<float>(n + 8);
        x[t] = offset + 20.0f * noise(rng);
        y[t] = -offset + 20.0f * (std::cos(angle) * (x[t] - offset) / 20.0f +
                                  std::sin(angle) * noise(rng));
        break;
      }
    }
  }
  if (c.data == Data::Identical) y = x;
  if (c.data == Data::Opposite)
    for (int32_t t = 0; t < n + 8; ++t) y[t] = -x[t];
  a.assign(x.begin(), x.begin() + c.NA);
  b.assign(y.begin(), y.begin() + c.NB);
}

struct Result {
  std::vector<uint32_t> average, sums;
  std::vector<int32_t> counts;
  bool operator==(const Result& o) const {
    return average == o.average && sums == o.sums && counts == o.counts;
  }
};

std::vector<uint32_t> Bits(const float* values, int32_t count) {
  std::vector<uint32_t> bits(count);
  std::memcpy(bits.data(), values, sizeof(float) * count);
  return bits;
}

// The engine's last results, as bits.
Result ResultOf(const ScaledCorrelogram& engine) {
  const int32_t bins = engine.BinCount();
  const int32_t* counts = engine.GetCoefficientCounts();
  return {Bits(engine.GetCorrelogram(), bins), Bits(engine.GetCoefficientSums(), bins),
          {counts, counts + bins}};
}

Result RunEngine(const Case& c, const std::vector<float>& a,
                 const std::vector<float>& b, SimdPath path) {
  int32_t refused = -1;
  ScaledCorrelogram engine(c.S, c.W, c.T, refused, path);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(engine.ActivePath(), path);
  engine.Compute(a.data(), c.NA, b.data(), c.NB, c.fisherFlag);
  return ResultOf(engine);
}

// The plain loop's results of a long case, computed once for every path and
// test that compares with them: the loop takes most of such a test's time.
const Result& PlainOfLongCase(const Case& c, const std::vector<float>& a,
                              const std::vector<float>& b) {
  static std::map<std::string, Result> known;
  const std::string key = Describe(c);
  auto found = known.find(key);
  if (found == known.end()) found = known.emplace(key, RunEngine(c, a, b, SimdPath::Plain)).first;
  return found->second;
}

// The same computation with every full trial recorded apart, by another
// engine and in reverse order, then added range of lag sizes by range, as
// threads sharing one pair's trials do; `rangeLags` sizes of each range.
// False where the engine cannot record.
bool RunRecorded(const Case& c, const std::vector<float>& a,
                 const std::vector<float>& b, SimdPath path, int32_t rangeLags,
                 Result& result) {
  int32_t refused = -1;
  ScaledCorrelogram engine(c.S, c.W, c.T, refused, path);
  ScaledCorrelogram recorder(c.S, c.W, c.T, refused, path);
  const int64_t length = engine.RecordLength();
  if (length == 0) return false;
  const int64_t trials = engine.FullPieceCount(c.NA, c.NB);
  std::vector<std::vector<float>> records(static_cast<size_t>(trials),
                                          std::vector<float>(static_cast<size_t>(length)));
  for (int64_t t = trials - 1; t >= 0; --t)
    recorder.RecordFullPiece(a.data(), c.NA, b.data(), c.NB, c.fisherFlag, t,
                             records[static_cast<size_t>(t)].data());
  std::vector<float> sums(static_cast<size_t>(engine.BinCount()), 0.0f);
  std::vector<int32_t> counts(sums.size(), 0);
  // Ranges in reverse order, each taking the trials in order.
  for (int32_t end = c.W + 1; end > 0; end -= rangeLags)
    for (const std::vector<float>& record : records)
      engine.AddRecordedPiece(record.data(), std::max(end - rangeLags, 0), end, sums.data(),
                              counts.data());
  engine.ResumeAfterFullTrials(a.data(), c.NA, b.data(), c.NB, c.fisherFlag, sums.data(),
                               counts.data());
  result = ResultOf(engine);
  return true;
}

// The same computation with each signal's full trials prepared apart, by
// another engine and in reverse order, then added to running sums of the
// caller's, as many pairs sharing their channels' trials do. False where
// the engine cannot prepare.
bool RunPrepared(const Case& c, const std::vector<float>& a,
                 const std::vector<float>& b, SimdPath path, Result& result) {
  int32_t refused = -1;
  ScaledCorrelogram engine(c.S, c.W, c.T, refused, path);
  ScaledCorrelogram preparer(c.S, c.W, c.T, refused, path);
  const int64_t length = engine.PreparedLength();
  if (length == 0) return false;
  const int64_t trials = engine.FullPieceCount(c.NA, c.NB);
  std::vector<double> preparedA(static_cast<size_t>(trials * length));
  std::vector<double> preparedB(preparedA.size());
  for (int64_t t = trials - 1; t >= 0; --t) {
    preparer.PrepareFullPiece(a.data(), c.NA, t, preparedA.data() + t * length);
    preparer.PrepareFullPiece(b.data(), c.NB, t, preparedB.data() + t * length);
  }
  std::vector<float> sums(static_cast<size_t>(engine.BinCount()), 0.0f);
  std::vector<int32_t> counts(sums.size(), 0);
  for (int64_t t = 0; t < trials; ++t)
    engine.AddPreparedPiece(a.data(), c.NA, b.data(), c.NB, c.fisherFlag, t,
                            preparedA.data() + t * length, preparedB.data() + t * length,
                            sums.data(), counts.data());
  engine.ResumeAfterFullTrials(a.data(), c.NA, b.data(), c.NB, c.fisherFlag, sums.data(),
                               counts.data());
  result = ResultOf(engine);
  return true;
}

// Cases the random draw might miss: the shapes at which ranges collapse or
// vector blocks end exactly.
std::vector<Case> FixedCases() {
  std::vector<Case> cases;
  uint32_t seed = 1;
  const int32_t shapes[][5] = {
      // S, W, T, NA, NB
      {1, 1, 1, 5, 5},        {1, 1, 1, 1, 1},       {3, 7, 7, 21, 21},
      {7, 7, 7, 21, 21},      {1, 16, 16, 64, 64},   {5, 33, 40, 120, 130},
      {25, 80, 1000, 3000, 3000}, {10, 20, 200, 1000, 997},
      {4, 17, 17, 100, 100},  {2, 64, 65, 195, 195}, {1, 300, 300, 601, 900},
      {300, 300, 300, 900, 900}, {16, 15, 64, 128, 128},
      {1, 1, 2, 7, 8},        {31, 1, 62, 124, 124},
  };
  for (const auto& s : shapes)
    for (Data d : AllData)
      for (int32_t flag : {0, 1})
        cases.push_back({s[0], s[1], s[2], s[3], s[4], flag, d, seed++});
  return cases;
}

std::vector<Case> RandomCases(int count) {
  std::mt19937 rng(20240611);
  auto draw = [&rng](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  const int32_t flags[] = {0, 1, 2, -1};
  std::vector<Case> cases;
  for (int i = 0; i < count; ++i) {
    Case c;
    c.T = draw(0, 3) == 0 ? draw(1, 8) : draw(9, 260);
    // Favour the edges: S and W of 1 and of T.
    const int32_t pickS = draw(0, 5);
    c.S = pickS == 0 ? 1 : pickS == 1 ? c.T : draw(1, std::min(c.T, 40));
    const int32_t pickW = draw(0, 5);
    c.W = pickW == 0 ? 1 : pickW == 1 ? c.T : draw(1, c.T);
    const int32_t trials = draw(1, 5);
    // Whole trials, a ragged last trial, or signals of different lengths.
    const int32_t pickN = draw(0, 3);
    c.NA = trials * c.T + (pickN == 0 ? 0 : draw(-c.T + 1, c.T - 1));
    c.NB = pickN == 3 ? c.NA + draw(-c.T, c.T) : c.NA;
    c.NA = std::max(c.NA, 1);
    c.NB = std::max(c.NB, 1);
    c.fisherFlag = flags[draw(0, 3)];
    c.data = AllData[draw(0, static_cast<int32_t>(std::size(AllData)) - 1)];
    c.seed = static_cast<uint32_t>(draw(1, 1 << 30));
    cases.push_back(c);
  }
  return cases;
}

// Trials longer than ScaledFastPath::WholeTrialLimit, which the fast path
// works through in pieces: the last pieces lacking segments of the larger
// lags, pieces of one segment, a ragged last trial
// and signals of different lengths after long trials, and trials around
// 2^20 samples (beyond which the path once left long trials to the plain
// loop). Each shape with a few kinds of data in both modes.
std::vector<Case> LongTrialCases() {
  const int32_t shapes[][6] = {
      // S, W, T, NA, NB, kinds of data
      {25, 80, 20000, 40000, 40000, 2},    {1, 3, 16385, 32777, 32777, 2},
      {7, 40, 30011, 60100, 60061, 2},     {5000, 300, 20000, 20000, 20000, 1},
      {64, 129, 16400, 16400, 16500, 2},
      {13, 2, (1 << 20) - 1, (1 << 20) + 500, (1 << 20) + 500, 1},
      {25, 3, 1 << 20, (1 << 20) + 77, 1 << 20, 1},
      {25, 2, (1 << 20) + 1, (1 << 20) + 1, (1 << 20) + 1, 1},
  };
  const Data kinds[] = {Data::SharedWave, Data::Noise,  Data::NonFinite,
                        Data::GridEdge,   Data::Spikes, Data::Graded};
  std::vector<Case> cases;
  uint32_t seed = 500;
  size_t kind = 0;
  for (const auto& s : shapes)
    for (int i = 0; i < s[5]; ++i, ++kind)
      for (int32_t flag : {0, 1})
        cases.push_back({s[0], s[1], s[2], s[3], s[4], flag,
                         kinds[kind % std::size(kinds)], seed++});
  return cases;
}

// One trial run through a kernel directly, to check the one-sided sums it
// builds per segment start: they feed every coefficient, but a last-bit
// difference in them seldom survives into a single-precision result.
class KernelTrial {
 public:
  KernelTrial(int32_t S, int32_t T) : segments(T + ScaledKernelPadding) {
    for (std::vector<double>* v : {&wideA, &wideAA, &wideB, &wideBB, &sumA,
                                   &spreadA, &sumB, &spreadB, &runs})
      v->assign(T + ScaledKernelPadding, 0.0);
    trialA.assign(T + ScaledKernelPadding, 0.0f);
    trialB.assign(T + ScaledKernelPadding, 0.0f);
    bins.assign(3, 0.0f);
    counts.assign(3, 0);
    segments[0] = static_cast<int32_t>(SinglePrecisionSegmentCount(T, S));
    if (T > 1) segments[1] = static_cast<int32_t>(SinglePrecisionSegmentCount(T - 1, S));
    job = {};
    job.segmentSize = S;
    job.window = 1;
    job.trialLength = T;
    job.maxShift = std::min(1, T - 1);
    job.firstBin = 0;
    job.endBin = 3;
    job.fisherScale = ScaledCorrelogram::FisherScale;
    job.segmentsByShift = segments.data();
    job.copyTrial = 1;
    job.trialA = trialA.data();
    job.trialB = trialB.data();
    job.wideA = wideA.data();
    job.wideAA = wideAA.data();
    job.wideB = wideB.data();
    job.wideBB = wideBB.data();
    job.sumA = sumA.data();
    job.spreadA = spreadA.data();
    job.sumB = sumB.data();
    job.spreadB = spreadB.data();
    job.runs = runs.data();
    job.correlogram = bins.data();
    job.coefficientCounts = counts.data();
  }

  ScaledTrialJob job;
  std::vector<int32_t> segments;
  std::vector<float> trialA, trialB, bins;
  std::vector<int32_t> counts;
  std::vector<double> wideA, wideAA, wideB, wideBB, sumA, spreadA, sumB, spreadB,
      runs;
};

// The path's own kernel, called directly.
void (*KernelOf(SimdPath path))(const ScaledTrialJob&) {
  return SimdEntriesOf(path, nullptr, ScaledKernelSse2, ScaledKernelAvx2, ScaledKernelAvx512)
      ->fullTrial;
}

uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Where the sums and spreads of the segment starting at each of x[0 ... T-S]
// differ from those the segment kernel builds, one term after another.
std::string SumMismatch(const float* x, int32_t S, int32_t T, const double* sum,
                        const double* spread) {
  const double n = static_cast<double>(S);
  for (int32_t p = 0; p + S <= T; ++p) {
    double s = 0.0, squares = 0.0;
    for (int32_t i = 0; i < S; ++i) {
      const float square = x[p + i] * x[p + i];
      s += static_cast<double>(x[p + i]);
      squares += static_cast<double>(square);
    }
    const double expectedSpread = n * squares - s * s;
    if (Bits(sum[p]) != Bits(s) || Bits(spread[p]) != Bits(expectedSpread)) {
      std::ostringstream out;
      out << "start " << p << ": sum " << sum[p] << " expected " << s
          << ", spread " << spread[p] << " expected " << expectedSpread;
      return out.str();
    }
  }
  return "";
}

class ScaledFastPathTest : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!SimdPathSupported(GetParam()))
      GTEST_SKIP() << SimdPathName(GetParam()) << " is not available here";
  }

  void ExpectSameAsPlain(const std::vector<Case>& cases) {
    std::vector<float> a, b;
    for (const Case& c : cases) {
      Fill(c, a, b);
      const Result plain = RunEngine(c, a, b, SimdPath::Plain);
      const Result fast = RunEngine(c, a, b, GetParam());
      EXPECT_TRUE(fast == plain) << Describe(c);
      if (HasFailure()) return;  // one report is enough to debug from
    }
  }
};

TEST_P(ScaledFastPathTest, FixedShapesMatchPlain) {
  ExpectSameAsPlain(FixedCases());
}

TEST_P(ScaledFastPathTest, RandomCasesMatchPlain) {
  ExpectSameAsPlain(RandomCases(1500));
}

// The fixed shapes and some random ones, for the ways a trial's work is
// split up.
std::vector<Case> FixedAndRandomCases() {
  std::vector<Case> cases = FixedCases();
  const std::vector<Case> random = RandomCases(400);
  cases.insert(cases.end(), random.begin(), random.end());
  return cases;
}

TEST_P(ScaledFastPathTest, RecordedTrialsAddedInRangesMatchPlain) {
  std::vector<float> a, b;
  int recorded = 0;
  for (const Case& c : FixedAndRandomCases()) {
    Fill(c, a, b);
    const Result plain = RunEngine(c, a, b, SimdPath::Plain);
    for (int32_t rangeLags : {7, 64, c.W + 1}) {
      Result result;
      if (!RunRecorded(c, a, b, GetParam(), rangeLags, result)) break;
      ++recorded;
      EXPECT_TRUE(result == plain) << Describe(c) << ", ranges of " << rangeLags;
      if (HasFailure()) return;
    }
  }
  // Only a window as long as the trial cannot be recorded.
  EXPECT_GT(recorded, 1000);
}

TEST_P(ScaledFastPathTest, PreparedTrialsMatchPlain) {
  std::vector<float> a, b;
  int prepared = 0;
  for (const Case& c : FixedAndRandomCases()) {
    Fill(c, a, b);
    Result result;
    if (!RunPrepared(c, a, b, GetParam(), result)) continue;
    ++prepared;
    EXPECT_TRUE(result == RunEngine(c, a, b, SimdPath::Plain)) << Describe(c);
    if (HasFailure()) return;
  }
  EXPECT_GT(prepared, 300);
}

TEST_P(ScaledFastPathTest, LongTrialsInPiecesMatchPlain) {
  std::vector<float> a, b;
  for (const Case& c : LongTrialCases()) {
    Fill(c, a, b);
    EXPECT_TRUE(RunEngine(c, a, b, GetParam()) == PlainOfLongCase(c, a, b)) << Describe(c);
    if (HasFailure()) return;
  }
}

TEST_P(ScaledFastPathTest, LongTrialsRecordedAndPreparedInPiecesMatchPlain) {
  std::vector<float> a, b;
  for (const Case& c : LongTrialCases()) {
    Fill(c, a, b);
    const Result& plain = PlainOfLongCase(c, a, b);
    Result recorded, prepared;
    ASSERT_TRUE(RunRecorded(c, a, b, GetParam(), 64, recorded)) << Describe(c);
    ASSERT_TRUE(RunPrepared(c, a, b, GetParam(), prepared)) << Describe(c);
    EXPECT_TRUE(recorded == plain) << "recorded, " << Describe(c);
    EXPECT_TRUE(prepared == plain) << "prepared, " << Describe(c);
    if (HasFailure()) return;
  }
}

// Beyond 2^24 samples the single-precision segment counts round; lags longer
// than a piece; a window as long as a long trial leaves its outermost lags
// to the engine; one trial of 2e7 samples. Long (the plain loop takes
// seconds): run by the ctest test scaled_fast_path_long_trials.
TEST_P(ScaledFastPathTest, DISABLED_VeryLongTrialsInPiecesMatchPlain) {
  ExpectSameAsPlain({
      {3, 2, (1 << 24) + 5, (1 << 24) + 5, (1 << 24) + 5, 0, Data::SharedWave, 901},
      {7, 1, (1 << 24) + 11, (1 << 24) + 11, (1 << 24) + 20, 1, Data::Graded, 902},
      {25, 2, 20000000, 20000000, 20000000, 0, Data::Noise, 903},
      {500, 4300, 16500, 16500, 16500, 0, Data::SharedWave, 906},
      {500, 4300, 16500, 33000, 33000, 1, Data::Graded, 907},
      {2000, 16385, 16385, 32770, 32770, 0, Data::SharedWave, 904},
      {2000, 16385, 16385, 32770, 32770, 1, Data::Identical, 905},
  });
}

TEST_P(ScaledFastPathTest, SegmentSumsMatchSequentialSums) {
  std::mt19937 rng(77);
  std::vector<float> a, b;
  for (int i = 0; i < 640; ++i) {
    // Mostly short trials; some long ones with long segments, whose runs of
    // partial sums reach far past the last start.
    const bool longTrial = i % 16 == 15;
    const int32_t T = std::uniform_int_distribution<int32_t>(
        longTrial ? 1000 : 1, longTrial ? 3000 : 300)(rng);
    const int32_t pick = std::uniform_int_distribution<int32_t>(0, 3)(rng);
    const int32_t S = pick == 0 ? 1 : pick == 1 ? T
                      : std::uniform_int_distribution<int32_t>(
                            longTrial ? 300 : 1, std::min(T, longTrial ? T : 130))(rng);
    const Case c{S, 1, T, T, T, 0, AllData[i % std::size(AllData)],
                 static_cast<uint32_t>(i + 1)};
    Fill(c, a, b);
    KernelTrial trial(S, T);
    trial.job.samplesA = a.data();
    trial.job.samplesB = b.data();
    KernelOf(GetParam())(trial.job);
    EXPECT_EQ(SumMismatch(a.data(), S, T, trial.sumA.data(), trial.spreadA.data()), "")
        << "A, " << Describe(c);
    EXPECT_EQ(SumMismatch(b.data(), S, T, trial.sumB.data(), trial.spreadB.data()), "")
        << "B, " << Describe(c);
    if (HasFailure()) return;
  }
}

TEST_P(ScaledFastPathTest, EngineRunsTheForcedPath) {
  // A path that silently fell back to the plain loop would still match it,
  // so the engine must report the path it was asked for...
  int32_t refused = -1;
  ScaledCorrelogram engine(4, 3, 16, refused, GetParam());
  EXPECT_EQ(engine.ActivePath(), GetParam());
  // ...that a long trial is worked through in pieces on it...
  const int32_t longTrial = ScaledFastPath::SpanLimit + 1;
  ScaledCorrelogram longTrials(25, 80, longTrial, refused, GetParam());
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(longTrials.ActivePath(), GetParam());
  // ...and that pieces too long for its scratch (segments that long) are
  // left to the plain loop.
  ScaledCorrelogram longSegments(longTrial, 1, longTrial, refused, GetParam());
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(longSegments.ActivePath(), SimdPath::Plain);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ScaledFastPathTest,
                         testing::Values(SimdPath::Sse2, SimdPath::Avx2,
                                         SimdPath::Avx512),
                         [](const testing::TestParamInfo<SimdPath>& info) {
                           return std::string(SimdPathName(info.param));
                         });

}  // namespace

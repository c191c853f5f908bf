// The vectorized paths against the plain per-segment loop, bit for bit, on
// seeded random cases of every edge kind, under every path this CPU has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ScaledCorrelogram.h"
#include "ScaledFastPath.h"
#include "SimdPath.h"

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
};
constexpr Data AllData[] = {Data::Noise,        Data::SharedWave,
                            Data::Identical,    Data::Opposite,
                            Data::ConstantRuns, Data::SmallIntegers,
                            Data::Spikes,       Data::NonFinite,
                            Data::Extreme};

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

Result RunEngine(const Case& c, const std::vector<float>& a,
                 const std::vector<float>& b, SimdPath path) {
  int32_t refused = -1;
  ScaledCorrelogram engine(c.S, c.W, c.T, refused, path);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(engine.ActivePath(), path);
  engine.Compute(a.data(), c.NA, b.data(), c.NB, c.fisherFlag);
  const int32_t bins = engine.BinCount();
  const int32_t* counts = engine.GetCoefficientCounts();
  return {Bits(engine.GetCorrelogram(), bins),
          Bits(engine.GetCoefficientSums(), bins), {counts, counts + bins}};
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

TEST_P(ScaledFastPathTest, EngineRunsTheForcedPath) {
  // A path that silently fell back to the plain loop would still match it,
  // so the engine must report the path it was asked for...
  int32_t refused = -1;
  ScaledCorrelogram engine(4, 3, 16, refused, GetParam());
  EXPECT_EQ(engine.ActivePath(), GetParam());
  // ...and that trials too long for its scratch are left to the plain loop.
  ScaledCorrelogram longTrials(1, 1, ScaledFastPath::TrialLengthLimit + 1,
                               refused, GetParam());
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(longTrials.ActivePath(), SimdPath::Plain);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ScaledFastPathTest,
                         testing::Values(SimdPath::Sse2, SimdPath::Avx2,
                                         SimdPath::Avx512),
                         [](const testing::TestParamInfo<SimdPath>& info) {
                           return std::string(SimdPathName(info.param));
                         });

}  // namespace

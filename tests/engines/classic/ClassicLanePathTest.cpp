#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/base/SimdPath.h"

namespace {

struct Case {
  int32_t window, trialLength;
  std::vector<float> a, b;
  int32_t mode;
};

struct Outcome {
  std::vector<float> sums;
  std::vector<int32_t> counts;
};

Outcome Correlate(const Case& c, SimdPath path) {
  int32_t refused = 0;
  ClassicCorrelogram engine(c.window, c.trialLength, refused, path);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(engine.ActivePath(), path);
  engine.Compute(c.a.data(), static_cast<int32_t>(c.a.size()), c.b.data(),
                 static_cast<int32_t>(c.b.size()), c.mode);
  const int32_t bins = engine.BinCount();
  return {{engine.GetCorrelogram(), engine.GetCorrelogram() + bins},
          {engine.GetPairCounts(), engine.GetPairCounts() + bins}};
}

// The definitions, written bin by bin rather than sample by sample: bin k
// adds A[t] * B[t + k - W] over the pairs of each trial, trial after trial
// and in increasing t, then is normalized.
Outcome Reference(const Case& c) {
  const int64_t W = c.window, T = c.trialLength;
  const int64_t NA = static_cast<int64_t>(c.a.size());
  const int64_t NB = static_cast<int64_t>(c.b.size());
  const int64_t trials = std::min(
      static_cast<int64_t>(std::ceil(static_cast<float>(NA) / static_cast<float>(T))),
      static_cast<int64_t>(std::ceil(static_cast<float>(NB) / static_cast<float>(T))));
  Outcome out{std::vector<float>(2 * W + 1, 0.0f),
              std::vector<int32_t>(2 * W + 1, 0)};
  for (int64_t k = 0; k <= 2 * W; ++k) {
    float sum = 0.0f;
    for (int64_t i = 0; i < trials; ++i) {
      const int64_t first = i * T;
      const int64_t endA = std::min(NA, first + T), endB = std::min(NB, first + T);
      for (int64_t t = first; t < endA; ++t) {
        const int64_t s = t + k - W;
        if (s < first || s >= endB) continue;
        const float product = c.a[t] * c.b[s];
        sum = sum + product;
        out.counts[k] += 1;
      }
    }
    out.sums[k] = sum;
  }
  const float n0 = static_cast<float>(out.counts[W]);
  for (int64_t k = 0; k <= 2 * W; ++k) {
    const float n = static_cast<float>(out.counts[k]);
    float& v = out.sums[k];
    if (c.mode == 1) v = v / n0;
    if (c.mode == 2 && out.counts[k] != 0) v = (v / n) * n0;
    if (c.mode == 3 && out.counts[k] != 0) v = v / n;
  }
  return out;
}

uint32_t Bits(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Same bits, signed zeros included. The one freedom is which NaN comes out
// when both operands of an addition are NaN: IEEE 754 leaves it open, x86
// returns the first operand, and the compiler may swap the operands of a
// commutative operation, so NaN sign and payload are not fixed by the order
// of operations. There both sides must be NaN.
testing::AssertionResult SameBits(const Outcome& x, const Outcome& y) {
  if (x.sums.size() != y.sums.size()) return testing::AssertionFailure() << "bin count";
  if (x.counts != y.counts) return testing::AssertionFailure() << "pair counts";
  for (size_t k = 0; k < x.sums.size(); ++k) {
    if (Bits(x.sums[k]) == Bits(y.sums[k])) continue;
    if (std::isnan(x.sums[k]) && std::isnan(y.sums[k])) continue;
    return testing::AssertionFailure()
           << "bin " << k << ": " << x.sums[k] << " (bits " << std::hex
           << Bits(x.sums[k]) << ") vs " << y.sums[k] << " (bits "
           << Bits(y.sums[k]) << ")";
  }
  return testing::AssertionSuccess();
}

// Seeded cases of every edge kind: windows from 1 to the trial length,
// ragged last trials, signals of different lengths, trials longer than the
// lane paths' copy stretch, and data from gentle noise to overflowing
// magnitudes, NaN, infinities and 0/1 spikes.
std::vector<Case> RandomCases() {
  std::mt19937 gen(20240611);
  auto uniform = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  std::normal_distribution<float> normal(0.0f, 1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();

  std::vector<Case> cases;
  for (int n = 0; n < 400; ++n) {
    Case c;
    const int shape = n % 8;
    if (shape == 7 && n % 40 == 7) {
      c.trialLength = static_cast<int32_t>(uniform(8200, 20000));  // long trials
      c.window = static_cast<int32_t>(uniform(1, 40));
    } else {
      c.trialLength = static_cast<int32_t>(uniform(1, 300));
      c.window = static_cast<int32_t>(
          shape == 0 ? c.trialLength
                     : shape == 1 ? 1 : uniform(1, c.trialLength));
    }
    const int64_t T = c.trialLength;
    const int64_t trials = uniform(1, c.trialLength > 1000 ? 2 : 6);
    const int64_t na = uniform(0, 2) == 0
                           ? trials * T  // full trials only
                           : std::max<int64_t>(1, trials * T - uniform(0, T));
    const int64_t nb = uniform(0, 2) == 0 ? na : std::max<int64_t>(1, na + uniform(-T, T));
    const int kind = static_cast<int>(uniform(0, 5));
    const float scale = kind == 1 ? 1e19f : (kind == 2 ? 1e-20f : 100.0f);
    auto sample = [&]() -> float {
      switch (kind) {
        case 3: {  // rare non-finite values among ordinary ones
          const int64_t pick = uniform(0, 40);
          if (pick == 0) return nan;
          if (pick == 1) return -nan;
          if (pick == 2) return inf;
          if (pick == 3) return -inf;
          if (pick == 4) return 0.0f;
          return normal(gen);
        }
        case 4: return uniform(0, 20) == 0 ? 1.0f : 0.0f;  // spikes
        case 5: return 250.0f + 3.0f * normal(gen);        // offset, runs
        default: return scale * normal(gen);
      }
    };
    c.a.resize(na);
    c.b.resize(nb);
    for (float& x : c.a) x = sample();
    for (float& x : c.b) x = sample();
    c.mode = n % 5 == 4 ? 7 : n % 5;
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<SimdPath> SupportedPaths() {
  std::vector<SimdPath> paths;
  for (SimdPath p : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2,
                     SimdPath::Avx512})
    if (SimdPathSupported(p)) paths.push_back(p);
  return paths;
}

TEST(ClassicLanePaths, EveryPathMatchesTheDefinitionsBitForBit) {
  const std::vector<Case> cases = RandomCases();
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(testing::Message() << "case " << n << ": W=" << c.window
                                    << " T=" << c.trialLength << " NA="
                                    << c.a.size() << " NB=" << c.b.size()
                                    << " mode=" << c.mode);
    const Outcome expected = Reference(c);
    for (SimdPath path : SupportedPaths()) {
      SCOPED_TRACE(SimdPathName(path));
      ASSERT_TRUE(SameBits(Correlate(c, path), expected));
    }
  }
}

TEST(ClassicLanePaths, DefaultIsTheSelectedPath) {
  int32_t refused = 0;
  ClassicCorrelogram engine(3, 10, refused);
  EXPECT_EQ(engine.ActivePath(), SelectedSimdPath());
}

}  // namespace

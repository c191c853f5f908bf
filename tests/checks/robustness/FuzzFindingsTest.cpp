// Cases the gateway fuzzers turned up, kept as tests of the normal suite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engines/classic/ClassicCorrelogram.h"
#include "tests/frontends/mex/ExpectedTexts.h"
#include "tests/frontends/mex/GatewayHarness.h"
#include "frontends/mex/ostrand/OstrandGateway.h"
#include "engines/base/SimdPath.h"

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float FloatNaN = std::numeric_limits<float>::quiet_NaN();

// Where infinities of both signs and a NaN meet in one bin's sum, the NaN's
// sign depends on operand order, which each path's code may commute (plain
// gave +NaN where SSE2, AVX2 and AVX-512 gave -NaN). What every path must
// share is where the NaNs are and every other bit.
TEST(FuzzFindings, EveryClassicPathPutsNaNInTheSameBinsWhenNaNsOfBothSignsMeet) {
  std::vector<float> a = {Inf, -Inf, FloatNaN};
  for (int i = 1; a.size() < 22; ++i) a.push_back(static_cast<float>(i));
  const std::vector<float> b(a.size(), 1.0f);
  const int32_t window = 3, trialLength = 22;

  auto correlate = [&](SimdPath path) {
    int32_t refused = 0;
    ClassicCorrelogram engine(window, trialLength, refused, path);
    EXPECT_EQ(refused, 0);
    engine.Compute(a.data(), static_cast<int32_t>(a.size()), b.data(),
                   static_cast<int32_t>(b.size()), 0);
    return std::vector<float>(engine.GetCorrelogram(),
                              engine.GetCorrelogram() + engine.BinCount());
  };
  const std::vector<float> plain = correlate(SimdPath::Plain);
  // Lag -3 never pairs A's first three samples, lag 0 pairs them all.
  ASSERT_FALSE(std::isnan(plain[0]));
  ASSERT_TRUE(std::isnan(plain[window]));
  for (const SimdPath path : {SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    if (!SimdPathSupported(path)) continue;
    const std::vector<float> fast = correlate(path);
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
      if (std::isnan(plain[k])) {
        EXPECT_TRUE(std::isnan(fast[k])) << SimdPathName(path) << ", bin " << k;
      } else {
        EXPECT_EQ(std::memcmp(&fast[k], &plain[k], sizeof(float)), 0)
            << SimdPathName(path) << ", bin " << k << ": " << fast[k] << " and " << plain[k];
      }
    }
  }
}

// A sum that happens to equal the no-value marker exactly is written as NaN,
// like a bin without a value: finite samples alone do not rule NaN out.
TEST(FuzzFindings, AClassicSumEqualToTheNoValueMarkerShowsAsNaN) {
  const GatewayCall call = CallGateway(
      OstrandGateway, MakeArguments(standin::Scalar(1), standin::Scalar(2),
                                    standin::Row<double>({-1e8, 0}),
                                    standin::Row<double>({1, 0}), standin::Scalar(0)));
  EXPECT_EQ(call.printed, OstrandEntry + OstrandTrace(1, 2, 2, 2) + OstrandSuccess);
  ExpectMatrix(call.result.get(), 1, 3, {0, NaN, 0});
}

}  // namespace

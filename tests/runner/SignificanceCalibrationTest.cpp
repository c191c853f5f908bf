// Whether the bands and p-values mean what they say: independent noise
// leaves the global band about as often as alpha says, with p-values spread
// evenly; a coupling not locked to the trial onsets is found at its lag; a
// shared stimulus locked to them is predicted away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "runner/Significance.h"
#include "tests/runner/PairsFixtures.h"
#include "tests/runner/SignificanceFixtures.h"

namespace {

bool LeavesGlobalBand(const SignificanceResult& r) {
  for (size_t k = 0; k < r.correlogram.size(); ++k)
    if (r.correlogram[k] < r.globalLower[k] || r.correlogram[k] > r.globalUpper[k]) return true;
  return false;
}

TEST(SignificanceCalibration, IndependentNoiseLeavesTheGlobalBandAtRateAlpha) {
  const int32_t pairs = 400;
  std::mt19937_64 generator(2024);
  TwoPrecisionRecording recording;
  for (int32_t c = 0; c < 2 * pairs; ++c) recording.Add(WhiteNoise(1000, generator));
  std::vector<ChannelPair> list;
  for (int32_t p = 0; p < pairs; ++p) list.push_back({2 * p, 2 * p + 1});
  SignificanceOptions options;
  options.surrogates = 99;
  options.seed = 3;
  const CorrelogramParameters scaled{CorrelogramKind::Scaled, 10, 10, 100, 0, Precision::Single};
  const std::vector<SignificanceResult> results =
      RunSignificance(scaled, options, recording.View(), list.data(), pairs, OnThreads(0));

  int left = 0;
  std::vector<double> p;
  for (const SignificanceResult& r : results) {
    left += LeavesGlobalBand(r) ? 1 : 0;
    p.push_back(r.pValue);
  }
  EXPECT_GE(left, pairs * 2 / 100);
  EXPECT_LE(left, pairs * 8 / 100);
  // Roughly uniform: the share of p-values at most x stays near x.
  std::sort(p.begin(), p.end());
  for (const double x : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    const double share =
        static_cast<double>(std::upper_bound(p.begin(), p.end(), x) - p.begin()) / pairs;
    EXPECT_NEAR(share, x, 0.08) << "share of p-values at most " << x;
  }
}

// fs = 1000: a shared 30-50 Hz component that the second signal repeats 4
// samples later, each signal with slow waves and noise of its own.
TEST(SignificanceCalibration, PlantedCouplingIsFoundAtItsLag) {
  const int32_t T = 500, K = 30, N = T * K;
  std::mt19937_64 generator(11);
  const std::vector<double> shared = BandNoise(N + 4, 30, 50, 1000, 40, 0.25, generator);
  TwoPrecisionRecording recording;
  for (int side = 0; side < 2; ++side) {
    std::vector<double> x = WhiteNoise(N, generator);
    const std::vector<double> slow = BandNoise(N, 0.5, 3, 1000, 4, 1.5, generator);
    for (int32_t t = 0; t < N; ++t) x[t] += slow[t] + shared[t + (side == 0 ? 4 : 0)];
    recording.Add(std::move(x));
  }
  const ChannelPair pair{0, 1};
  SignificanceOptions options;
  options.surrogates = 199;
  for (const int32_t fisher : {0, 1}) {
    const CorrelogramParameters scaled{CorrelogramKind::Scaled, 50, 20, T, fisher, Precision::Single};
    const SignificanceResult r =
        RunSignificance(scaled, options, recording.View(), &pair, 1, OnThreads(0))[0];
    EXPECT_LT(r.pValue, 0.01) << "Fisher " << fisher;
    EXPECT_EQ(r.peakLag, 4.0) << "Fisher " << fisher;
  }
}

// Every trial of both signals holds the same evoked wave; the noise is each
// signal's own. The raw correlogram peaks, the predictor takes the peak.
TEST(SignificanceCalibration, SharedStimulusIsPredictedAway) {
  const int32_t T = 400, K = 40, N = T * K;
  std::mt19937_64 generator(5);
  TwoPrecisionRecording recording;
  for (int side = 0; side < 2; ++side) {
    std::vector<double> x = WhiteNoise(N, generator);
    for (int32_t t = 0; t < N; ++t) {
      const double u = (t % T - 150.0) / 40.0;
      x[t] += 2.0 * std::exp(-u * u) * std::sin(6.283185307179586 * 0.04 * (t % T));
    }
    recording.Add(std::move(x));
  }
  const ChannelPair pair{0, 1};
  SignificanceOptions options;
  options.allShifts = true;
  options.surrogates = 199;
  const CorrelogramParameters scaled{CorrelogramKind::Scaled, 40, 20, T, 0, Precision::Double};
  const SignificanceResult r =
      RunSignificance(scaled, options, recording.View(), &pair, 1, OnThreads(0))[0];
  const size_t zero = 20;
  const double halfWidth = r.globalUpper[zero] - r.surrogateMean[zero];
  EXPECT_GT(r.correlogram[zero], 5 * halfWidth) << "no raw peak to take away";
  for (size_t k = 0; k < r.corrected.size(); ++k) {
    EXPECT_LE(std::fabs(r.corrected[k]), halfWidth) << "lag " << static_cast<int>(k) - 20;
    EXPECT_GE(r.correlogram[k], r.globalLower[k]);
    EXPECT_LE(r.correlogram[k], r.globalUpper[k]);
  }
}

}  // namespace

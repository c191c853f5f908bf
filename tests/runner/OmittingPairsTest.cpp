// The classic run that leaves out pairs with NaN or infinite samples: the
// same bits for every thread count and work split, and no bit changed where
// every sample is finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runner/ChannelPairs.h"
#include "runner/ClassicPairs.h"
#include "tests/runner/PairsFixtures.h"

namespace {

constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

// A recording in both precisions, the doubles the singles widened.
struct BothPrecisions {
  Recording single;
  std::vector<std::vector<double>> wide;
  std::vector<const double*> wideRows;
  ChannelSamples View(Precision precision) const {
    ChannelSamples view = single.View();
    if (precision == Precision::Double) {
      view.channels = nullptr;
      view.doubleChannels = wideRows.data();
    }
    return view;
  }
};

// MakeRecording's channels with runs of NaN and infinities on top (a long
// one across a trial end, short ones, a channel that is all NaN) where
// `broken`.
BothPrecisions MakeBoth(int32_t channels, int32_t samples, bool broken) {
  BothPrecisions r{MakeRecording(channels, samples, 11), {}, {}};
  if (broken) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t c = 0; c < channels; ++c) {
      std::vector<float>& x = r.single.data[static_cast<size_t>(c)];
      for (int32_t t = 0; t < samples; ++t) {
        if (c == channels - 1) x[t] = nan;
        else if (c % 2 == 0 && t >= 90 + 7 * c && t < 130 + 7 * c) x[t] = nan;
        else if (c % 3 == 1 && t % 53 < 3) x[t] = (t % 2 == 0) ? inf : -inf;
      }
    }
  }
  for (const auto& x : r.single.data) r.wide.emplace_back(x.begin(), x.end());
  for (const auto& x : r.wide) r.wideRows.push_back(x.data());
  return r;
}

std::vector<double> RunClassic(const BothPrecisions& rec, Precision precision, bool omit,
                        int32_t W, int32_t T, int32_t mode, int32_t threads,
                        const std::vector<ChannelPair>& pairs) {
  const int32_t bins = 2 * W + 1;
  std::vector<double> r(pairs.size() * static_cast<size_t>(bins), 1e300);
  ClassicPairsParameters parameters{W, T, mode, precision};
  parameters.omitNonFinite = omit;
  RunClassicPairs(parameters, rec.View(precision), pairs.data(),
                  static_cast<int64_t>(pairs.size()), RowMajorResult(r.data(), bins), Missing,
                  OnThreads(threads));
  return r;
}

void ExpectSameValues(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    ASSERT_TRUE(SameValue(actual[i], expected[i]))
        << "entry " << i << ": " << actual[i] << " != " << expected[i];
}

struct Layout {
  const char* name;
  int32_t W, T, channels, N;
  std::vector<ChannelPair> pairs;  // empty: every pair i < j
};

const Layout Layouts[] = {
    {"all pairs, short last trial", 20, 100, 6, 1037, {}},
    {"one pair, lags spread over threads", 300, 600, 3, 2500, {{0, 1}, {1, 0}}},
    {"the NaN channel with others", 15, 60, 4, 500, {{3, 0}, {0, 3}, {3, 3}, {1, 2}}},
};

TEST(OmittingClassicPairs, GiveTheSameBitsOnEveryThreadCount) {
  for (const Layout& l : Layouts) {
    const BothPrecisions rec = MakeBoth(l.channels, l.N, true);
    const std::vector<ChannelPair> pairs = l.pairs.empty() ? AllChannelPairs(l.channels) : l.pairs;
    for (Precision precision : {Precision::Single, Precision::Double})
      for (int32_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << l.name << ", " << PrecisionName(precision)
                                        << ", mode " << mode);
        const std::vector<double> one = RunClassic(rec, precision, true, l.W, l.T, mode, 1, pairs);
        for (int32_t threads : {2, 3, 0})
          ExpectSameValues(RunClassic(rec, precision, true, l.W, l.T, mode, threads, pairs), one);
      }
  }
}

TEST(OmittingClassicPairs, ChangeNoBitOfFiniteSamples) {
  const BothPrecisions rec = MakeBoth(3, 1037, false);  // kinds without NaN
  const std::vector<ChannelPair> pairs = {{0, 1}, {1, 2}, {2, 2}, {2, 0}};
  for (Precision precision : {Precision::Single, Precision::Double})
    for (int32_t mode : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << PrecisionName(precision) << ", mode " << mode);
      ExpectSameValues(RunClassic(rec, precision, true, 40, 100, mode, 0, pairs),
                       RunClassic(rec, precision, false, 40, 100, mode, 0, pairs));
    }
}

// Without omission a NaN sample spreads to every lag it reaches; with it, a
// lag is NaN only where none of its pairs is left, and all of modes 1 and 2
// where lag zero has none.
TEST(OmittingClassicPairs, LeaveNaNOnlyWhereNoPairIsLeft) {
  const BothPrecisions rec = MakeBoth(4, 500, true);
  const int32_t W = 15, T = 60, bins = 2 * W + 1;
  const std::vector<ChannelPair> pairs = {{0, 1}, {3, 0}};
  for (Precision precision : {Precision::Single, Precision::Double}) {
    SCOPED_TRACE(PrecisionName(precision));
    const std::vector<double> kept = RunClassic(rec, precision, false, W, T, 3, 1, pairs);
    const std::vector<double> left = RunClassic(rec, precision, true, W, T, 3, 1, pairs);
    for (int32_t k = 0; k < bins; ++k) {
      EXPECT_TRUE(std::isnan(kept[k])) << k;
      EXPECT_TRUE(std::isfinite(left[k])) << k;
      EXPECT_TRUE(std::isnan(left[bins + k])) << k;  // the all-NaN channel
    }
    for (int32_t mode : {1, 2})
      for (double v : RunClassic(rec, precision, true, W, T, mode, 1, {ChannelPair{3, 0}})) EXPECT_TRUE(std::isnan(v));
  }
}

}  // namespace

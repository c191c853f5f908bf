// Double-precision scaled pairs with each channel's trials prepared once:
// rows against the double-precision single-pair engine bit for bit, for many
// pairs and for one pair whose lag ranges share its prepared trials, on
// several thread counts, and against the lag split.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ChannelPairs.h"
#include "runner/DoublePairs.h"
#include "runner/SharedTrialSums.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"
#include "tests/runner/PairsFixtures.h"
#include "tests/runner/ScaledRowChecks.h"

namespace {

testing::AssertionResult RowsMatchDoubleEngine(const ScaledPairsParameters& parameters,
                                               const ChannelSamples& signals,
                                               const std::vector<ChannelPair>& pairs,
                                               const ScaledPairsResults& results) {
  int32_t refused = 1;
  ScaledCorrelogramDouble engine(parameters.segmentSize, parameters.window,
                                 parameters.trialLength, refused);
  if (refused != 0) return testing::AssertionFailure() << "refused";
  return RowsMatchSingleEngine(engine, signals, pairs.data(), static_cast<int64_t>(pairs.size()),
                               parameters.fisher, results);
}

struct DoubleCase {
  const char* name;
  int32_t S, W, T, channels, N;
  std::vector<ChannelPair> pairs;  // empty: every pair i < j
  std::vector<int32_t> threads;    // on which the plan shares trial sums
};

// More trials than one block holds, so blocks follow each other.
const DoubleCase DoubleCases[] = {
    {"all pairs, ragged last trial", 5, 30, 60, 7, 60 * 70 + 29, {}, {1, 2, 3}},
    {"autocorrelograms, repeats and both orders", 4, 40, 90, 5, 90 * 20,
     {{2, 2}, {0, 4}, {0, 4}, {4, 0}, {3, 3}, {1, 1}, {1, 3}, {3, 1}, {0, 0}, {2, 4},
      {4, 2}, {1, 2}},
     {1, 3}},
    // Too few trials per thread for a trial team.
    {"one pair in lag ranges, W = T", 6, 300, 300, 2, 300 * 20 + 17, {{0, 1}}, {3, 5}},
    {"S of 1", 1, 47, 48, 6, 48 * 18 + 5, {}, {1, 2}},
};

TEST(DoubleSharedTrialSums, RowsHaveTheBitsOfTheSinglePairEngine) {
  for (const DoubleCase& c : DoubleCases) {
    const Recording rec = MakeRecording(c.channels, c.N, 29);
    const DoubleRecording wide(rec);
    const std::vector<ChannelPair> pairs = c.pairs.empty() ? AllChannelPairs(c.channels) : c.pairs;
    const int64_t P = static_cast<int64_t>(pairs.size());
    const int32_t bins = 2 * c.W + 1;
    for (bool fisher : {false, true}) {
      const ScaledPairsParameters parameters{c.S, c.W, c.T, fisher, Precision::Double};
      for (int32_t threads : c.threads) {
        SCOPED_TRACE(testing::Message() << c.name << ", fisher " << fisher << ", threads "
                                        << threads);
        const ScaledRunPlan plan =
            PlanScaledRun(parameters, wide.view, pairs.data(), P, OnThreads(threads));
        ASSERT_EQ(plan.strategy, ScaledStrategy::SharedTrialSums) << plan.reason;
        ScaledResultsBuffer shared(P, bins, ScaledResultsBuffer::RowMajor);
        RunScaledPairs(parameters, wide.view, pairs.data(), P, shared.Results(),
                       OnThreads(threads));
        ASSERT_TRUE(RowsMatchDoubleEngine(parameters, wide.view, pairs, shared.Results()));
        // The same plan's lag split, without shared sums.
        ScaledResultsBuffer split(P, bins, ScaledResultsBuffer::ColumnMajor);
        RunScaledPairsInDouble(parameters, wide.view, pairs.data(), P, split.Results(),
                               OnThreads(threads), plan.split, plan.engine.path);
        ASSERT_TRUE(RowsMatchDoubleEngine(parameters, wide.view, pairs, split.Results()));
      }
    }
  }
}

TEST(DoubleSharedTrialSums, ChosenOnlyWhereItSaves) {
  const Recording rec = MakeRecording(6, 60 * 50, 31);
  const DoubleRecording wide(rec);
  const std::vector<ChannelPair> one = {{0, 1}};
  const ScaledPairsParameters parameters{5, 30, 60, false, Precision::Double};
  // One pair on one thread, or in one range on each side of lag zero,
  // prepares each trial once anyway.
  for (int32_t threads : {1, 2}) {
    const ScaledRunPlan plan = PlanScaledRun(parameters, wide.view, one.data(), 1, OnThreads(threads));
    EXPECT_EQ(plan.strategy, ScaledStrategy::LagSplit) << plan.reason;
  }
  const ScaledPairsParameters wideWindow{6, 300, 300, false, Precision::Double};
  const ScaledRunPlan halves = PlanScaledRun(wideWindow, wide.view, one.data(), 1, OnThreads(2));
  EXPECT_EQ(halves.split.ChunksPerPair(), 2);
  EXPECT_EQ(halves.strategy, ScaledStrategy::LagSplit) << halves.reason;
  EXPECT_EQ(PlanScaledRun(wideWindow, wide.view, one.data(), 1, OnThreads(3)).strategy,
            ScaledStrategy::SharedTrialSums);
  // With eight full trials per thread the pair's trials are shared out
  // instead, but for one range on each side of lag zero.
  const Recording longer = MakeRecording(2, 300 * 24 + 5, 31);
  const DoubleRecording longerWide(longer);
  const ScaledRunPlan team =
      PlanScaledRun(wideWindow, longerWide.view, one.data(), 1, OnThreads(3));
  EXPECT_EQ(team.strategy, ScaledStrategy::TrialTeam) << team.reason;
  EXPECT_EQ(team.team.trialsPerPair, 24);
  EXPECT_EQ(PlanScaledRun(wideWindow, longerWide.view, one.data(), 1, OnThreads(2)).strategy,
            ScaledStrategy::LagSplit);
  EXPECT_EQ(PlanScaledRun(wideWindow, longerWide.view, one.data(), 1, OnThreads(4)).strategy,
            ScaledStrategy::SharedTrialSums);
  // Trials too long to be prepared whole.
  const ScaledPairsParameters longTrials{100, 30, 3000000, false, Precision::Double};
  const std::vector<ChannelPair> all = AllChannelPairs(6);
  const ScaledRunPlan plan =
      PlanScaledRun(longTrials, wide.view, all.data(), static_cast<int64_t>(all.size()),
                    OnThreads(1));
  EXPECT_EQ(plan.strategy, ScaledStrategy::LagSplit) << plan.reason;
}

}  // namespace

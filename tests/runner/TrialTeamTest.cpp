// Few pairs on many threads with each pair's trials shared out, in both
// precisions: the rows against the single-pair engine of the precision bit
// for bit, progress across pairs, and cancelling.
#include <gtest/gtest.h>

#include <vector>

#include "runner/ChannelPairs.h"
#include "engines/base/NoValue.h"
#include "tests/runner/PairsFixtures.h"
#include "runner/RunControl.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"
#include "tests/runner/ScaledRowChecks.h"
#include "runner/ScaledTrialTeam.h"
#include "runner/UsableCores.h"

namespace {

const Precision BothPrecisions[] = {Precision::Single, Precision::Double};

// Whether the rows have the bits of the single-pair engine of the run's
// precision.
testing::AssertionResult RowsMatchEngine(const ScaledPairsParameters& parameters,
                                         const ChannelSamples& signals,
                                         const ChannelPair* pairs, int64_t pairCount,
                                         const ScaledPairsResults& results) {
  int32_t refused = 1;
  if (parameters.precision == Precision::Double) {
    ScaledCorrelogramDouble engine(parameters.segmentSize, parameters.window,
                                   parameters.trialLength, refused);
    if (refused != 0) return testing::AssertionFailure() << "refused";
    return RowsMatchSingleEngine(engine, signals, pairs, pairCount, parameters.fisher, results);
  }
  ScaledCorrelogram engine(parameters.segmentSize, parameters.window, parameters.trialLength,
                           refused);
  if (refused != 0) return testing::AssertionFailure() << "refused";
  return RowsMatchSingleEngine(engine, signals, pairs, pairCount, parameters.fisher, results);
}

struct TeamCase {
  const char* name;
  int32_t S, W, T, N;
  int32_t shorterSecond;  // samples the second channel lacks, for own lengths
  std::vector<ChannelPair> pairs;
};

// 40 full trials each, or as many pieces of long ones: enough for 5
// threads to share.
const TeamCase TeamCases[] = {
    {"ragged last trial, repeats and an autocorrelogram", 5, 30, 60, 60 * 40 + 37, 0,
     {{0, 3}, {2, 2}, {3, 0}}},
    {"S of 1 and the widest window a trial can be recorded with", 1, 59, 60, 60 * 40, 0,
     {{1, 2}}},
    {"window over several ranges of adding", 4, 200, 400, 400 * 40 + 100, 0, {{0, 1}}},
    {"channels of their own lengths", 6, 45, 90, 90 * 41, 70, {{0, 1}}},
    {"long trials shared out in pieces, ragged last trial", 25, 80, 20000, 20000 * 8 + 3001, 0,
     {{0, 1}, {2, 4}}},
};

TEST(ScaledTrialTeam, SharedTrialsGiveTheBitsOfTheSinglePairEngine) {
  for (const TeamCase& c : TeamCases) {
    const Recording rec = MakeRecording(5, c.N, 11);
    const DoubleRecording wide(rec);
    const int32_t counts[] = {c.N, c.N - c.shorterSecond, c.N, c.N, c.N};
    const int64_t P = static_cast<int64_t>(c.pairs.size());
    const int32_t bins = 2 * c.W + 1;
    for (const Precision precision : BothPrecisions) {
      ChannelSamples signals = precision == Precision::Double ? wide.view : rec.View();
      if (c.shorterSecond > 0) signals.sampleCounts = counts;
      for (bool fisher : {false, true}) {
        const ScaledPairsParameters parameters{c.S, c.W, c.T, fisher, precision};
        for (int32_t threads : {2, 3, 5}) {
          SCOPED_TRACE(testing::Message() << c.name << ", double " << (precision == Precision::Double)
                                          << ", fisher " << fisher << ", threads " << threads);
          // Possible, though with so few trials the runner would split lags.
          const ScaledRunPlan plan =
              PlanScaledRun(parameters, signals, c.pairs.data(), P, OnThreads(threads));
          ASSERT_TRUE(plan.team.Possible());
          ScaledResultsBuffer buffer(P, bins, ScaledResultsBuffer::RowMajor);
          const ScaledPairsResults& results = buffer.Results();
          RunScaledTrialTeam(parameters, signals, c.pairs.data(), P, results, RunControl{},
                             plan);
          ASSERT_TRUE(RowsMatchEngine(parameters, signals, c.pairs.data(), P, results));
        }
      }
    }
  }
}

// Far more threads than cores: threads lose their core in the middle of a
// trial, and the others record such trials again.
TEST(ScaledTrialTeam, ThreadsHeldUpByOthersGiveTheSameBits) {
  const int32_t threads = 3 * UsableCores();
  const int32_t S = 10, W = 100, T = 400;
  const Recording rec = MakeRecording(2, T * 24 * threads + 17, 14);
  const DoubleRecording wide(rec);
  const std::vector<ChannelPair> pairs = {{0, 1}};
  const int32_t bins = 2 * W + 1;
  for (const Precision precision : BothPrecisions) {
    const ChannelSamples& signals = precision == Precision::Double ? wide.view : rec.View();
    for (bool fisher : {false, true}) {
      SCOPED_TRACE(testing::Message() << "double " << (precision == Precision::Double)
                                      << ", fisher " << fisher);
      const ScaledPairsParameters parameters{S, W, T, fisher, precision};
      const ScaledRunPlan plan =
          PlanScaledRun(parameters, signals, pairs.data(), 1, OnThreads(threads));
      ASSERT_TRUE(plan.team.Possible());
      for (int repeat = 0; repeat < 3; ++repeat) {
        ScaledResultsBuffer buffer(1, bins, ScaledResultsBuffer::RowMajor);
        const ScaledPairsResults& results = buffer.Results();
        RunScaledTrialTeam(parameters, signals, pairs.data(), 1, results, RunControl{}, plan);
        ASSERT_TRUE(RowsMatchEngine(parameters, signals, pairs.data(), 1, results));
      }
    }
  }
}

TEST(ScaledTrialTeam, ReportsProgressOverAllPairsAndStopsWhenCancelled) {
  const Recording rec = MakeRecording(3, 100 * 200, 13);
  const DoubleRecording wide(rec);
  const std::vector<ChannelPair> pairs = {{0, 1}, {1, 2}, {0, 2}};
  for (const Precision precision : BothPrecisions) {
    SCOPED_TRACE(testing::Message() << "double " << (precision == Precision::Double));
    const ChannelSamples& signals = precision == Precision::Double ? wide.view : rec.View();
    const ScaledPairsParameters parameters{10, 50, 100, true, precision};
    const int32_t bins = 2 * parameters.window + 1;
    ScaledResultsBuffer buffer(3, bins, ScaledResultsBuffer::RowMajor);
    const ScaledPairsResults& results = buffer.Results();
    const ScaledRunPlan plan =
        PlanScaledRun(parameters, signals, pairs.data(), 3, OnThreads(4));
    ASSERT_TRUE(plan.team.Possible());

    RunControl control;
    control.progressInterval = std::chrono::milliseconds(1);
    int64_t lastDone = -1;
    bool monotone = true;
    control.progress = [&](const RunProgress& p) {
      monotone = monotone && p.pairs == 3 && p.pairsDone >= lastDone && p.secondsSoFar >= 0.0;
      lastDone = p.pairsDone;
      return true;
    };
    RunScaledTrialTeam(parameters, signals, pairs.data(), 3, results, control, plan);
    EXPECT_TRUE(monotone);
    EXPECT_EQ(lastDone, 3);

    control.progress = [](const RunProgress&) { return false; };
    EXPECT_THROW(
        RunScaledTrialTeam(parameters, signals, pairs.data(), 3, results, control, plan),
        RunCancelled);
    std::atomic<bool> cancel{true};
    RunControl cancelled;
    cancelled.cancel = &cancel;
    EXPECT_THROW(
        RunScaledTrialTeam(parameters, signals, pairs.data(), 3, results, cancelled, plan),
        RunCancelled);
  }
}

// A pair's short last trial is computed after the team, on the calling
// thread, by the reference loop: stopping must reach it there too. The team
// reports its end once or twice; the last trial's pieces (about ten here)
// report it again each time they ask, and the callback stops the run at the
// fourth such report.
TEST(ScaledTrialTeam, StopsInTheLastShortTrial) {
  const int32_t S = 10, W = 100, T = 250000;
  const Recording rec = MakeRecording(2, T * 16 + 200000, 17);
  const DoubleRecording wide(rec);
  const std::vector<ChannelPair> pairs = {{0, 1}};
  for (const Precision precision : BothPrecisions) {
    SCOPED_TRACE(testing::Message() << "double " << (precision == Precision::Double));
    const ChannelSamples& signals = precision == Precision::Double ? wide.view : rec.View();
    const ScaledPairsParameters parameters{S, W, T, false, precision};
    const ScaledRunPlan plan = PlanScaledRun(parameters, signals, pairs.data(), 1, OnThreads(2));
    ASSERT_TRUE(plan.team.Possible());
    ScaledResultsBuffer buffer(1, 2 * W + 1, ScaledResultsBuffer::RowMajor);
    RunControl control;
    control.progressInterval = std::chrono::milliseconds(0);
    int endReports = 0;
    control.progress = [&](const RunProgress& p) {
      if (p.shareDone >= 1.0) ++endReports;
      return endReports < 4;
    };
    EXPECT_THROW(RunScaledTrialTeam(parameters, signals, pairs.data(), 1, buffer.Results(),
                                    control, plan),
                 RunCancelled);
  }
}

}  // namespace

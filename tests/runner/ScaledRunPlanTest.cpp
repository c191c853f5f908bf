// Which way a scaled many-pairs run goes, for recordings, pairs, threads,
// paths and memory around each edge of the choice. Expectations are worked
// out by hand from the rules, case by case.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engines/base/SimdPath.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ChannelPairs.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"
#include "runner/UsableCores.h"
#include "tests/runner/PairsFixtures.h"

namespace {

// What the plan is told of the memory available; 0 unknown.
uint64_t availableForTest = 0;
uint64_t AvailableForTest() { return availableForTest; }

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;
constexpr int32_t OneLength = -1;
constexpr bool Plain = true;

using Way = ScaledStrategy;

struct PlanCase {
  const char* name;
  int32_t S, W, T, channels, samples;
  // OneLength, or channels of their own lengths, the last one this many
  // samples shorter.
  int32_t lastLacks;
  std::vector<ChannelPair> pairs;  // empty: every pair i < j
  int32_t threads;
  bool plain;          // engines on the plain path instead of the best one
  uint64_t available;  // memory available
  Way expected;
  int64_t trials;  // full trials the chosen way works through; 0 for a lag split
};

// Each rule is met exactly in one case and missed by one in another where
// it can be (pairs and trials per thread, pairs per channel), or by about
// half or twice (memory, the ring), so that the rules hold as they are and
// not only roughly.
//
// 8 channels of 10 trials of 60 give 28 pairs; 8 channels of 10 trials of
// 1000 about 4.3 MB of prepared blocks. W = 20 bins of a pair are too few
// to cut. One pair with W = 200 and T = 400 on 8 to 11 threads is cut into 6
// lag ranges, two pairs on 8 threads into 4. A record holds two rows of
// about W + 16 floats per segment: with T = 1000, S = 1 and W = 500 the 24
// records of 4 threads take about 101 MB, with S = 2 and W = 300 about
// 31 MB.
const PlanCase PlanCases[] = {
    {"four pairs per thread", 5, 20, 60, 8, 600, OneLength, {}, 7, false, 0,
     Way::SharedTrialSums, 10},
    {"fewer than four pairs per thread", 5, 20, 60, 8, 600, OneLength, {}, 8, false, 0,
     Way::LagSplit, 0},
    {"three pairs per four channels", 5, 20, 60, 8, 600, OneLength,
     {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {4, 6}}, 1, false, 0, Way::SharedTrialSums, 10},
    {"fewer pairs per channel", 5, 20, 60, 8, 600, OneLength,
     {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}}, 1, false, 0, Way::LagSplit, 0},
    {"channels of their own lengths", 5, 20, 60, 8, 600, 0, {}, 2, false, 0, Way::LagSplit, 0},
    {"no full trial", 5, 20, 60, 8, 59, OneLength, {}, 2, false, 0, Way::LagSplit, 0},
    {"many pairs, window as long as the trial", 5, 60, 60, 8, 600, OneLength, {}, 2, false, 0,
     Way::LagSplit, 0},
    {"many pairs on the plain path", 5, 20, 60, 8, 600, OneLength, {}, 2, Plain, 0,
     Way::LagSplit, 0},
    {"sums within a quarter of the memory", 5, 20, 1000, 8, 10000, OneLength, {}, 2, false,
     24 * MiB, Way::SharedTrialSums, 10},
    {"sums beyond a quarter of the memory", 5, 20, 1000, 8, 10000, OneLength, {}, 2, false,
     12 * MiB, Way::LagSplit, 0},
    {"pairs not cut into lag ranges", 5, 20, 60, 8, 60 * 80, OneLength,
     {{0, 1}, {2, 3}, {4, 5}, {6, 7}}, 2, false, 0, Way::LagSplit, 0},
    {"eight trials per thread", 10, 200, 400, 3, 400 * 80, OneLength, {{0, 1}}, 10, false, 0,
     Way::TrialTeam, 80},
    {"fewer than eight trials per thread", 10, 200, 400, 3, 400 * 80, OneLength, {{0, 1}}, 11,
     false, 0, Way::LagSplit, 0},
    {"two pairs of their own lengths", 10, 200, 400, 3, 400 * 80, 0, {{0, 1}, {0, 2}}, 8, false,
     0, Way::TrialTeam, 80},
    {"pairs of different full trial counts", 10, 200, 400, 3, 400 * 80, 400, {{0, 1}, {0, 2}}, 8,
     false, 0, Way::LagSplit, 0},
    {"one thread", 10, 200, 400, 3, 400 * 80, OneLength, {{0, 1}}, 1, false, 0, Way::LagSplit, 0},
    {"one pair, window as long as the trial", 10, 400, 400, 3, 400 * 80, OneLength, {{0, 1}}, 8,
     false, 0, Way::LagSplit, 0},
    {"one pair on the plain path", 10, 200, 400, 3, 400 * 80, OneLength, {{0, 1}}, 8, Plain, 0,
     Way::LagSplit, 0},
    {"records within the ring", 2, 300, 1000, 2, 1000 * 32, OneLength, {{0, 1}}, 4, false, 0,
     Way::TrialTeam, 32},
    {"records too large for the ring", 1, 500, 1000, 2, 1000 * 32, OneLength, {{0, 1}}, 4, false,
     0, Way::LagSplit, 0},
    {"no pairs", 5, 20, 60, 1, 600, OneLength, {}, 4, false, 0, Way::LagSplit, 0},
    // Trials of 20,000 samples and S = 25 are taken in 5 pieces of up to
    // 163 segments (800 in all).
    {"one pair of long trials, shared out in pieces", 25, 80, 20000, 2, 20000 * 10, OneLength,
     {{0, 1}}, 2, false, 0, Way::TrialTeam, 50},
    {"many pairs of long trials, prepared in pieces", 25, 20, 20000, 8, 20000 * 2, OneLength, {},
     2, false, 0, Way::SharedTrialSums, 10},
    {"segments too long for a piece", (1 << 20) + 1, 80, (1 << 20) + 1, 2, (1 << 20) + 1,
     OneLength, {{0, 1}}, 2, false, 0, Way::LagSplit, 0},
};

TEST(ScaledRunPlan, ChoosesTheWayTheRulesGive) {
  // A run gets no more threads than the cores this process may use, so a
  // case planned for more cannot be planned here.
  const int32_t cores = UsableCores();
  int beyondCores = 0;
  for (const PlanCase& c : PlanCases) {
    SCOPED_TRACE(c.name);
    if (c.threads > cores) {
      ++beyondCores;
      continue;
    }
    const Recording rec = MakeRecording(c.channels, c.samples, 31);
    std::vector<int32_t> counts(static_cast<size_t>(c.channels), c.samples);
    ChannelSamples signals = rec.View();
    if (c.lastLacks != OneLength) {
      counts.back() -= c.lastLacks;
      signals.sampleCounts = counts.data();
    }
    const std::vector<ChannelPair> pairs = c.pairs.empty() ? AllChannelPairs(c.channels) : c.pairs;
    availableForTest = c.available;
    const ScaledRunMachine machine{c.plain ? SimdPath::Plain : BestSimdPath(), AvailableForTest};
    const ScaledRunPlan plan =
        PlanScaledRun({c.S, c.W, c.T, false}, signals, pairs.data(),
                      static_cast<int64_t>(pairs.size()), OnThreads(c.threads), machine);

    EXPECT_EQ(ScaledStrategyName(plan.strategy), ScaledStrategyName(c.expected)) << plan.reason;
    EXPECT_FALSE(plan.reason.empty());
    EXPECT_EQ(plan.threads, c.threads);
    if (c.expected == Way::SharedTrialSums) {
      EXPECT_EQ(plan.shared.fullTrials, c.trials);
    } else if (c.expected == Way::TrialTeam) {
      EXPECT_EQ(plan.team.trialsPerPair, c.trials);
    }
    // The buffers are sized for what the run's engines record and prepare.
    int32_t refused = 1;
    const ScaledCorrelogram engine(c.S, c.W, c.T, refused, plan.engine.path);
    ASSERT_EQ(refused, 0);
    EXPECT_EQ(plan.engine.recordLength, engine.RecordLength());
    EXPECT_EQ(plan.engine.preparedLength, engine.PreparedLength());
  }
  if (beyondCores > 0)
    GTEST_SKIP() << beyondCores << " cases ask for more threads than the cores this process "
                 << "may use (" << cores << ")";
}

}  // namespace

// Many pairs with each channel's trials prepared once for all its pairs:
// rows against the single-pair engine bit for bit, when the way is taken,
// and units in phases.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runner/ChannelPairs.h"
#include "engines/base/NoValue.h"
#include "tests/runner/PairsFixtures.h"
#include "runner/ParallelUnits.h"
#include "runner/RunControl.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"
#include "tests/runner/ScaledRowChecks.h"
#include "runner/SharedTrialSums.h"

namespace {


struct SharedCase {
  const char* name;
  int32_t S, W, T, channels, N;
  std::vector<ChannelPair> pairs;  // empty: every pair i < j
};

// More trials than one block holds, so blocks follow each other (in the
// first case more blocks than are held at once).
const SharedCase SharedCases[] = {
    {"all pairs, ragged last trial", 5, 30, 60, 7, 60 * 70 + 29, {}},
    {"autocorrelograms, repeats and both orders", 4, 40, 90, 5, 90 * 20,
     {{2, 2}, {0, 4}, {0, 4}, {4, 0}, {3, 3}, {1, 1}, {1, 3}, {3, 1}, {0, 0}, {2, 4},
      {4, 2}, {1, 2}}},
    {"S of 1 and the widest window that can be prepared", 1, 47, 48, 6, 48 * 18 + 5, {}},
    {"long trials prepared in pieces, ragged last trial", 25, 80, 20000, 6, 20000 * 2 + 777,
     {}},
};

TEST(SharedTrialSums, RowsHaveTheBitsOfTheSinglePairEngine) {
  for (const SharedCase& c : SharedCases) {
    const Recording rec = MakeRecording(c.channels, c.N, 21);
    const std::vector<ChannelPair> pairs = c.pairs.empty() ? AllChannelPairs(c.channels) : c.pairs;
    const int64_t P = static_cast<int64_t>(pairs.size());
    const int32_t bins = 2 * c.W + 1;
    int32_t refused = 1;
    ScaledCorrelogram single(c.S, c.W, c.T, refused);
    ASSERT_EQ(refused, 0);
    for (bool fisher : {false, true}) {
      const ScaledPairsParameters parameters{c.S, c.W, c.T, fisher};
      for (int32_t threads : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << c.name << ", fisher " << fisher
                                        << ", threads " << threads);
        const ScaledRunPlan plan =
            PlanScaledRun(parameters, rec.View(), pairs.data(), P, OnThreads(threads));
        ASSERT_EQ(plan.strategy, ScaledStrategy::SharedTrialSums) << plan.reason;
        ScaledResultsBuffer buffer(P, bins, ScaledResultsBuffer::ColumnMajor);
        const ScaledPairsResults& results = buffer.Results();
        RunScaledWithSharedTrialSums(parameters, rec.View(), pairs.data(), P, results,
                                     RunControl{}, plan);
        ASSERT_TRUE(RowsMatchSingleEngine(single, rec.View(), pairs.data(), P, fisher, results));
      }
    }
  }
}

TEST(SharedTrialSums, StopsWhenCancelled) {
  const Recording rec = MakeRecording(8, 60 * 4000, 23);
  const std::vector<ChannelPair> pairs = AllChannelPairs(8);
  const ScaledPairsParameters parameters{5, 30, 60, false};
  const int32_t bins = 2 * parameters.window + 1;
  ScaledResultsBuffer buffer(28, bins, ScaledResultsBuffer::RowMajor);
  const ScaledPairsResults& results = buffer.Results();
  for (int32_t threads : {1, 3}) {
    const ScaledRunPlan plan =
        PlanScaledRun(parameters, rec.View(), pairs.data(), 28, OnThreads(threads));
    ASSERT_TRUE(plan.shared.Possible());
    RunControl control;
    control.progressInterval = std::chrono::milliseconds(1);
    int64_t lastDone = -1;
    control.progress = [&](const RunProgress& p) {
      lastDone = p.pairsDone;
      return p.pairsDone < 3;
    };
    EXPECT_THROW(RunScaledWithSharedTrialSums(parameters, rec.View(), pairs.data(), 28,
                                              results, control, plan),
                 RunCancelled);
    EXPECT_LT(lastDone, 28);

    // From another thread, while units wait for the phases before theirs.
    std::atomic<bool> cancel{false};
    RunControl fromOutside;
    fromOutside.threads = threads;
    fromOutside.cancel = &cancel;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      cancel.store(true);
    });
    EXPECT_THROW(RunScaledWithSharedTrialSums(parameters, rec.View(), pairs.data(), 28,
                                              results, fromOutside, plan),
                 RunCancelled);
    canceller.join();
  }
}

// Units check, when they start, that every unit they build on has
// finished; some of each phase are slow, so that later ones finish first.
class PhaseProbe : public UnitWorker {
 public:
  PhaseProbe(const UnitRun& run, std::vector<std::atomic<bool>>& finished,
             std::atomic<int64_t>& early)
      : run(run), finished(finished), early(early) {}
  void Run(int64_t unit) override {
    for (int64_t u = 0; u < run.unitsBefore(unit); ++u)
      if (!finished[static_cast<size_t>(u)].load()) early.fetch_add(1);
    if (unit % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    finished[static_cast<size_t>(unit)].store(true);
  }

 private:
  const UnitRun& run;
  std::vector<std::atomic<bool>>& finished;
  std::atomic<int64_t>& early;
};

TEST(ParallelUnits, AUnitStartsOnceEveryUnitItBuildsOnHasFinished) {
  // Four phases; each may start once the phase before the one before it
  // has finished, so two phases run side by side.
  const std::vector<int64_t> starts = {0, 40, 80, 120, 200};
  for (int32_t threads : {1, 4, 9}) {
    std::vector<std::atomic<bool>> finished(200);
    std::atomic<int64_t> early{0};
    UnitRun run;
    run.units = 200;
    run.pairs = 200;
    run.unitsBefore = [&](int64_t unit) {
      const size_t phase =
          static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), unit) - starts.begin() - 1);
      return phase == 0 ? int64_t{0} : starts[phase - 1];
    };
    run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> {
      return std::make_unique<PhaseProbe>(run, finished, early);
    };
    RunControl control;
    control.threads = threads;
    RunUnits(run, control);
    EXPECT_EQ(early.load(), 0) << threads << " threads";
    for (const std::atomic<bool>& f : finished) ASSERT_TRUE(f.load());
  }
}

}  // namespace

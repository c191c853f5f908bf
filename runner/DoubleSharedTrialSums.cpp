#include "runner/DoubleSharedTrialSums.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engines/base/BlockedSums.h"
#include "engines/base/MemoryBudget.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ParallelUnits.h"
#include "runner/ScaledDoubleRows.h"
#include "runner/ScaledEngineWorker.h"
#include "runner/TrialBlockSchedule.h"

namespace {

// The units of a TrialBlockSchedule whose adders are the lag split's units.
// The ranges of one pair add to the pair's one set of running sums and
// counts, each to its own bins only.
class DoubleTrialBlockRun {
 public:
  DoubleTrialBlockRun(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                      const ChannelPair* pairs, int64_t pairCount,
                      const ScaledPairsResults& results, const ScaledRunPlan& run)
      : signals(signals), pairs(pairs), results(results), plan(run.shared), split(run.split),
        bins(run.bins), fisherFlag(parameters.fisher ? 1 : 0),
        schedule(plan.fullTrials, plan.trialsPerBlock, plan.blockBuffers,
                 static_cast<int64_t>(plan.channels.size()), plan.adders) {
    prepared.reset(new double[static_cast<size_t>(plan.blockBuffers) * plan.blockBytes /
                              sizeof(double)]);
    running.reserve(static_cast<size_t>(pairCount));
    for (int64_t p = 0; p < pairCount; ++p) running.emplace_back(bins);
    counts.reset(new int64_t[static_cast<size_t>(pairCount) * static_cast<size_t>(bins)]());
  }

  int64_t Units() const { return schedule.Units(); }
  int64_t UnitsBefore(int64_t unit) const { return schedule.UnitsBefore(unit); }

  // `stopping` tells when the run stops, and waiting must end.
  void Run(ScaledCorrelogramDouble& engine, int64_t unit,
           const std::function<bool()>& stopping) {
    const TrialBlockSchedule::Step step = schedule.StepOf(unit);
    switch (step.kind) {
      case TrialBlockSchedule::Kind::Prepare: {
        const int64_t trials = schedule.TrialsOf(step.block);
        const int64_t slot = step.index / trials;
        const int64_t offset = step.index % trials;
        const int32_t channel = plan.channels[static_cast<size_t>(slot)];
        engine.PrepareFullTrial(signals.doubleChannels[channel], signals.sampleCount,
                                step.block * plan.trialsPerBlock + offset,
                                Prepared(step.block, slot, offset));
        break;
      }
      case TrialBlockSchedule::Kind::Add:
        if (!schedule.WaitForBlocks(step.index, step.block, stopping)) return;
        AddBlock(engine, step.block, step.index);
        schedule.Added(step.index, step.block);
        break;
      case TrialBlockSchedule::Kind::Finish: {
        const int64_t pair = split.PairOf(step.index);
        const BinRange range = split.BinsOf(step.index);
        const ChannelPair channels = pairs[pair];
        const int32_t n = signals.sampleCount;
        engine.FinishAfterFullTrials(signals.doubleChannels[channels.first], n,
                                     signals.doubleChannels[channels.second], n, fisherFlag,
                                     range, running[static_cast<size_t>(pair)],
                                     CountsOf(pair));
        PublishScaledDoubleRow(engine, pair, range, results);
        break;
      }
    }
  }

 private:
  double* Prepared(int64_t block, int64_t slot, int64_t offset) const {
    const int64_t channels = static_cast<int64_t>(plan.channels.size());
    return prepared.get() +
           ((schedule.BufferOf(block) * channels + slot) * plan.trialsPerBlock + offset) *
               plan.preparedLength;
  }
  int64_t* CountsOf(int64_t pair) const { return counts.get() + pair * bins; }

  void AddBlock(ScaledCorrelogramDouble& engine, int64_t block, int64_t adder) {
    const int64_t pair = split.PairOf(adder);
    const BinRange range = split.BinsOf(adder);
    const ChannelPair channels = pairs[pair];
    const int64_t slotA = plan.slotOf[channels.first];
    const int64_t slotB = plan.slotOf[channels.second];
    const int32_t n = signals.sampleCount;
    for (int64_t offset = 0; offset < schedule.TrialsOf(block); ++offset)
      engine.AddPreparedTrial(signals.doubleChannels[channels.first], n,
                              signals.doubleChannels[channels.second], n, fisherFlag,
                              block * plan.trialsPerBlock + offset,
                              Prepared(block, slotA, offset), Prepared(block, slotB, offset),
                              range, running[static_cast<size_t>(pair)], CountsOf(pair));
  }

  const ChannelSamples& signals;
  const ChannelPair* const pairs;
  const ScaledPairsResults& results;
  const SharedTrialSumsPlan& plan;
  const WorkSplit& split;
  const int32_t bins;
  const int32_t fisherFlag;
  TrialBlockSchedule schedule;
  // Buffer, then channel slot, then trial of the block.
  std::unique_ptr<double[]> prepared;
  std::vector<BlockedSums> running;  // per pair, zero at the start
  std::unique_ptr<int64_t[]> counts;  // per pair and bin
};

}  // namespace

void RunScaledDoubleWithSharedTrialSums(const ScaledPairsParameters& parameters,
                                        const ChannelSamples& signals,
                                        const ChannelPair* pairs, int64_t pairCount,
                                        const ScaledPairsResults& results,
                                        const RunControl& control, const ScaledRunPlan& plan) {
  if (!plan.shared.Possible() || plan.shared.adders != plan.split.Units())
    throw std::logic_error("shared trial sums run without a plan for them");
  if (pairCount > 0 && signals.doubleChannels == nullptr)
    throw std::invalid_argument("a double-precision run needs the recording in double precision");
  EnsureMemoryFor(plan.shared.Bytes());
  DoubleTrialBlockRun blockRun(parameters, signals, pairs, pairCount, results, plan);
  RunControl runControl = control;
  runControl.threads = plan.threads;
  UnitRun run;
  run.units = blockRun.Units();
  run.pairs = pairCount;
  const SimdPath path = plan.engine.path;
  run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> {
    return std::make_unique<ScaledEngineWorker<DoubleTrialBlockRun, ScaledCorrelogramDouble>>(
        parameters, path, blockRun);
  };
  run.unitsBefore = [&](int64_t unit) { return blockRun.UnitsBefore(unit); };
  RunUnits(run, runControl);
}

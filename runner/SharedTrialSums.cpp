#include "runner/SharedTrialSums.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include "engines/base/MemoryBudget.h"
#include "runner/ParallelUnits.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledEngineWorker.h"
#include "runner/ScaledRows.h"
#include "runner/TrialBlockSchedule.h"

namespace {

// The single-precision units of a TrialBlockSchedule whose adders are the
// pairs, each adding the block's trials for all its bins.
class TrialBlockRun {
 public:
  TrialBlockRun(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                const ChannelPair* pairs, int64_t pairCount,
                const ScaledPairsResults& results, const ScaledRunPlan& run)
      : signals(signals), pairs(pairs), results(results), plan(run.shared),
        preparedLength(run.shared.preparedLength), bins(run.bins),
        fisherFlag(parameters.fisher ? 1 : 0),
        schedule(plan.fullTrials, plan.trialsPerBlock, plan.blockBuffers, Channels(),
                 pairCount) {
    prepared.reset(new double[static_cast<size_t>(plan.blockBuffers) * plan.blockBytes /
                              sizeof(double)]);
    const size_t running = static_cast<size_t>(pairCount) * static_cast<size_t>(bins);
    sums.reset(new float[running]());
    counts.reset(new int32_t[running]());
  }

  int64_t Units() const { return schedule.Units(); }
  int64_t UnitsBefore(int64_t unit) const { return schedule.UnitsBefore(unit); }

  // `stopping` tells when the run stops, and waiting must end.
  void Run(ScaledCorrelogram& engine, int64_t unit, const std::function<bool()>& stopping) {
    const TrialBlockSchedule::Step step = schedule.StepOf(unit);
    switch (step.kind) {
      case TrialBlockSchedule::Kind::Prepare: {
        const int64_t trials = schedule.TrialsOf(step.block);
        const int64_t slot = step.index / trials;
        const int64_t offset = step.index % trials;
        const int32_t channel = plan.channels[static_cast<size_t>(slot)];
        engine.PrepareFullPiece(signals.channels[channel], signals.sampleCount,
                                step.block * plan.trialsPerBlock + offset,
                                Prepared(step.block, slot, offset));
        break;
      }
      case TrialBlockSchedule::Kind::Add:
        if (!schedule.WaitForBlocks(step.index, step.block, stopping)) return;
        AddBlock(engine, step.block, step.index);
        schedule.Added(step.index, step.block);
        break;
      case TrialBlockSchedule::Kind::Finish:
        Finish(engine, step.index);
        break;
    }
  }

 private:
  int64_t Channels() const { return static_cast<int64_t>(plan.channels.size()); }
  double* Prepared(int64_t block, int64_t slot, int64_t offset) const {
    const int64_t buffer = schedule.BufferOf(block);
    return prepared.get() +
           ((buffer * Channels() + slot) * plan.trialsPerBlock + offset) * preparedLength;
  }
  float* SumsOf(int64_t pair) const { return sums.get() + pair * bins; }
  int32_t* CountsOf(int64_t pair) const { return counts.get() + pair * bins; }

  void AddBlock(ScaledCorrelogram& engine, int64_t block, int64_t pair) {
    const ChannelPair channels = pairs[pair];
    const int64_t slotA = plan.slotOf[channels.first];
    const int64_t slotB = plan.slotOf[channels.second];
    const int32_t n = signals.sampleCount;
    for (int64_t offset = 0; offset < schedule.TrialsOf(block); ++offset)
      engine.AddPreparedPiece(signals.channels[channels.first], n,
                              signals.channels[channels.second], n, fisherFlag,
                              block * plan.trialsPerBlock + offset,
                              Prepared(block, slotA, offset), Prepared(block, slotB, offset),
                              SumsOf(pair), CountsOf(pair));
  }

  void Finish(ScaledCorrelogram& engine, int64_t pair) {
    const ChannelPair channels = pairs[pair];
    const int32_t n = signals.sampleCount;
    engine.ResumeAfterFullTrials(signals.channels[channels.first], n,
                                 signals.channels[channels.second], n, fisherFlag,
                                 SumsOf(pair), CountsOf(pair));
    PublishScaledRow(engine, pair, BinRange{0, bins}, results);
  }

  const ChannelSamples& signals;
  const ChannelPair* const pairs;
  const ScaledPairsResults& results;
  const SharedTrialSumsPlan& plan;
  const int64_t preparedLength;  // doubles of one prepared trial
  const int32_t bins;
  const int32_t fisherFlag;
  TrialBlockSchedule schedule;
  // Buffer, then channel slot, then trial of the block.
  std::unique_ptr<double[]> prepared;
  std::unique_ptr<float[]> sums;  // running sums, pair by pair
  std::unique_ptr<int32_t[]> counts;
};

}  // namespace

void RunScaledWithSharedTrialSums(const ScaledPairsParameters& parameters,
                                  const ChannelSamples& signals,
                                  const ChannelPair* pairs, int64_t pairCount,
                                  const ScaledPairsResults& results,
                                  const RunControl& control, const ScaledRunPlan& plan) {
  if (!plan.shared.Possible())
    throw std::logic_error("shared trial sums run without a plan for them");
  EnsureMemoryFor(plan.shared.Bytes());
  TrialBlockRun blockRun(parameters, signals, pairs, pairCount, results, plan);
  RunControl runControl = control;
  runControl.threads = plan.threads;
  UnitRun run;
  run.units = blockRun.Units();
  run.pairs = pairCount;
  const SimdPath path = plan.engine.path;
  run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> {
    return std::make_unique<ScaledEngineWorker<TrialBlockRun>>(parameters, path, blockRun);
  };
  run.unitsBefore = [&](int64_t unit) { return blockRun.UnitsBefore(unit); };
  RunUnits(run, runControl);
}

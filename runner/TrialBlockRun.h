#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/ParallelUnits.h"
#include "runner/RunControl.h"
#include "runner/ScaledEngineWorker.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"
#include "runner/TrialBlockSchedule.h"

// What shared trial sums do the same way in both precisions: the prepared
// trials' buffers, the schedule's steps, and the run of its units on the
// plan's threads. Only the arithmetic differs (the engine, its running sums
// and the adders of the schedule), so a precision's run is a class
// `Sums : TrialBlockRun<Sums, Engine>` giving
//   PrepareTrial(engine, channel, trial, prepared)  one channel's full trial,
//   AddBlock(engine, block, adder)                   the block's trials, in order,
//   Finish(engine, adder)                            the adder's results,
// and the steps call them in the schedule's order, which keeps the bits of
// the single-pair engine.
template <class Sums, class Engine>
class TrialBlockRun {
 public:
  int64_t Units() const { return schedule.Units(); }
  int64_t UnitsBefore(int64_t unit) const { return schedule.UnitsBefore(unit); }

  // `stopping` tells when the run stops, and waiting must end.
  void Run(Engine& engine, int64_t unit, const std::function<bool()>& stopping) {
    Sums& sums = static_cast<Sums&>(*this);
    const TrialBlockSchedule::Step step = schedule.StepOf(unit);
    switch (step.kind) {
      case TrialBlockSchedule::Kind::Prepare: {
        const int64_t trials = schedule.TrialsOf(step.block);
        const int64_t slot = step.index / trials;
        const int64_t offset = step.index % trials;
        const int32_t channel = plan.channels[static_cast<size_t>(slot)];
        sums.PrepareTrial(engine, channel, step.block * plan.trialsPerBlock + offset,
                          Prepared(step.block, slot, offset));
        break;
      }
      case TrialBlockSchedule::Kind::Add:
        if (!schedule.WaitForBlocks(step.index, step.block, stopping)) return;
        sums.AddBlock(engine, step.block, step.index);
        schedule.Added(step.index, step.block);
        break;
      case TrialBlockSchedule::Kind::Finish:
        sums.Finish(engine, step.index);
        break;
    }
  }

 protected:
  TrialBlockRun(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                const ChannelPair* pairs, const ScaledPairsResults& results,
                const ScaledRunPlan& run, int64_t adders)
      : signals(signals), pairs(pairs), results(results), plan(run.shared), bins(run.bins),
        fisherFlag(parameters.fisher ? 1 : 0),
        schedule(plan.fullTrials, plan.trialsPerBlock, plan.blockBuffers, Channels(),
                 adders),
        prepared(new double[static_cast<size_t>(plan.blockBuffers) * plan.blockBytes /
                            sizeof(double)]) {}

  double* Prepared(int64_t block, int64_t slot, int64_t offset) const {
    return prepared.get() +
           ((schedule.BufferOf(block) * Channels() + slot) * plan.trialsPerBlock + offset) *
               plan.preparedLength;
  }

  const ChannelSamples& signals;
  const ChannelPair* const pairs;
  const ScaledPairsResults& results;
  const SharedTrialSumsPlan& plan;
  const int32_t bins;
  const int32_t fisherFlag;
  TrialBlockSchedule schedule;

 private:
  int64_t Channels() const { return static_cast<int64_t>(plan.channels.size()); }

  // Buffer, then channel slot, then trial of the block.
  std::unique_ptr<double[]> prepared;
};

// Runs a precision's block run's units on plan.threads threads, each with
// its own engine on the plan's path, with what RunUnits promises about
// threads, failures and cancelling.
template <class Engine, class Sums>
void RunTrialBlocks(Sums& blockRun, const ScaledPairsParameters& parameters,
                    int64_t pairCount, const RunControl& control, const ScaledRunPlan& plan) {
  RunControl runControl = control;
  runControl.threads = plan.threads;
  UnitRun run;
  run.units = blockRun.Units();
  run.pairs = pairCount;
  const SimdPath path = plan.engine.path;
  run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> {
    return std::make_unique<ScaledEngineWorker<Sums, Engine>>(parameters, path, blockRun);
  };
  run.unitsBefore = [&](int64_t unit) { return blockRun.UnitsBefore(unit); };
  RunUnits(run, runControl);
}

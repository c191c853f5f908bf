#include "runner/SharedTrialSums.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engines/base/MemoryBudget.h"
#include "runner/ParallelUnits.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledEngineWorker.h"
#include "runner/ScaledRows.h"

namespace {

// The units of a run, in phases: a block's channel trials (one unit per
// channel and trial), a block's pairs (one unit per pair, the block's
// trials in order), and last one unit per pair making its results. Taken in
// the order
//   prepare 0, prepare 1, add 0, prepare 2, add 1, ..., add n-1, finish.
// Adding block k starts once block k is prepared, while block k-1 may still
// be added; preparing block k once its buffer's last block has been added.
// A pair adds its blocks in order: a unit waits, seldom, for the pair's
// previous block. Making the results waits for everything before.
class TrialBlockRun {
 public:
  TrialBlockRun(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                const ChannelPair* pairs, int64_t pairCount,
                const ScaledPairsResults& results, const ScaledRunPlan& run)
      : signals(signals), pairs(pairs), results(results), plan(run.shared),
        preparedLength(run.engine.preparedLength), bins(run.bins),
        fisherFlag(parameters.fisher ? 1 : 0),
        blocks((plan.fullTrials + plan.trialsPerBlock - 1) / plan.trialsPerBlock),
        blocksAdded(new std::atomic<int64_t>[static_cast<size_t>(pairCount)]) {
    prepared.reset(new double[static_cast<size_t>(plan.blockBuffers) * plan.blockBytes /
                              sizeof(double)]);
    const size_t running = static_cast<size_t>(pairCount) * static_cast<size_t>(bins);
    sums.reset(new float[running]());
    counts.reset(new int32_t[running]());
    for (int64_t p = 0; p < pairCount; ++p) blocksAdded[p].store(0, std::memory_order_relaxed);
    auto add = [&](Kind kind, int64_t block, int64_t units) {
      phases.push_back({kind, block, starts.back()});
      starts.push_back(starts.back() + units);
      if (kind == Kind::Prepare) prepareEnds.push_back(starts.back());
      if (kind == Kind::Add) addEnds.push_back(starts.back());
    };
    starts.push_back(0);
    add(Kind::Prepare, 0, Channels() * TrialsOf(0));
    for (int64_t k = 1; k < blocks; ++k) {
      add(Kind::Prepare, k, Channels() * TrialsOf(k));
      add(Kind::Add, k - 1, pairCount);
    }
    add(Kind::Add, blocks - 1, pairCount);
    add(Kind::Finish, blocks, pairCount);
  }

  int64_t Units() const { return starts.back(); }
  int64_t UnitsBefore(int64_t unit) const {
    const Phase& phase = phases[PhaseOf(unit)];
    const size_t block = static_cast<size_t>(phase.block);
    const size_t buffers = static_cast<size_t>(plan.blockBuffers);
    switch (phase.kind) {
      case Kind::Prepare: return block >= buffers ? addEnds[block - buffers] : 0;
      case Kind::Add: return prepareEnds[block];
      case Kind::Finish: return phase.start;
    }
    return phase.start;
  }

  // `stopping` tells when the run stops, and waiting must end.
  void Run(ScaledCorrelogram& engine, int64_t unit, const std::function<bool()>& stopping) {
    const size_t p = PhaseOf(unit);
    const Phase& phase = phases[p];
    const int64_t index = unit - starts[p];
    switch (phase.kind) {
      case Kind::Prepare: {
        const int64_t trials = TrialsOf(phase.block);
        const int64_t slot = index / trials;
        const int64_t offset = index % trials;
        const int32_t channel = plan.channels[static_cast<size_t>(slot)];
        engine.PrepareFullTrial(signals.channels[channel], signals.sampleCount,
                                phase.block * plan.trialsPerBlock + offset,
                                Prepared(phase.block, slot, offset));
        break;
      }
      case Kind::Add:
        if (!WaitForBlocks(index, phase.block, stopping)) return;
        AddBlock(engine, phase.block, index);
        blocksAdded[index].store(phase.block + 1);
        break;
      case Kind::Finish:
        Finish(engine, index);
        break;
    }
  }

 private:
  enum class Kind { Prepare, Add, Finish };
  struct Phase {
    Kind kind;
    int64_t block;
    int64_t start;
  };

  int64_t Channels() const { return static_cast<int64_t>(plan.channels.size()); }
  int64_t TrialsOf(int64_t block) const {
    return std::min(plan.trialsPerBlock, plan.fullTrials - block * plan.trialsPerBlock);
  }
  size_t PhaseOf(int64_t unit) const {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), unit) -
                               starts.begin() - 1);
  }
  double* Prepared(int64_t block, int64_t slot, int64_t offset) const {
    const int64_t buffer = block % plan.blockBuffers;
    return prepared.get() +
           ((buffer * Channels() + slot) * plan.trialsPerBlock + offset) * preparedLength;
  }
  float* SumsOf(int64_t pair) const { return sums.get() + pair * bins; }
  int32_t* CountsOf(int64_t pair) const { return counts.get() + pair * bins; }

  // Until the pair has added `block` blocks: the unit adding the last of
  // them was taken before this one, by a thread that finishes it unless the
  // run stops first. False when it does.
  bool WaitForBlocks(int64_t pair, int64_t block, const std::function<bool()>& stopping) const {
    for (int spins = 0; blocksAdded[pair].load() < block; ++spins) {
      if (stopping()) return false;
      if (spins < 64)
        std::this_thread::yield();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
  }

  void AddBlock(ScaledCorrelogram& engine, int64_t block, int64_t pair) {
    const ChannelPair channels = pairs[pair];
    const int64_t slotA = plan.slotOf[channels.first];
    const int64_t slotB = plan.slotOf[channels.second];
    const int32_t n = signals.sampleCount;
    for (int64_t offset = 0; offset < TrialsOf(block); ++offset)
      engine.AddPreparedTrial(signals.channels[channels.first], n,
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
  const int64_t blocks;
  // Buffer, then channel slot, then trial of the block.
  std::unique_ptr<double[]> prepared;
  std::unique_ptr<float[]> sums;  // running sums, pair by pair
  std::unique_ptr<int32_t[]> counts;
  std::unique_ptr<std::atomic<int64_t>[]> blocksAdded;  // per pair
  std::vector<Phase> phases;
  std::vector<int64_t> starts;       // first unit of each phase, then Units()
  std::vector<int64_t> prepareEnds;  // per block: units up to its preparing's end
  std::vector<int64_t> addEnds;      // ... and its adding's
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

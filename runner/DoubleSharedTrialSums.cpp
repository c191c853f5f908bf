/*
 * Computes scaled correlograms block by block: RunTrialBlocks drives one DoubleTrialBlockSums,
 * which prepares trials per channel, adds each block to ranges of a pair's bins and finishes each
 * range into the results. The running sums and counts live in that object, not in the engines, and
 * adders share them without a lock because each writes only its own bins. A range's blocks have to
 * be added in trial order, and its Finish has to follow its last block.
 */
#include "runner/SharedTrialSums.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "engines/base/BlockedSums.h"
#include "engines/base/MemoryBudget.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ScaledRows.h"
#include "runner/TrialBlockRun.h"
#include "runner/PairsChecks.h"

namespace {

// The double-precision block run: its adders are the lag split's units. The
// ranges of one pair add to the pair's one set of running sums and counts,
// each to its own bins only.
class DoubleTrialBlockSums
    : public TrialBlockRun<DoubleTrialBlockSums, ScaledCorrelogramDouble> {
 public:
  DoubleTrialBlockSums(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                       const ChannelPair* pairs, int64_t pairCount,
                       const ScaledPairsResults& results, const ScaledRunPlan& run)
      : TrialBlockRun(parameters, signals, pairs, results, run, run.shared.adders),
        split(run.split) {
    running.reserve(static_cast<size_t>(pairCount));
    for (int64_t p = 0; p < pairCount; ++p) running.emplace_back(bins);
    // The trailing () zeroes the counts. With 3 pairs of 201 bins there are 603 of them, and pair
    // 2 starts at 402.
    counts.reset(new int64_t[static_cast<size_t>(pairCount) * static_cast<size_t>(bins)]());
  }

  void PrepareTrial(ScaledCorrelogramDouble& engine, int32_t channel, int64_t trial,
                    double* out) const {
    engine.PrepareFullTrial(signals.doubleChannels[channel], signals.sampleCount, trial, out);
  }

  void AddBlock(ScaledCorrelogramDouble& engine, int64_t block, int64_t adder) {
    const int64_t pair = split.PairOf(adder);
    const BinRange range = split.BinsOf(adder);
    const ChannelPair channels = pairs[pair];
    // Prepared trials are kept per channel slot, so pairs that share a channel read the same
    // prepared data.
    const int64_t slotA = plan.slotOf[channels.first];
    const int64_t slotB = plan.slotOf[channels.second];
    const int32_t n = signals.sampleCount;
    // Trials are numbered across the whole run: with 8 trials per block, offset 3 of block 2 is
    // trial 19. Rising offsets keep the order the sums' bits depend on.
    for (int64_t offset = 0; offset < schedule.TrialsOf(block); ++offset)
      engine.AddPreparedTrial(signals.doubleChannels[channels.first], n,
                              signals.doubleChannels[channels.second], n, fisherFlag,
                              block * plan.trialsPerBlock + offset,
                              Prepared(block, slotA, offset), Prepared(block, slotB, offset),
                              range, running[static_cast<size_t>(pair)], CountsOf(pair));
  }

  void Finish(ScaledCorrelogramDouble& engine, int64_t adder) {
    const int64_t pair = split.PairOf(adder);
    const BinRange range = split.BinsOf(adder);
    const ChannelPair channels = pairs[pair];
    const int32_t n = signals.sampleCount;
    engine.FinishAfterFullTrials(signals.doubleChannels[channels.first], n,
                                 signals.doubleChannels[channels.second], n, fisherFlag,
                                 range, running[static_cast<size_t>(pair)], CountsOf(pair));
    PublishScaledRow(engine, pair, range, results);
  }

 private:
  int64_t* CountsOf(int64_t pair) const { return counts.get() + pair * bins; }

  // Refers into the caller's run plan, which has to outlive this object.
  const WorkSplit& split;
  std::vector<BlockedSums> running;  // per pair, zero at the start
  std::unique_ptr<int64_t[]> counts;  // per pair and bin
};

}  // namespace

void RunScaledDoubleWithSharedTrialSums(const ScaledPairsParameters& parameters,
                                        const ChannelSamples& signals,
                                        const ChannelPair* pairs, int64_t pairCount,
                                        const ScaledPairsResults& results,
                                        const RunControl& control, const ScaledRunPlan& plan) {
  // An adder's number is used directly as a unit of the split in AddBlock and Finish, so the two
  // counts must agree.
  if (!plan.shared.Possible() || plan.shared.adders != plan.split.Units())
    throw std::logic_error("shared trial sums run without a plan for them");
  RequireDoubleChannels(signals);
  // Asked before the constructor below allocates the sums and counts.
  EnsureMemoryFor(plan.shared.Bytes());
  DoubleTrialBlockSums blockRun(parameters, signals, pairs, pairCount, results, plan);
  RunTrialBlocks<ScaledCorrelogramDouble>(blockRun, parameters, pairCount, control, plan);
}

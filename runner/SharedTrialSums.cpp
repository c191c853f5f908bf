/*
 * Adds the trials of many pairs in single precision, block by block, into one float and one count
 * array laid out by pair. The block runner gets a run object that prepares channel trials, adds a
 * block to a pair and finishes a pair. Finishing reads what the adding left in the pair's row, so
 * it has to come after that pair's last block.
 */
#include "runner/SharedTrialSums.h"

#include <memory>
#include <stdexcept>

#include "engines/base/MemoryBudget.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledRows.h"
#include "runner/TrialBlockRun.h"

namespace {

// The single-precision block run: its adders are the pairs, each adding the
// block's trials for all its bins to float sums and int32 counts of its own.
class TrialBlockSums : public TrialBlockRun<TrialBlockSums, ScaledCorrelogram> {
 public:
  TrialBlockSums(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                 const ChannelPair* pairs, int64_t pairCount,
                 const ScaledPairsResults& results, const ScaledRunPlan& run)
      : TrialBlockRun(parameters, signals, pairs, results, run, pairCount) {
    const size_t running = static_cast<size_t>(pairCount) * static_cast<size_t>(bins);
    // The trailing parentheses zero both arrays; AddBlock accumulates into them and never sets a
    // starting value.
    sums.reset(new float[running]());
    counts.reset(new int32_t[running]());
  }

  void PrepareTrial(ScaledCorrelogram& engine, int32_t channel, int64_t trial,
                    double* out) const {
    engine.PrepareFullPiece(signals.channels[channel], signals.sampleCount, trial, out);
  }

  // Float sums depend on the order of adding, so a pair's blocks must arrive in ascending order,
  // as the offsets within a block do here. With 16 trials per block, offset 3 of block 2 is trial
  // 35.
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

 private:
  // Rows do not overlap, so different pairs can be added at the same time: with 201 bins, pair 3
  // starts at element 603.
  float* SumsOf(int64_t pair) const { return sums.get() + pair * bins; }
  int32_t* CountsOf(int64_t pair) const { return counts.get() + pair * bins; }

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
  // Checked before the run object is built, because its constructor allocates the running sums.
  EnsureMemoryFor(plan.shared.Bytes());
  TrialBlockSums blockRun(parameters, signals, pairs, pairCount, results, plan);
  RunTrialBlocks<ScaledCorrelogram>(blockRun, parameters, pairCount, control, plan);
}

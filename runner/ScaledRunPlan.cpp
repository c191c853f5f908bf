#include "runner/ScaledRunPlan.h"

#include <algorithm>

#include "engines/base/BlockedSums.h"
#include "engines/base/MemoryBudget.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ParallelUnits.h"

namespace {

// Shared trial sums.
//
// Prepared trials of one block, all channels together, are kept below this
// (and to the trials of at most MostTrialsPerBlock): they are read by every
// thread while the block's pairs run, so they should stay in the caches. On
// the `array` benchmark one thread ran about a tenth faster with blocks of
// 2 MiB than of 8 MiB.
constexpr uint64_t BlockBytesLimit = uint64_t{2} << 20;
constexpr int64_t MostTrialsPerBlock = 16;
constexpr int64_t BlockBuffers = 3;
// Pairs per thread below which the end of each block, where threads run out
// of pairs, would cost more than preparing again saves.
constexpr int64_t LeastPairsPerThread = 4;
// In double precision a pair's lag ranges add their blocks side by side, and
// the next block's preparing fills the threads in between: one range per
// thread still prepares less than the lag split, where each range prepares
// the pair's trials again.
constexpr int64_t LeastRangesPerThread = 1;

// Trial team.
//
// Slots of the ring per thread: enough that a thread held up for a few
// trials' time costs the others nothing.
constexpr int64_t SlotsPerThread = 4;
// Trials per thread below which the end of each pair, where threads run out
// of trials, would cost more than sharing out lags.
constexpr int64_t LeastTrialsPerThread = 8;
// The most the ring may hold; beyond it lags are shared out instead.
constexpr uint64_t RingBytesLimit = uint64_t{64} << 20;

// `preparedLength` and `fullTrials` are those of the run's precision; the
// double-precision adders are the units of `split`.
SharedTrialSumsPlan SharedPlanFor(const ScaledPairsParameters& parameters,
                                  const ChannelSamples& signals, const ChannelPair* pairs,
                                  int64_t pairCount, int64_t preparedLength,
                                  int64_t fullTrials, const WorkSplit& split, int32_t bins) {
  SharedTrialSumsPlan plan;
  if (pairCount < 1 || signals.sampleCounts != nullptr || preparedLength == 0) return plan;
  if (fullTrials < 1) return plan;
  plan.fullTrials = fullTrials;
  plan.preparedLength = preparedLength;
  const bool wide = parameters.precision == Precision::Double;
  plan.adders = wide ? split.Units() : pairCount;
  plan.slotOf.assign(static_cast<size_t>(signals.channelCount), -1);
  for (int64_t p = 0; p < pairCount; ++p)
    for (const int32_t c : {pairs[p].first, pairs[p].second})
      if (plan.slotOf[c] < 0) {
        plan.slotOf[c] = static_cast<int32_t>(plan.channels.size());
        plan.channels.push_back(c);
      }
  const uint64_t channels = plan.channels.size();
  const uint64_t trialBytes =
      channels * static_cast<uint64_t>(preparedLength) * sizeof(double);
  plan.trialsPerBlock = std::clamp<int64_t>(
      static_cast<int64_t>(BlockBytesLimit / std::max<uint64_t>(trialBytes, 1)), 1,
      std::min(MostTrialsPerBlock, fullTrials));
  plan.blockBuffers = BlockBuffers;
  plan.blockBytes = static_cast<uint64_t>(plan.trialsPerBlock) * trialBytes;
  // Single precision: a float sum and a 32-bit count per bin; double: the
  // levels of BlockedSums and a 64-bit count.
  const uint64_t perBin = wide ? BlockedSums::BytesFor(1) + sizeof(int64_t)
                               : sizeof(float) + sizeof(int32_t);
  const uint64_t perPair = wide ? sizeof(BlockedSums) : 0;
  plan.runningBytes =
      static_cast<uint64_t>(pairCount) * (static_cast<uint64_t>(bins) * perBin + perPair) +
      static_cast<uint64_t>(plan.adders) * sizeof(int64_t);
  return plan;
}

// A single-precision record is the engine's record of a piece's terms; a
// double-precision one is a whole trial's sums and counts of every bin,
// which any engine can make.
ScaledTrialTeamPlan TeamPlanFor(const ScaledPairsParameters& parameters,
                                const ChannelSamples& signals, const ChannelPair* pairs,
                                int64_t pairCount, const ScaledCorrelogram::Sizes& engine,
                                int32_t bins, int32_t threads) {
  ScaledTrialTeamPlan plan;
  const bool wide = parameters.precision == Precision::Double;
  if (pairCount < 1 || (!wide && engine.recordLength == 0)) return plan;
  const int32_t T = parameters.trialLength;
  int64_t trials = -1;
  for (int64_t p = 0; p < pairCount; ++p) {
    const int32_t countA = signals.CountOf(pairs[p].first);
    const int32_t countB = signals.CountOf(pairs[p].second);
    const int64_t full =
        wide ? ScaledCorrelogramDouble::FullTrialCountFor(T, countA, countB)
             : ScaledCorrelogram::FullPieceCountFor(parameters.segmentSize, parameters.window,
                                                    T, countA, countB);
    if (trials >= 0 && full != trials) return plan;
    trials = full;
  }
  if (trials < 1) return plan;
  plan.trialsPerPair = trials;
  plan.slots = SlotsPerThread * threads;
  // Every slot's, and two for each thread: its own trial and one it takes
  // up again for a thread held up.
  plan.buffers = plan.slots + 2 * int64_t{threads};
  const uint64_t recordBytes =
      wide ? static_cast<uint64_t>(bins) * (sizeof(double) + sizeof(int64_t))
           : static_cast<uint64_t>(engine.recordLength) * sizeof(float);
  plan.ringBytes = static_cast<uint64_t>(plan.buffers) * recordBytes;
  return plan;
}

// Why shared trial sums would not pay or cannot be had; empty when they
// are the way. `adders` are the run's units otherwise, each preparing its
// pair's trials: pairs in single precision, ranges of pairs' lags in
// double.
std::string WhyNotSharedSums(const ScaledRunPlan& plan, const ChannelSamples& signals,
                             int64_t adders, const char* adderName, int64_t leastPerThread,
                             int64_t preparedLength, const ScaledRunMachine& machine) {
  if (adders < leastPerThread * std::max(plan.threads, 1))
    return "fewer than " + std::to_string(leastPerThread) + " " + adderName + " per thread";
  if (!plan.shared.Possible()) {
    if (signals.sampleCounts != nullptr) return "channels of their own lengths";
    if (preparedLength == 0) return "trials of these sizes cannot be prepared";
    return "no full trial";
  }
  // Each adder prepares two trials where it runs alone; shared, the
  // channels prepare one each. Below about one and a half uses per channel
  // the phases cost more than they save.
  if (4 * adders < 3 * static_cast<int64_t>(plan.shared.channels.size()))
    return std::string("too few ") + adderName + " per channel";
  const uint64_t available = machine.availableBytes != nullptr ? machine.availableBytes() : 0;
  if (available != 0 && plan.shared.Bytes() > available / 4)
    return "prepared trials and running sums would take over a quarter of the memory";
  return {};
}

// Why a trial team would not pay or cannot be had; empty when it is the
// way.
std::string WhyNotTeam(const ScaledRunPlan& plan, bool wide) {
  if (plan.threads < 2) return "one thread";
  if (plan.split.ChunksPerPair() < 2) return "every thread has whole pairs";
  if (!plan.team.Possible())
    return !wide && plan.engine.recordLength == 0 ? "trials of these sizes cannot be recorded"
                                         : "the pairs' full trials differ or are none";
  if (plan.team.trialsPerPair < LeastTrialsPerThread * plan.threads)
    return "fewer than " + std::to_string(LeastTrialsPerThread) + " full trials per thread";
  if (plan.team.ringBytes > RingBytesLimit) return "records too large for the ring";
  return {};
}

// "N full trials", or where the single-precision engine takes long trials
// in pieces "N pieces of full trials".
std::string FullPiecesText(const ScaledPairsParameters& parameters, int64_t pieces) {
  const int32_t T = parameters.trialLength;
  const bool whole =
      parameters.precision == Precision::Double ||
      ScaledCorrelogram::FullPieceCountFor(parameters.segmentSize, parameters.window, T, T, T) == 1;
  return std::to_string(pieces) + (whole ? " full trials" : " pieces of full trials");
}

}  // namespace

const char* ScaledStrategyName(ScaledStrategy strategy) {
  switch (strategy) {
    case ScaledStrategy::LagSplit: return "lag split";
    case ScaledStrategy::TrialTeam: return "trial team";
    case ScaledStrategy::SharedTrialSums: return "shared trial sums";
  }
  return "unknown";
}

ScaledRunMachine ScaledRunMachine::Now() { return {SelectedSimdPath(), AvailableMemoryBytes}; }

ScaledRunPlan PlanScaledRun(const ScaledPairsParameters& parameters,
                            const ChannelSamples& signals, const ChannelPair* pairs,
                            int64_t pairCount, const RunControl& control,
                            const ScaledRunMachine& machine) {
  ScaledRunPlan plan;
  plan.threads = ThreadsFor(control.threads, UnlimitedUnits);
  plan.bins = 2 * parameters.window + 1;
  plan.engine = ScaledCorrelogram::SizesFor(parameters.segmentSize, parameters.window,
                                            parameters.trialLength, machine.path);
  plan.split = WorkSplit(pairCount, parameters.window, parameters.trialLength, plan.threads);
  const bool wide = parameters.precision == Precision::Double;
  const int64_t preparedLength =
      wide ? ScaledCorrelogramDouble::PreparedLengthFor(parameters.segmentSize,
                                                        parameters.window,
                                                        parameters.trialLength,
                                                        plan.engine.path)
           : plan.engine.preparedLength;
  const int64_t fullTrials =
      wide ? ScaledCorrelogramDouble::FullTrialCountFor(parameters.trialLength,
                                                        signals.sampleCount,
                                                        signals.sampleCount)
           : ScaledCorrelogram::FullPieceCountFor(parameters.segmentSize, parameters.window,
                                                  parameters.trialLength, signals.sampleCount,
                                                  signals.sampleCount);
  // Double precision's shared sums are added by lag ranges, which prepare
  // nothing themselves: cut for that.
  const WorkSplit sharedSplit =
      wide ? WorkSplit(pairCount, parameters.window, parameters.trialLength, plan.threads, 0.0)
           : plan.split;
  plan.shared = SharedPlanFor(parameters, signals, pairs, pairCount, preparedLength, fullTrials,
                              sharedSplit, plan.bins);
  plan.team =
      TeamPlanFor(parameters, signals, pairs, pairCount, plan.engine, plan.bins, plan.threads);
  const std::string threads = " on " + std::to_string(plan.threads) + " thread(s)";
  if (pairCount == 0) {
    plan.reason = "no pairs";
    return plan;
  }

  // Few pairs on many threads: sharing out each pair's trials prepares every
  // trial once, where sharing out its lags prepares it once per range.
  const std::string noTeam = WhyNotTeam(plan, wide);
  const std::string teamReason =
      std::to_string(pairCount) + " pair(s)" + threads + " would each be cut into " +
      std::to_string(plan.split.ChunksPerPair()) + " lag ranges: their " +
      FullPiecesText(parameters, plan.team.trialsPerPair) + " shared out instead";
  // In double precision a team's ranges of lags add whole trials' sums,
  // which keeps every thread recording, where shared sums' lag ranges wait
  // for each other at every block's end: the team goes first. One range on
  // each side of lag zero prepares each trial once anyway (see below), and
  // on the `wide` benchmark the two ranges were a little the faster.
  const bool twoRanges = plan.split.ChunksPerPair() == 2;
  if (wide && !twoRanges && noTeam.empty()) {
    plan.strategy = ScaledStrategy::TrialTeam;
    plan.memoryBytes = plan.team.ringBytes;
    plan.reason = teamReason + " (double precision)";
    return plan;
  }

  // Many pairs, or in double precision many lag ranges: each channel's
  // trials prepared once for all its pairs.
  const std::string noSharedSums =
      wide ? (twoRanges
                  // One range on each side of lag zero: each prepares only
                  // its side's sums, so each trial is prepared once anyway,
                  // and on the `wide` benchmark the lag split was the faster.
                  ? std::string("two lag ranges per pair prepare each trial once already")
                  : WhyNotSharedSums(plan, signals, sharedSplit.Units(), "lag ranges",
                                     LeastRangesPerThread, preparedLength, machine))
           : WhyNotSharedSums(plan, signals, pairCount, "pairs", LeastPairsPerThread,
                              preparedLength, machine);
  if (noSharedSums.empty()) {
    plan.strategy = ScaledStrategy::SharedTrialSums;
    plan.split = sharedSplit;
    plan.memoryBytes = plan.shared.Bytes();
    plan.reason = std::to_string(pairCount) + " pairs of " +
                  std::to_string(plan.shared.channels.size()) + " channels" + threads +
                  ": each channel's " + FullPiecesText(parameters, plan.shared.fullTrials) +
                  " prepared once for all its pairs" +
                  (wide ? " (double precision, " + std::to_string(plan.split.ChunksPerPair()) +
                              " lag range(s) per pair)"
                        : std::string());
    return plan;
  }
  if (!wide && noTeam.empty()) {
    plan.strategy = ScaledStrategy::TrialTeam;
    plan.memoryBytes = plan.team.ringBytes;
    plan.reason = teamReason;
    return plan;
  }
  plan.strategy = ScaledStrategy::LagSplit;
  plan.reason = (wide ? "double precision: " : "") + std::to_string(plan.split.ChunksPerPair()) +
                " lag range(s) per pair" + threads + "; no shared trial sums: " + noSharedSums +
                "; no trial team: " + noTeam;
  return plan;
}

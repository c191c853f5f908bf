#include "runner/CallMemory.h"

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "engines/scaled/ScaledFastPath.h"
#include "runner/ParallelUnits.h"
#include "runner/ScaledRunPlan.h"
#include "runner/WorkSplit.h"

namespace {

// `engines` single-precision scaled engines on `path`: their arrays grow
// with the window, their fast path's scratch with the piece of a trial it
// works through, which the window lengthens too.
void AddScaledEngines(MemoryEstimate& estimate, uint64_t engines, int32_t S, int32_t W,
                      int32_t T, SimdPath path) {
  const uint64_t arrays = ScaledCorrelogram::BytesFor(S, W, T, SimdPath::Plain);
  const uint64_t all = ScaledCorrelogram::BytesFor(S, W, T, path);
  const ScaledFastPath::Layout layout = ScaledFastPath::LayoutFor(S, W, T);
  estimate.Add("the engines' arrays", SaturatingProduct(engines, arrays), MemoryCause::Window);
  estimate.Add("the engines' scratch", SaturatingProduct(engines, all - arrays),
               2 * int64_t{layout.maxShift} >= layout.pieceSpan ? MemoryCause::Window
                                                                : MemoryCause::TrialLength);
}

// Double-precision and classic engines hold per-bin arrays and scratch that
// grows with the window alone.
void AddEngines(MemoryEstimate& estimate, uint64_t engines, uint64_t bytesEach) {
  estimate.Add("the engines", SaturatingProduct(engines, bytesEach), MemoryCause::Window);
}

}  // namespace

MemoryEstimate ScaledCallMemory(int32_t S, int32_t W, int32_t T, int64_t countA,
                                int64_t countB) {
  MemoryEstimate estimate;
  AddSampleCopies(estimate, "the converted samples",
                  static_cast<uint64_t>(countA > 0 ? countA : 0) +
                      static_cast<uint64_t>(countB > 0 ? countB : 0),
                  sizeof(float));
  AddScaledEngines(estimate, 1, S, W, T, SelectedSimdPath());
  return estimate;
}

MemoryEstimate ClassicCallMemory(int32_t W, int32_t T, int64_t countA, int64_t countB) {
  MemoryEstimate estimate;
  AddSampleCopies(estimate, "the converted samples",
                  static_cast<uint64_t>(countA > 0 ? countA : 0) +
                      static_cast<uint64_t>(countB > 0 ? countB : 0),
                  sizeof(float));
  AddEngines(estimate, 1, ClassicCorrelogram::BytesFor(W, T));
  return estimate;
}

MemoryEstimate ScaledPairsRunMemory(const ScaledPairsParameters& parameters,
                                    const ChannelSamples& signals, const ChannelPair* pairs,
                                    int64_t pairCount, const RunControl& control) {
  MemoryEstimate estimate;
  if (pairCount <= 0) return estimate;
  const ScaledRunPlan plan = PlanScaledRun(parameters, signals, pairs, pairCount, control);
  const int32_t S = parameters.segmentSize, W = parameters.window, T = parameters.trialLength;
  if (parameters.precision == Precision::Double) {
    AddEngines(estimate, ThreadsFor(plan.threads, plan.split.Units()),
               ScaledCorrelogramDouble::BytesFor(S, W, T));
    return estimate;
  }
  const uint64_t bins = static_cast<uint64_t>(plan.bins);
  switch (plan.strategy) {
    case ScaledStrategy::LagSplit:
      AddScaledEngines(estimate, ThreadsFor(plan.threads, plan.split.Units()), S, W, T,
                       plan.engine.path);
      break;
    case ScaledStrategy::TrialTeam:
      // The threads' engines, the one that adds the records, the ring of
      // records, and the pair's running sums and counts.
      AddScaledEngines(estimate,
                       uint64_t{1} + ThreadsFor(plan.threads, plan.team.trialsPerPair), S, W,
                       T, plan.engine.path);
      estimate.Add("the trial team's records", plan.team.ringBytes, MemoryCause::TrialLength);
      estimate.Add("the running sums", bins * (sizeof(float) + sizeof(int32_t)),
                   MemoryCause::Window);
      break;
    case ScaledStrategy::SharedTrialSums:
      AddScaledEngines(estimate, ThreadsFor(plan.threads, UnlimitedUnits), S, W, T,
                       plan.engine.path);
      estimate.Add("the prepared trials",
                   SaturatingProduct(static_cast<uint64_t>(plan.shared.blockBuffers),
                                     plan.shared.blockBytes),
                   MemoryCause::TrialLength);
      estimate.Add("the pairs' running sums", plan.shared.runningBytes,
                   bins >= static_cast<uint64_t>(pairCount) ? MemoryCause::Window
                                                            : MemoryCause::Pairs);
      break;
  }
  return estimate;
}

MemoryEstimate ClassicPairsRunMemory(const ClassicPairsParameters& parameters,
                                     int64_t pairCount, const RunControl& control) {
  MemoryEstimate estimate;
  if (pairCount <= 0) return estimate;
  const WorkSplit split(pairCount, parameters.window, parameters.trialLength,
                        ThreadsFor(control.threads, UnlimitedUnits));
  const uint64_t engines = ThreadsFor(control.threads, split.Units());
  AddEngines(estimate, engines,
             parameters.precision == Precision::Double
                 ? ClassicCorrelogramDouble::BytesFor(parameters.window, parameters.trialLength)
                 : ClassicCorrelogram::BytesFor(parameters.window, parameters.trialLength));
  return estimate;
}

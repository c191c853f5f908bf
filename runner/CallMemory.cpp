#include "runner/CallMemory.h"

#include <algorithm>
#include <vector>

#include "engines/base/BlockedSums.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "engines/scaled/ScaledFastPath.h"
#include "runner/ParallelUnits.h"
#include "runner/ScaledRunPlan.h"
#include "runner/Significance.h"
#include "runner/SignificancePreparing.h"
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
  const uint64_t bins = static_cast<uint64_t>(plan.bins);
  const bool wide = parameters.precision == Precision::Double;
  auto addEngines = [&](uint64_t engines) {
    if (wide)
      AddEngines(estimate, engines, ScaledCorrelogramDouble::BytesFor(S, W, T));
    else
      AddScaledEngines(estimate, engines, S, W, T, plan.engine.path);
  };
  switch (plan.strategy) {
    case ScaledStrategy::LagSplit:
      addEngines(ThreadsFor(plan.threads, plan.split.Units()));
      break;
    case ScaledStrategy::TrialTeam:
      // The threads' engines, the one that adds the records (or in double
      // precision finishes each pair), the ring of records, and the pair's
      // running sums and counts. A single-precision record grows with the
      // trial, a double-precision one (a trial's sums and counts) with the
      // window.
      addEngines(uint64_t{1} + ThreadsFor(plan.threads, plan.team.trialsPerPair));
      estimate.Add("the trial team's records", plan.team.ringBytes,
                   wide ? MemoryCause::Window : MemoryCause::TrialLength);
      estimate.Add("the running sums",
                   wide ? BlockedSums::BytesFor(plan.bins) + bins * sizeof(int64_t)
                        : bins * (sizeof(float) + sizeof(int32_t)),
                   MemoryCause::Window);
      break;
    case ScaledStrategy::SharedTrialSums:
      addEngines(ThreadsFor(plan.threads, UnlimitedUnits));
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

namespace {

uint64_t Positive(int64_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

// pairs x rows x bins doubles, caused by the largest of the three factors.
void AddRows(MemoryEstimate& estimate, const char* what, uint64_t arrays, int64_t pairs,
             int64_t rows, int64_t bins, MemoryCause rowCause) {
  const uint64_t bytes = SaturatingProduct(
      SaturatingProduct(SaturatingProduct(arrays, Positive(pairs)), Positive(rows)),
      SaturatingProduct(Positive(bins), sizeof(double)));
  MemoryCause cause = rowCause;
  if (bins >= rows && bins >= pairs) cause = MemoryCause::Window;
  else if (pairs > rows) cause = MemoryCause::Pairs;
  estimate.Add(what, bytes, cause, MemoryPhase::Call);
}

// One PairingEngine's engine, in bytes.
uint64_t PairingEngineBytes(const CorrelogramParameters& p) {
  const int32_t S = p.segmentSize, W = p.window, T = p.trialLength;
  const bool wide = p.precision == Precision::Double;
  if (p.kind == CorrelogramKind::Scaled)
    return wide ? ScaledCorrelogramDouble::BytesFor(S, W, T)
                : ScaledCorrelogram::BytesFor(S, W, T, SelectedSimdPath());
  return wide ? ClassicCorrelogramDouble::BytesFor(W, T) : ClassicCorrelogram::BytesFor(W, T);
}

}  // namespace

MemoryEstimate SignificanceRunMemory(const CorrelogramParameters& parameters,
                                     const SignificanceOptions& options,
                                     const ChannelSamples& signals, const ChannelPair* pairs,
                                     int64_t pairCount, const RunControl& control) {
  MemoryEstimate estimate;
  // A pair outside the recording is refused by the run itself.
  for (int64_t p = 0; p < pairCount; ++p)
    for (const int32_t channel : {pairs[p].first, pairs[p].second})
      if (channel < 0 || channel >= signals.channelCount) return estimate;
  if (pairCount <= 0) return estimate;
  const int64_t bins = parameters.Bins();
  const int64_t T = parameters.trialLength;
  const int64_t surrogates = std::max<int64_t>(options.surrogates, 0);
  int64_t mostFull = 0, mostTrials = 0, groups = 0, trialUnits = 0;
  std::vector<int64_t> fullTrials;
  for (int64_t p = 0; p < pairCount; ++p) {
    const int64_t K =
        SharedFullTrialCount(parameters, signals.CountOf(pairs[p].first), signals.CountOf(pairs[p].second));
    const int64_t trials = CorrelogramTrialCount(parameters, signals.CountOf(pairs[p].first),
                                                 signals.CountOf(pairs[p].second));
    mostFull = std::max(mostFull, K);
    mostTrials = std::max(mostTrials, trials);
    trialUnits += trials;
    const int64_t shifts =
        options.allShifts ? std::max<int64_t>(K - 1, 0) : static_cast<int64_t>(options.shifts.size());
    groups += (shifts + PredictorShiftsPerUnit - 1) / PredictorShiftsPerUnit;
    fullTrials.push_back(K);
  }

  // Each unit of work is a pair's correlograms, one trial, a group of shifts
  // or one surrogate; no more threads run than there are units.
  const int64_t units =
      pairCount + trialUnits + groups + static_cast<int64_t>(std::min<uint64_t>(
                                            SaturatingProduct(Positive(pairCount), Positive(surrogates)),
                                            uint64_t{1} << 62));
  const uint64_t threads = ThreadsFor(control.threads, units);
  const bool wide = parameters.precision == Precision::Double;
  AddEngines(estimate, threads, PairingEngineBytes(parameters));
  AddSampleCopies(estimate, "the engines' reordered second signals",
                  SaturatingProduct(threads, Positive(mostFull * T)),
                  wide ? sizeof(double) : sizeof(float));
  estimate.Add("the engines' running sums",
               SaturatingProduct(threads, Positive(bins) * (sizeof(float) + sizeof(int32_t))),
               MemoryCause::Window);
  // The run pairs trials at least for the full trials' correlograms.
  const SignificancePreparing preparing =
      PlanSignificancePreparing(parameters, pairs, pairCount, fullTrials, signals.channelCount);
  if (preparing.length > 0)
    estimate.Add("the prepared trials", preparing.Bytes(), MemoryCause::Samples);

  // The rows the run fills and the results: the correlograms, those of the
  // full trials and the predictors; the trials' sums and counts; the
  // predictor groups' sums and counts; the surrogates; ten result rows.
  AddRows(estimate, "the correlograms and predictors", 3, pairCount, 1, bins, MemoryCause::Pairs);
  AddRows(estimate, "the per-trial sums and counts", 2, pairCount, mostTrials, bins,
          MemoryCause::Samples);
  AddRows(estimate, "the predictor's shift sums", 2, 1, groups, bins, MemoryCause::Samples);
  AddRows(estimate, "the surrogates", 1, pairCount, surrogates, bins, MemoryCause::Surrogates);
  AddRows(estimate, "the results", 10, pairCount, 1, bins, MemoryCause::Pairs);
  // The statistics' scratch: a column of the surrogates, their deviations
  // and those sorted, and the jackknife's estimates of every trial.
  estimate.Add("the statistics' scratch",
               SaturatingSum(SaturatingProduct(3 * Positive(surrogates), sizeof(double)),
                             SaturatingProduct(SaturatingProduct(Positive(mostTrials), Positive(bins)),
                                               sizeof(double))),
               surrogates >= mostTrials * bins ? MemoryCause::Surrogates : MemoryCause::Samples,
               MemoryPhase::Call);
  return estimate;
}

MemoryEstimate GatheredSurrogatesMemory(int64_t pairs, int64_t surrogates, int64_t bins) {
  MemoryEstimate estimate;
  AddRows(estimate, "the surrogates gathered and joined", 2, pairs, surrogates, bins,
          MemoryCause::Surrogates);
  estimate.Add("the statistics' scratch",
               SaturatingProduct(3 * Positive(surrogates), sizeof(double)),
               MemoryCause::Surrogates, MemoryPhase::Call);
  return estimate;
}

/*
 * Computes the scaled correlograms of many channel pairs in one call and returns matrices with a
 * row per pair and a column per lag. Parameters, options and the number of results are checked
 * before the signals and pairs are converted, and a memory estimate is made along the way. The
 * pairs run and the optional per-trial run then fill results held by local objects, which reach
 * plhs only after both have finished.
 */
#include "frontends/mex/velloric/VelloricPairsGateway.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/HostConversion.h"
#include "frontends/mex/host/PairsArguments.h"
#include "frontends/mex/host/ParameterArguments.h"
#include "frontends/mex/host/PairsRunErrors.h"
#include "frontends/mex/host/PerTrialResults.h"
#include "runner/CallMemory.h"
#include "runner/ScaledPairs.h"

namespace {

// InThreads is 6, which makes it both the number of required arguments and the position where the
// optional ones begin.
enum Argument {
  InScaleSegmentSize,
  InCorrelationWindow,
  InTrialLength,
  InSignals,
  InPairs,
  InUseFisherZTransform,
  InThreads,
  ArgumentCount
};
// The enumerators also serve as counts: OutTrialSums is 3, the number of results without
// 'PerTrial', and ResultCount is 5, the number with it.
enum Result { OutCorrelograms, OutSums, OutCounts, OutTrialSums, OutTrialCounts, ResultCount };

constexpr char Function[] = "VelloricPairs";

const char* const Names[] = {"ScaleSegmentSize", "CorrelationWindow", "TrialLength", "Signals",
                             "Pairs", "UseFisherZTransform", "Threads"};
// The positions tell ReadScaledParameters where its four values are; Signals and Pairs lie between
// them and are read separately.
const ParameterArguments Parameters{Function, Names, InScaleSegmentSize, InCorrelationWindow,
                                    InTrialLength, InUseFisherZTransform};

ArgumentName NameOf(Argument argument) { return NameAt(Parameters, argument); }

// The values of the window and trial length are put into the text, while the signals and pairs are
// only named.
MemoryArgumentNames MemoryNames(int64_t window, int64_t trialLength) {
  return {Describe(NameOf(InSignals)),
          "CorrelationWindow = " + std::to_string(window),
          "TrialLength = " + std::to_string(trialLength), Describe(NameOf(InPairs)), ""};
}

}  // namespace

void VelloricPairsGateway(int nlhs, mxArray* plhs[], int nrhs,
                          const mxArray* prhs[]) {
  // Only the lower bound is tested here, because the options after the sixth argument make the
  // upper one variable.
  if (nrhs < InThreads)
    throw HostArgumentError(BadUsage,
                            "expects 6 or 7 arguments: [Correlograms, Sums, "
                            "Counts] = VelloricPairs(ScaleSegmentSize, CorrelationWindow, "
                            "TrialLength, Signals, Pairs, UseFisherZTransform [, Threads]), "
                            "and the options 'Threads', n, 'Precision', 'single' or "
                            "'double' and 'PerTrial', true after them. See help VelloricPairs.");
  CheckPairsOptionNames(nrhs, prhs, InThreads, Function);

  // The cheap checks first: nothing is converted before all have passed.
  const ParameterValues values = ReadScaledParameters(prhs, Parameters);
  // Held in 64 bits, so 2 * W + 1 below is formed without overflow before it is narrowed; W = 80
  // gives 161 bins.
  const int64_t S = values.segmentSize, W = values.window, T = values.trialLength;
  const int64_t fisher = values.mode;
  const PairsOptions options = ReadPairsOptions(nrhs, prhs, InThreads, Function);
  // The limit depends on 'PerTrial', so the options have to be read first. Asking for 4 results is
  // refused without it and accepted with it.
  if (nlhs > (options.perTrial ? ResultCount : OutTrialSums))
    throw HostArgumentError(BadUsage, options.perTrial
                                          ? "returns at most 5 results: Correlograms, Sums, "
                                            "Counts, TrialSums and TrialCounts."
                                          : "returns at most 3 results: Correlograms, Sums and "
                                            "Counts; 'PerTrial', true adds TrialSums and "
                                            "TrialCounts.");
  RunControl control;
  control.threads = options.threads;
  const auto bins = static_cast<int32_t>(2 * W + 1);
  // Without 'PerTrial' the bound is 0, which turns the per-trial part of the estimate below into
  // zero rows.
  const int64_t trialBound = options.perTrial ? TrialCountBound(prhs[InSignals], T) : 0;
  const ScaledPairsParameters parameters{static_cast<int32_t>(S), static_cast<int32_t>(W),
                                         static_cast<int32_t>(T), fisher == 1,
                                         options.precision};
  // The callback makes the estimate from the signals' shape and the list of pairs, as the run's
  // cost and the height of the results depend on both.
  const PairsInput input = ReadSignalsAndPairs(
      prhs[InSignals], NameOf(InSignals), prhs[InPairs], NameOf(InPairs), options.precision,
      [&](const ChannelSamples& shape, const std::vector<ChannelPair>& pairs) {
        const auto P = static_cast<int64_t>(pairs.size());
        MemoryEstimate estimate =
            ScaledPairsRunMemory(parameters, shape, pairs.data(), P, control);
        AddHostResults(estimate, OutTrialSums, P, bins);
        // 'PerTrial': sums and counts of every pair's every trial.
        AddHostResults(estimate, 2, P * trialBound, bins);
        return estimate;
      },
      MemoryNames(W, T));
  const auto P = static_cast<int64_t>(input.pairs.size());
  // Each result has P rows and one column per bin, matching the P x bins matrices counted in the
  // estimate.
  HostResult correlograms(P, bins);
  HostResult sums(P, bins);
  HostResult counts(P, bins);

  // In column-major storage the bins of one pair lie P elements apart, so P goes along with each
  // pointer. With 3 pairs, bin 2 of pair 1 is element 1 + 2 * 3 = 7.
  const ScaledPairsResults results{ColumnMajorResult(correlograms.Data(), P),
                                   ColumnMajorResult(sums.Data(), P),
                                   ColumnMajorResult(counts.Data(), P), mxGetNaN()};
  PerTrialResults perTrial(ScaledCorrelogramParameters(parameters), input, options.perTrial);
  HostInterrupts interrupts;
  // Both runs share one interrupt watcher and one error report; an error that leaves this call
  // skips the stores below, so plhs stays unset.
  RunReportingErrors(Function, interrupts, [&] {
    const RunControl withLines = WithProgressLines(control, Function, interrupts);
    RunScaledPairs(parameters, input.View(), input.pairs.data(), P, results, withLines);
    perTrial.Run(input, withLines);
  });
  // Stored even when nlhs is 0, because the host still provides the first slot and shows it as
  // ans.
  correlograms.StoreIn(&plhs[OutCorrelograms]);
  // Slots beyond nlhs do not exist in plhs, so a result that was not asked for gets a null pointer
  // instead of an address.
  sums.StoreIn(nlhs > OutSums ? &plhs[OutSums] : nullptr);
  counts.StoreIn(nlhs > OutCounts ? &plhs[OutCounts] : nullptr);
  perTrial.StoreIn(nlhs > OutTrialSums ? &plhs[OutTrialSums] : nullptr,
                   nlhs > OutTrialCounts ? &plhs[OutTrialCounts] : nullptr);
}

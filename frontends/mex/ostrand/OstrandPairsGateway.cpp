/*
 * Computes classic correlograms for many channel pairs and returns them as a P x (2W+1) matrix,
 * with per-trial sums and counts as two further results on request. Usage, parameters and options
 * are checked before ReadSignalsAndPairs converts anything, and a callback gives it the memory
 * estimate once the pairs are known. Both runs share one progress and interrupt control, and the
 * result slots are filled after they finish.
 */
#include "frontends/mex/ostrand/OstrandPairsGateway.h"

#include <cstdint>
#include <string>
#include <vector>

#include "runner/CallMemory.h"
#include "runner/ClassicPairs.h"
#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/HostConversion.h"
#include "frontends/mex/host/PairsArguments.h"
#include "frontends/mex/host/ParameterArguments.h"
#include "frontends/mex/host/PairsRunErrors.h"
#include "frontends/mex/host/PerTrialResults.h"

namespace {

// InThreads doubles as the number of required arguments, 5, and as the place where the options
// start.
enum Argument {
  InCorrelationWindow,
  InTrialLength,
  InSignals,
  InPairs,
  InNormalizeFlag,
  InThreads,
  ArgumentCount
};

constexpr char Function[] = "OstrandPairs";

// Indexed by Argument, so the order must follow the enum.
const char* const Names[] = {"CorrelationWindow", "TrialLength", "Signals",
                             "Pairs", "NormalizeFlag", "Threads"};
const ParameterArguments Parameters{Function, Names, -1, InCorrelationWindow, InTrialLength,
                                    InNormalizeFlag};

ArgumentName NameOf(Argument argument) { return NameAt(Parameters, argument); }

// The names go by position; the last, which the significance call uses for Surrogates, has no
// counterpart here.
MemoryArgumentNames MemoryNames(int64_t window, int64_t trialLength) {
  return {Describe(NameOf(InSignals)),
          "CorrelationWindow = " + std::to_string(window),
          "TrialLength = " + std::to_string(trialLength), Describe(NameOf(InPairs)), ""};
}

}  // namespace

void OstrandPairsGateway(int nlhs, mxArray* plhs[], int nrhs,
                         const mxArray* prhs[]) {
  if (nrhs < InThreads)
    throw HostArgumentError(BadUsage,
                            "expects 5 or 6 arguments: Correlograms = "
                            "OstrandPairs(CorrelationWindow, TrialLength, Signals, Pairs, "
                            "NormalizeFlag [, Threads]), and the options 'Threads', n, "
                            "'Precision', 'single' or 'double', 'NaN', 'propagate' or "
                            "'omit' and 'PerTrial', true after them. "
                            "See help OstrandPairs.");
  CheckPairsOptionNames(nrhs, prhs, InThreads, Function, true);

  // The cheap checks first: nothing is converted before all have passed.
  const ParameterValues values = ReadClassicParameters(prhs, Parameters);
  const int64_t W = values.window, T = values.trialLength, mode = values.mode;
  // Read before nlhs is checked, because 'PerTrial' decides whether one or three results are
  // allowed.
  const PairsOptions options = ReadPairsOptions(nrhs, prhs, InThreads, Function, true);
  if (nlhs > (options.perTrial ? 3 : 1))
    throw HostArgumentError(BadUsage, options.perTrial
                                          ? "returns at most 3 results: Correlograms, "
                                            "TrialSums and TrialCounts."
                                          : "returns one result: Correlograms; 'PerTrial', "
                                            "true adds TrialSums and TrialCounts.");
  if (options.perTrial && options.omitNonFinite)
    throw HostArgumentError(BadUsage, "'PerTrial', true gives each trial's sums with every "
                                      "sample pair; it does not go with 'NaN', 'omit'.");
  RunControl control;
  control.threads = options.threads;
  const auto bins = static_cast<int32_t>(2 * W + 1);
  // Taken from the raw argument because the estimate needs it before the signals are read. Without
  // 'PerTrial' it stays 0, and the second AddHostResults below asks for zero rows.
  const int64_t trialBound = options.perTrial ? TrialCountBound(prhs[InSignals], T) : 0;
  const ClassicPairsParameters parameters{static_cast<int32_t>(W), static_cast<int32_t>(T),
                                          static_cast<int32_t>(mode), options.precision,
                                          options.omitNonFinite};
  // The result's size depends on how many pairs there are, hence the callback: 10 pairs at W = 80
  // need 10 x 161 values, and with 'PerTrial' and 4 trials two more arrays of 40 x 161.
  const PairsInput input = ReadSignalsAndPairs(
      prhs[InSignals], NameOf(InSignals), prhs[InPairs], NameOf(InPairs), options.precision,
      [&](const ChannelSamples&, const std::vector<ChannelPair>& pairs) {
        const auto P = static_cast<int64_t>(pairs.size());
        MemoryEstimate estimate = ClassicPairsRunMemory(parameters, P, control);
        AddHostResults(estimate, 1, P, bins);
        // 'PerTrial': sums and counts of every pair's every trial.
        AddHostResults(estimate, 2, P * trialBound, bins);
        return estimate;
      },
      MemoryNames(W, T));
  const auto P = static_cast<int64_t>(input.pairs.size());
  HostResult correlograms(P, bins);
  // Made even when not wanted; it then holds no arrays, and the Run and StoreIn calls below do
  // nothing.
  PerTrialResults perTrial(ClassicCorrelogramParameters(parameters), input, options.perTrial);
  HostInterrupts interrupts;
  RunReportingErrors(Function, interrupts, [&] {
    // Refers to `interrupts`, which is declared outside the lambda and so outlives both runs.
    const RunControl withLines = WithProgressLines(control, Function, interrupts);
    RunClassicPairs(parameters, input.View(), input.pairs.data(), P,
                    ColumnMajorResult(correlograms.Data(), P), mxGetNaN(), withLines);
    perTrial.Run(input, withLines);
  });
  correlograms.StoreIn(&plhs[0]);
  // plhs[1] and plhs[2] are touched only when the caller asked for them. plhs[0] is filled even
  // for nlhs = 0, which the host's interface allows.
  perTrial.StoreIn(nlhs > 1 ? &plhs[1] : nullptr, nlhs > 2 ? &plhs[2] : nullptr);
}

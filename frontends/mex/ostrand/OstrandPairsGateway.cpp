#include "frontends/mex/ostrand/OstrandPairsGateway.h"

#include <cstdint>
#include <vector>

#include "runner/ClassicPairs.h"
#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/HostConversion.h"
#include "frontends/mex/host/PairsArguments.h"
#include "frontends/mex/host/PairsRunErrors.h"

namespace {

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

ArgumentName NameOf(Argument argument) {
  static const char* const names[] = {"CorrelationWindow", "TrialLength", "Signals",
                                      "Pairs", "NormalizeFlag", "Threads"};
  return {Function, names[argument], argument + 1};
}

ArgumentName NameOf(PairsParameter parameter) {
  switch (parameter) {
    case PairsParameter::Window: return NameOf(InCorrelationWindow);
    case PairsParameter::NormalizeMode: return NameOf(InNormalizeFlag);
    default: return NameOf(InTrialLength);
  }
}

}  // namespace

void OstrandPairsGateway(int nlhs, mxArray* plhs[], int nrhs,
                         const mxArray* prhs[]) {
  if (nrhs < InThreads)
    throw HostArgumentError(BadUsage,
                            "expects 5 or 6 arguments: Correlograms = "
                            "OstrandPairs(CorrelationWindow, TrialLength, Signals, Pairs, "
                            "NormalizeFlag [, Threads]), and the options 'Threads', n, "
                            "'Precision', 'single' or 'double' and 'NaN', 'propagate' or "
                            "'omit' after them. "
                            "See help OstrandPairs.");
  if (nlhs > 1)
    throw HostArgumentError(BadUsage, "returns one result: Correlograms.");
  CheckPairsOptionNames(nrhs, prhs, InThreads, Function, true);

  // The cheap checks first: nothing is converted before all have passed.
  const int64_t W = ReadWholeNumber(prhs[InCorrelationWindow], NameOf(InCorrelationWindow));
  const int64_t T = ReadWholeNumber(prhs[InTrialLength], NameOf(InTrialLength));
  const int64_t mode = ReadWholeNumber(prhs[InNormalizeFlag], NameOf(InNormalizeFlag));
  if (const auto problem = ClassicParameterProblem(W, T, mode))
    RefuseProblem(*problem, NameOf(problem->parameter));
  const PairsOptions options = ReadPairsOptions(nrhs, prhs, InThreads, Function, true);
  RunControl control;
  control.threads = options.threads;
  const auto bins = static_cast<int32_t>(2 * W + 1);
  const PairsInput input =
      ReadSignalsAndPairs(prhs[InSignals], NameOf(InSignals), prhs[InPairs], NameOf(InPairs),
                          bins * sizeof(double), options.precision);
  const auto P = static_cast<int64_t>(input.pairs.size());
  HostResult correlograms(P, bins);
  HostInterrupts interrupts;
  RunReportingErrors(Function, interrupts, [&] {
    RunClassicPairs({static_cast<int32_t>(W), static_cast<int32_t>(T), static_cast<int32_t>(mode),
                     options.precision, options.omitNonFinite},
                    input.View(), input.pairs.data(), P,
                    ColumnMajorResult(correlograms.Data(), P), mxGetNaN(),
                    WithProgressLines(control, Function, interrupts));
  });
  correlograms.StoreIn(&plhs[0]);
}

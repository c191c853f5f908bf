#include "frontends/mex/velloric/VelloricPairsGateway.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/HostConversion.h"
#include "frontends/mex/host/PairsArguments.h"
#include "frontends/mex/host/PairsRunErrors.h"
#include "runner/ScaledPairs.h"

namespace {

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
enum Result { OutCorrelograms, OutSums, OutCounts, ResultCount };

constexpr char Function[] = "VelloricPairs";

ArgumentName NameOf(Argument argument) {
  static const char* const names[] = {"ScaleSegmentSize", "CorrelationWindow",
                                      "TrialLength",      "Signals",
                                      "Pairs",            "UseFisherZTransform",
                                      "Threads"};
  return {Function, names[argument], argument + 1};
}

ArgumentName NameOf(PairsParameter parameter) {
  switch (parameter) {
    case PairsParameter::SegmentSize: return NameOf(InScaleSegmentSize);
    case PairsParameter::Window: return NameOf(InCorrelationWindow);
    default: return NameOf(InTrialLength);
  }
}

}  // namespace

void VelloricPairsGateway(int nlhs, mxArray* plhs[], int nrhs,
                          const mxArray* prhs[]) {
  if (nrhs < InThreads)
    throw HostArgumentError(BadUsage,
                            "expects 6 or 7 arguments: [Correlograms, Sums, "
                            "Counts] = VelloricPairs(ScaleSegmentSize, CorrelationWindow, "
                            "TrialLength, Signals, Pairs, UseFisherZTransform [, Threads]), "
                            "and the options 'Threads', n and 'Precision', 'single' or "
                            "'double' after them. See help VelloricPairs.");
  if (nlhs > ResultCount)
    throw HostArgumentError(BadUsage, "returns at most 3 results: "
                                      "Correlograms, Sums and Counts.");
  CheckPairsOptionNames(nrhs, prhs, InThreads, Function);

  // The cheap checks first: nothing is converted before all have passed.
  const int64_t S = ReadWholeNumber(prhs[InScaleSegmentSize], NameOf(InScaleSegmentSize));
  const int64_t W = ReadWholeNumber(prhs[InCorrelationWindow], NameOf(InCorrelationWindow));
  const int64_t T = ReadWholeNumber(prhs[InTrialLength], NameOf(InTrialLength));
  if (const auto problem = ScaledParameterProblem(S, W, T))
    RefuseProblem(*problem, NameOf(problem->parameter));
  const int64_t fisher =
      ReadWholeNumber(prhs[InUseFisherZTransform], NameOf(InUseFisherZTransform));
  if (fisher != 0 && fisher != 1)
    throw HostArgumentError(BadParameter,
                            Describe(NameOf(InUseFisherZTransform)) +
                                " must be 1 (average through the Fisher z transform) or 0 "
                                "(plain average).");
  const PairsOptions options = ReadPairsOptions(nrhs, prhs, InThreads, Function);
  RunControl control;
  control.threads = options.threads;
  const auto bins = static_cast<int32_t>(2 * W + 1);
  const PairsInput input =
      ReadSignalsAndPairs(prhs[InSignals], NameOf(InSignals), prhs[InPairs], NameOf(InPairs),
                          uint64_t{ResultCount} * static_cast<uint64_t>(bins) * sizeof(double),
                          options.precision);
  const auto P = static_cast<int64_t>(input.pairs.size());
  HostResult correlograms(P, bins);
  HostResult sums(P, bins);
  HostResult counts(P, bins);

  const ScaledPairsResults results{ColumnMajorResult(correlograms.Data(), P),
                                   ColumnMajorResult(sums.Data(), P),
                                   ColumnMajorResult(counts.Data(), P), mxGetNaN()};
  HostInterrupts interrupts;
  RunReportingErrors(Function, interrupts, [&] {
    RunScaledPairs({static_cast<int32_t>(S), static_cast<int32_t>(W),
                    static_cast<int32_t>(T), fisher == 1, options.precision},
                   input.View(), input.pairs.data(), P,
                   results, WithProgressLines(control, Function, interrupts));
  });
  correlograms.StoreIn(&plhs[OutCorrelograms]);
  sums.StoreIn(nlhs > OutSums ? &plhs[OutSums] : nullptr);
  counts.StoreIn(nlhs > OutCounts ? &plhs[OutCounts] : nullptr);
}

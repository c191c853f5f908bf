#include "frontends/mex/velloric/VelloricSignificanceGateway.h"

#include <cstdint>

#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/PairsArguments.h"
#include "frontends/mex/host/SignificanceCall.h"
#include "runner/ParameterProblem.h"

namespace {

enum Argument {
  InScaleSegmentSize,
  InCorrelationWindow,
  InTrialLength,
  InSamplesA,
  InSamplesB,
  InUseFisherZTransform,
  FirstOption
};

constexpr char Function[] = "VelloricSignificance";

ArgumentName NameOf(Argument argument) {
  static const char* const names[] = {"ScaleSegmentSize", "CorrelationWindow", "TrialLength",
                                      "SamplesA",         "SamplesB",          "UseFisherZTransform"};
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

void VelloricSignificanceGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < FirstOption || (nrhs - FirstOption) % 2 != 0)
    throw HostArgumentError(BadUsage,
                            "expects 6 arguments and name-value pairs: Stats = "
                            "VelloricSignificance(ScaleSegmentSize, CorrelationWindow, "
                            "TrialLength, SamplesA, SamplesB, UseFisherZTransform, Name, Value, "
                            "...) with the names 'Shifts', 'Surrogates', 'Alpha', 'Seed', "
                            "'Threads' and 'Precision'. See help VelloricSignificance.");
  if (nlhs > 1) throw HostArgumentError(BadUsage, "returns one result: Stats.");
  CheckSignificanceOptionNames(nrhs, prhs, FirstOption, Function);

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
  const CorrelogramParameters parameters{CorrelogramKind::Scaled, static_cast<int32_t>(S),
                                         static_cast<int32_t>(W), static_cast<int32_t>(T),
                                         static_cast<int32_t>(fisher)};
  RunSignificanceCall({Function, parameters, InSamplesA, FirstOption}, nlhs, plhs, nrhs, prhs);
}

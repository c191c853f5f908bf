#include "frontends/mex/ostrand/OstrandSignificanceGateway.h"

#include <cstdint>

#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/PairsArguments.h"
#include "frontends/mex/host/SignificanceCall.h"
#include "runner/ParameterProblem.h"

namespace {

enum Argument { InCorrelationWindow, InTrialLength, InSamplesA, InSamplesB, InNormalizeFlag, FirstOption };

constexpr char Function[] = "OstrandSignificance";

ArgumentName NameOf(Argument argument) {
  static const char* const names[] = {"CorrelationWindow", "TrialLength", "SamplesA", "SamplesB",
                                      "NormalizeFlag"};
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

void OstrandSignificanceGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < FirstOption || (nrhs - FirstOption) % 2 != 0)
    throw HostArgumentError(BadUsage,
                            "expects 5 arguments and name-value pairs: Stats = "
                            "OstrandSignificance(CorrelationWindow, TrialLength, SamplesA, "
                            "SamplesB, NormalizeFlag, Name, Value, ...) with the names 'Shifts', "
                            "'Surrogates', 'Alpha', 'Seed', 'Threads' and 'Precision'. See help "
                            "OstrandSignificance.");
  if (nlhs > 1) throw HostArgumentError(BadUsage, "returns one result: Stats.");
  CheckSignificanceOptionNames(nrhs, prhs, FirstOption, Function);

  const int64_t W = ReadWholeNumber(prhs[InCorrelationWindow], NameOf(InCorrelationWindow));
  const int64_t T = ReadWholeNumber(prhs[InTrialLength], NameOf(InTrialLength));
  const int64_t mode = ReadWholeNumber(prhs[InNormalizeFlag], NameOf(InNormalizeFlag));
  if (const auto problem = ClassicParameterProblem(W, T, mode))
    RefuseProblem(*problem, NameOf(problem->parameter));
  const CorrelogramParameters parameters{CorrelogramKind::Classic, 0, static_cast<int32_t>(W),
                                         static_cast<int32_t>(T), static_cast<int32_t>(mode)};
  RunSignificanceCall({Function, parameters, InSamplesA, FirstOption}, nlhs, plhs, nrhs, prhs);
}

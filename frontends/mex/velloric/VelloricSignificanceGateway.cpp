/*
 * Checks a significance call for the scaled correlogram, reads its four numeric parameters and
 * hands them to RunSignificanceCall with the positions of the samples and options. The argument
 * count is settled first, since the parameter reader is not given nrhs.
 */
#include "frontends/mex/velloric/VelloricSignificanceGateway.h"

#include "frontends/mex/host/ParameterArguments.h"
#include "frontends/mex/host/SignificanceCall.h"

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

const char* const Names[] = {"ScaleSegmentSize", "CorrelationWindow", "TrialLength",
                             "SamplesA",         "SamplesB",          "UseFisherZTransform"};
// The positions are 0, 1, 2 and 5; the two sample vectors at 3 and 4 are left to the significance
// call.
const ParameterArguments Parameters{Function, Names, InScaleSegmentSize, InCorrelationWindow,
                                    InTrialLength, InUseFisherZTransform};

}  // namespace

void VelloricSignificanceGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  CheckSignificanceUsage(nlhs, nrhs, prhs, FirstOption, Function,
                         "expects 6 arguments and name-value pairs: Stats = "
                         "VelloricSignificance(ScaleSegmentSize, CorrelationWindow, "
                         "TrialLength, SamplesA, SamplesB, UseFisherZTransform, Name, Value, "
                         "...) with the names 'Shifts', 'Surrogates', 'Alpha', 'Seed', "
                         "'Threads' and 'Precision'. See help VelloricSignificance.");

  const CorrelogramParameters parameters =
      SignificanceParametersOf(CorrelogramKind::Scaled, ReadScaledParameters(prhs, Parameters));
  // Only the position of SamplesA is passed, so SamplesB has to stay directly behind it, and the
  // options are looked for from position 6 on.
  RunSignificanceCall({Function, parameters, InSamplesA, FirstOption}, nlhs, plhs, nrhs, prhs);
}

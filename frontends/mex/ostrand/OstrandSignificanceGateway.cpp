/*
 * Checks a significance call for the classic correlogram, turns its leading arguments into
 * parameters and leaves samples, options and results to the shared RunSignificanceCall. The usage
 * check has to come first, because ReadClassicParameters gets prhs without nrhs and so cannot tell
 * a short call.
 */
#include "frontends/mex/ostrand/OstrandSignificanceGateway.h"

#include "frontends/mex/host/ParameterArguments.h"
#include "frontends/mex/host/SignificanceCall.h"

namespace {

// FirstOption is 5, both the number of required arguments and the index where the name-value pairs
// begin.
enum Argument { InCorrelationWindow, InTrialLength, InSamplesA, InSamplesB, InNormalizeFlag, FirstOption };

constexpr char Function[] = "OstrandSignificance";

const char* const Names[] = {"CorrelationWindow", "TrialLength", "SamplesA", "SamplesB",
                             "NormalizeFlag"};
// The -1 takes the segment size's place, an argument the classic call lacks.
const ParameterArguments Parameters{Function, Names, -1, InCorrelationWindow, InTrialLength,
                                    InNormalizeFlag};

}  // namespace

void OstrandSignificanceGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  CheckSignificanceUsage(nlhs, nrhs, prhs, FirstOption, Function,
                         "expects 5 arguments and name-value pairs: Stats = "
                         "OstrandSignificance(CorrelationWindow, TrialLength, SamplesA, "
                         "SamplesB, NormalizeFlag, Name, Value, ...) with the names 'Shifts', "
                         "'Surrogates', 'Alpha', 'Seed', 'Threads' and 'Precision'. See help "
                         "OstrandSignificance.");

  const CorrelogramParameters parameters =
      SignificanceParametersOf(CorrelogramKind::Classic, ReadClassicParameters(prhs, Parameters));
  RunSignificanceCall({Function, parameters, InSamplesA, FirstOption}, nlhs, plhs, nrhs, prhs);
}

// The OstrandPairs plug-in's exported entry point.
#include "frontends/mex/host/EntryGuard.h"
#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/ostrand/OstrandPairsGateway.h"

// RunGateway takes the whole call as a lambda, so exceptions such as HostArgumentError surface
// inside it.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  RunGateway([&] { OstrandPairsGateway(nlhs, plhs, nrhs, prhs); });
}

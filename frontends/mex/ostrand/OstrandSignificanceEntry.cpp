// The OstrandSignificance plug-in's exported entry point.
#include "frontends/mex/host/EntryGuard.h"
#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/ostrand/OstrandSignificanceGateway.h"

// plhs goes through unchanged, so what the gateway stores there lands in the host's own result
// array.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  RunGateway([&] { OstrandSignificanceGateway(nlhs, plhs, nrhs, prhs); });
}

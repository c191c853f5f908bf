// The OstrandPairs plug-in's exported entry point.
#include "EntryGuard.h"
#include "HostInterface.h"
#include "OstrandPairsGateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  RunGateway([&] { OstrandPairsGateway(nlhs, plhs, nrhs, prhs); });
}

// The Ostrand plug-in's exported entry point.
#include "EntryGuard.h"
#include "HostInterface.h"
#include "OstrandGateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  RunGateway([&] { OstrandGateway(nlhs, plhs, nrhs, prhs); });
}

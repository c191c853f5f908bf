// The VelloricPairs plug-in's exported entry point.
#include "EntryGuard.h"
#include "HostInterface.h"
#include "VelloricPairsGateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  RunGateway([&] { VelloricPairsGateway(nlhs, plhs, nrhs, prhs); });
}

// The Velloric plug-in's exported entry point.
#include "EntryGuard.h"
#include "HostInterface.h"
#include "VelloricGateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  RunGateway([&] { VelloricGateway(nlhs, plhs, nrhs, prhs); });
}

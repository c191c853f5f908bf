// The Velloric plug-in's exported entry point.
#include "frontends/mex/host/EntryGuard.h"
#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/velloric/VelloricGateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  RunGateway([&] { VelloricGateway(nlhs, plhs, nrhs, prhs); });
}

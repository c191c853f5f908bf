// The VelloricSignificance plug-in's exported entry point.
#include "frontends/mex/host/EntryGuard.h"
#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/velloric/VelloricSignificanceGateway.h"

// Passes the host's four arguments on unchanged, so results stored through plhs go straight to the
// host.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  RunGateway([&] { VelloricSignificanceGateway(nlhs, plhs, nrhs, prhs); });
}

#pragma once

#include "frontends/mex/host/HostInterface.h"

// R = Velloric(ScaleSegmentSize, CorrelationWindow, TrialLength, SamplesA,
//              SamplesB, UseFisherZTransform)
// The plug-in's whole work behind its entry point; kept apart from the
// exported mexFunction so that tests can link several gateways at once.
void VelloricGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#pragma once

#include "frontends/mex/host/HostInterface.h"

// Stats = OstrandSignificance(CorrelationWindow, TrialLength, SamplesA,
//   SamplesB, NormalizeFlag, Name, Value, ...): the classic correlogram with
// its shift predictor, jackknife error and surrogate bands.
void OstrandSignificanceGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

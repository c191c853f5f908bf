#pragma once

#include "frontends/mex/host/HostInterface.h"

// Correlograms = OstrandPairs(CorrelationWindow, TrialLength, Signals, Pairs,
//   NormalizeFlag [, Threads]): the classic correlogram of many channel pairs
//   on every core.
void OstrandPairsGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#pragma once

#include "frontends/mex/host/HostInterface.h"

// [Correlograms, Sums, Counts] = VelloricPairs(ScaleSegmentSize,
//   CorrelationWindow, TrialLength, Signals, Pairs, UseFisherZTransform
//   [, Threads]): the scaled correlogram of many channel pairs on every core.
void VelloricPairsGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

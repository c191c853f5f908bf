#pragma once

#include "frontends/mex/host/HostInterface.h"

// Stats = VelloricSignificance(ScaleSegmentSize, CorrelationWindow,
//   TrialLength, SamplesA, SamplesB, UseFisherZTransform, Name, Value, ...):
// the scaled correlogram with its shift predictor, jackknife error and
// surrogate bands.
void VelloricSignificanceGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#pragma once

#include <cstdint>

#include "engines/base/MemoryEstimate.h"
#include "runner/ChannelPairs.h"
#include "runner/ClassicPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"

// What each shape of call holds at its peak, for the front ends to check
// before they allocate anything (RequireMemoryFor). Each function counts
// what the runner and the engines will hold; a front end adds its own
// result arrays and copies (AddResultArrays, AddSampleCopies). The
// parameters must have been checked (ScaledParameterProblem and the like).

// A single-pair plug-in call (Velloric, Ostrand): both signals converted to
// single precision, one engine on the calling thread, in the Run phase.
MemoryEstimate ScaledCallMemory(int32_t segmentSize, int32_t window, int32_t trialLength,
                                int64_t countA, int64_t countB);
MemoryEstimate ClassicCallMemory(int32_t window, int32_t trialLength, int64_t countA,
                                 int64_t countB);

// A many-pairs run, in the Run phase: every thread's engine and the scratch
// of the way the run goes (its plan: lag split, trial team or shared trial
// sums). `signals` needs only its channel count and lengths: its sample
// pointers are not read, so the estimate can be made before the recording
// is converted. Neither the recording nor the results are counted.
MemoryEstimate ScaledPairsRunMemory(const ScaledPairsParameters& parameters,
                                    const ChannelSamples& signals, const ChannelPair* pairs,
                                    int64_t pairCount, const RunControl& control);
MemoryEstimate ClassicPairsRunMemory(const ClassicPairsParameters& parameters,
                                     int64_t pairCount, const RunControl& control);

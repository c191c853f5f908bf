#pragma once

#include <cstdint>

#include "engines/base/MemoryEstimate.h"
#include "runner/ChannelPairs.h"
#include "runner/ClassicPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "runner/SignificanceParameters.h"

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

// A significance run (RunSignificance): in the Run phase every thread's
// PairingEngine (its engine, the second signal's trials reordered, its
// running sums) and the trials prepared once for every pairing; in the Call
// phase the rows the run fills (correlograms, per-trial sums and counts,
// predictor groups and pairs x surrogates x (2W+1) surrogate rows) and the
// results made from them, since they meet while the statistics are made.
// `signals` needs only its channel count and lengths. Neither the recording
// nor the front end's arrays are counted.
MemoryEstimate SignificanceRunMemory(const CorrelogramParameters& parameters,
                                     const SignificanceOptions& options,
                                     const ChannelSamples& signals, const ChannelPair* pairs,
                                     int64_t pairCount, const RunControl& control);

// What a caller that computes the surrogates elsewhere (a cluster) holds
// when it gathers them: the parts as they arrive, their concatenation, and
// the statistics' own scratch, for `pairs` pairs of `bins` lags.
MemoryEstimate GatheredSurrogatesMemory(int64_t pairs, int64_t surrogates, int64_t bins);

#pragma once

#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/host/ParameterArguments.h"
#include "runner/SignificanceParameters.h"

// What the two significance gateways share once each has read its own
// parameters: the samples, the options, the run and the Stats struct.
struct SignificanceCall {
  const char* function;
  CorrelogramParameters parameters;  // precision set from the options here
  int slotA;        // SamplesA's position (0-based); SamplesB follows it
  int firstOption;  // the first name-value pair's position
};

// The parameters a gateway read (ReadScaledParameters or
// ReadClassicParameters, which bound them) as the run takes them; the
// classic one's segment size stays 0.
CorrelogramParameters SignificanceParametersOf(CorrelogramKind kind, const ParameterValues& values);

// Reads SamplesA, SamplesB and the options ('Shifts', 'Surrogates',
// 'Alpha', 'Seed', 'Threads', 'Precision'), runs the significance run and
// stores the Stats struct in plhs[0]. Refusals throw HostArgumentError:
// correlograms:usage, :badParameter, :badSignals, :badThreads,
// :badPrecision, and :tooFewTrials for fewer than 3 full trials.
void RunSignificanceCall(const SignificanceCall& call, int nlhs, mxArray* plhs[], int nrhs,
                         const mxArray* prhs[]);

// The usage part alone, for the cheap checks before any argument's value:
// `first` arguments and whole name-value pairs after them, one result at
// most, then every option name known. `usage` is the call's form, the
// correlograms:usage message when the arguments do not have it.
void CheckSignificanceUsage(int nlhs, int nrhs, const mxArray* prhs[], int first,
                            const char* function, const char* usage);

// Every option name known and followed by a value.
void CheckSignificanceOptionNames(int nrhs, const mxArray* prhs[], int first,
                                  const char* function);

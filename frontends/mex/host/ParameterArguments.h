#pragma once

#include <cstdint>

#include "frontends/mex/host/GatewaySupport.h"
#include "frontends/mex/host/HostInterface.h"

// The correlogram parameters among a gateway's arguments, read the same way
// by the pairs and the significance gateways of one correlogram, so that
// each refuses a value with the same message and identifier.
struct ParameterArguments {
  const char* function;
  const char* const* names;  // every argument's name, by 0-based position
  int segmentSize;           // positions; the classic has no segment size (-1)
  int window;
  int trialLength;
  int mode;  // UseFisherZTransform or NormalizeFlag
};

struct ParameterValues {
  int64_t segmentSize = 0;
  int64_t window = 0;
  int64_t trialLength = 0;
  int64_t mode = 0;
};

// The argument at `position` as the user counts and names it.
ArgumentName NameAt(const ParameterArguments& arguments, int position);

// Reads ScaleSegmentSize, CorrelationWindow and TrialLength, refuses any
// problem of theirs, then reads UseFisherZTransform, which must be 0 or 1.
ParameterValues ReadScaledParameters(const mxArray* prhs[], const ParameterArguments& arguments);

// Reads CorrelationWindow, TrialLength and NormalizeFlag, then refuses any
// problem of theirs.
ParameterValues ReadClassicParameters(const mxArray* prhs[], const ParameterArguments& arguments);

#pragma once

#include <cstdint>

#include "HostInterface.h"
#include "SampleBuffer.h"

// Conversions between the host's arrays and the engines' 32-bit integer
// parameters and single-precision samples; shared by both gateways.

// The argument's first element as a double, truncated toward zero; NaN and
// values outside the 32-bit range become -2147483648. A host error raised for
// an argument without a first element unwinds through the caller.
int32_t ReadIntegerArgument(const mxArray* argument);

// Null when a sample argument can be converted: a real, full (not sparse)
// array of class double, single, int8 ... uint64 or logical. Otherwise a short
// description of what it is instead, such as "a complex array".
const char* RefusedSampleKind(const mxArray* argument);

// The samples of an argument RefusedSampleKind accepts: as many leading
// elements (column-major) as the argument has columns, but never more than it
// has elements. Each element is converted to double exactly as the host's
// double() does, then rounded to single precision (to nearest, ties to even).
SampleBuffer ToSampleBuffer(const mxArray* argument);

// The host's NaN for exactly NoValue, otherwise the value widened exactly.
double ToHostValue(float value);

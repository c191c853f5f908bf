#pragma once

#include <cstdint>

#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/host/SampleBuffer.h"

// The argument checks both gateways make, so that each gateway reads as
// "check the arguments" followed by "do the job".

// Names a gateway argument in messages, e.g. "Velloric: SamplesA (argument 4)".
struct ArgumentName {
  const char* function;
  const char* name;
  int position;  // 1-based, as the user counts
};

// True when the call has `expected` arguments; otherwise prints `usage`
// (printed as the format string it is, with no arguments) and returns false.
bool HasArgumentCount(int argumentCount, int expected, const char* usage);

// Converts a sample argument into `samples`: a row or column vector gives its
// N samples in order, an empty array none. An argument of a refused class, or
// one that is neither a vector nor empty (a matrix, more than two
// dimensions), gets one printed message naming it and what is accepted, and
// false; a refused class is reported before a refused shape.
bool ReadSampleArgument(const mxArray* argument, const ArgumentName& name,
                        SampleBuffer& samples);

// The samples ReadSampleArgument will convert from `argument`; 0 for one
// it refuses. Reads no sample: for the memory check made before converting.
int64_t SampleCountOf(const mxArray* argument);

// Whether reading a sample argument gets as far as converting it: its class
// and shape accepted, its count one a buffer can hold. A call whose samples
// are refused, or fail as an allocation, ends so, not in a memory check on
// sizes it would never allocate.
bool SampleArgumentAccepted(const mxArray* argument);

// Both gateways take SamplesA at argument slot `slotA` (0-based) and SamplesB
// right after it: converts both, stopping at the first refused one.
bool ReadSamplePair(const mxArray* const arguments[], const char* function,
                    int slotA, SampleBuffer& samplesA, SampleBuffer& samplesB);

// Creates a real `rows` x `columns` double matrix, stores it in the first
// result slot (which the host provides even when no result was asked for)
// and returns its column-major data for filling. Throws std::bad_alloc
// before creating a matrix the system could not back.
double* StoreResultMatrix(mxArray* results[], int32_t rows, int32_t columns);

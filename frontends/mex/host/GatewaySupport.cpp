/*
 * Checks the sample arguments of the gateways and creates their result matrix. An argument passes
 * a class test, then a shape test, and only then is converted; the counting functions repeat the
 * same two tests without reading a sample. Refusals are printed and returned as false, while sizes
 * that cannot be allocated end in an exception.
 */
#include "frontends/mex/host/GatewaySupport.h"

#include <string>

#include "frontends/mex/host/HostConversion.h"
#include "engines/base/MemoryBudget.h"

bool HasArgumentCount(int argumentCount, int expected, const char* usage) {
  if (argumentCount == expected) return true;
  mexPrintf(usage);
  return false;
}

bool ReadSampleArgument(const mxArray* argument, const ArgumentName& name,
                        SampleBuffer& samples) {
  if (const char* kind = RefusedSampleKind(argument)) {
    mexPrintf("%s: %s (argument %d) is %s. Samples must be a real, full (not "
              "sparse) array of class double, single, int8, uint8, int16, "
              "uint16, int32, uint32, int64, uint64 or logical. No result is "
              "returned.\n",
              name.function, name.name, name.position, kind);
    return false;
  }
  const std::string shape = RefusedSampleShape(argument);
  if (!shape.empty()) {
    mexPrintf("%s: %s (argument %d) is %s. Samples must be a row or column "
              "vector (1 x N or N x 1) holding one signal. No result is "
              "returned.\n",
              name.function, name.name, name.position, shape.c_str());
    return false;
  }
  // Only an accepted class and shape get here, so an empty buffer means an empty argument, not a
  // refusal.
  samples = ToSampleBuffer(argument);
  return true;
}

bool SampleArgumentAccepted(const mxArray* argument) {
  // As ToSampleBuffer counts them: a count that does not fit fails there,
  // as an allocation.
  return RefusedSampleKind(argument) == nullptr && RefusedSampleShape(argument).empty() &&
         NarrowSampleCount(mxGetNumberOfElements(argument)) >= 0;
}

int64_t SampleCountOf(const mxArray* argument) {
  // A 3 x 4 matrix counts as 0, not 12, because ReadSampleArgument would refuse it.
  if (!SampleArgumentAccepted(argument)) return 0;
  return NarrowSampleCount(mxGetNumberOfElements(argument));
}

bool ReadSamplePair(const mxArray* const arguments[], const char* function,
                    int slotA, SampleBuffer& samplesA, SampleBuffer& samplesB) {
  // With slotA = 3 the messages name arguments 4 and 5. When SamplesB is refused, samplesA has
  // already been filled.
  return ReadSampleArgument(arguments[slotA], {function, "SamplesA", slotA + 1},
                            samplesA) &&
         ReadSampleArgument(arguments[slotA + 1],
                            {function, "SamplesB", slotA + 2}, samplesB);
}

// Both sizes are widened before multiplying: 50000 x 50000 is 2.5e9 elements, past the 32-bit
// range.
double* StoreResultMatrix(mxArray* results[], int32_t rows, int32_t columns) {
  // The host fills the matrix as it creates it: a size it cannot back would
  // end the session instead of failing.
  EnsureMemoryFor(static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns) *
                  sizeof(double));
  results[0] = mxCreateDoubleMatrix(static_cast<mwSize>(rows),
                                    static_cast<mwSize>(columns), mxREAL);
  return mxGetPr(results[0]);
}

#pragma once

// What a fuzz target knows about a gateway call before making it, and how it
// makes it: through the plug-in's exported entry point, once on every
// instruction-set path this CPU has, with any disagreement between two paths
// a failure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StandinArguments.h"

// Prints the message and aborts, which libFuzzer records as a crash with the
// input that caused it.
[[noreturn]] void FuzzFailure(const std::string& message);
inline void FuzzCheck(bool holds, const std::string& message) {
  if (!holds) FuzzFailure(message);
}

// The argument list in words (class, shape, leading elements), printed with
// every failure and, with CORRELOGRAM_FUZZ_DESCRIBE set, for every case.
std::string DescribeArguments(const std::vector<standin::Array>& arguments);

// How a call ended, with everything it printed and stored.
struct CallOutcome {
  enum class Ending { Returned, HostError, AllocationFailure };
  Ending ending = Ending::Returned;
  std::string printed;
  std::string error;  // the host error's message
  bool hasResult = false;
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> result;  // column-major
};

// Calls mexFunction with `arguments` on every instruction-set path the CPU
// supports (forced through CORRELOGRAM_SIMD) and fails unless all of them
// end, print and store the same, to the bit (a NaN matches any NaN). Returns the plain path's
// outcome. A host panic (a call the real host would not survive) or any
// exception other than a host error and std::bad_alloc is a failure.
CallOutcome CallOnEveryPath(const std::vector<standin::Array>& arguments);

// What the gateway should read from an argument, worked out from the
// argument itself and the definitions, not from the conversion code.

// The integer a scalar argument is read as; none when reading its first
// element raises a host error.
std::optional<int32_t> ExpectedInteger(const mxArray* argument);
// What a refused sample argument is called in the message ("a complex
// array"), or empty when it is converted.
std::string ExpectedRefusedKind(const mxArray* argument);
// What a sample argument of a converted class is called in the message when
// it is neither a row nor a column vector nor empty ("a 2 x 5 matrix"), or
// empty when it holds one signal.
std::string ExpectedRefusedShape(const mxArray* argument);
// True for an argument whose sample count narrows to a negative value: its
// conversion must fail as an allocation.
bool ExpectedAllocationFailure(const mxArray* argument);
// The samples of a converted argument, as the host's double() and rounding
// to single precision give them.
std::vector<float> ExpectedSamples(const mxArray* argument);

// The result bits of a call, as `rows` x `columns` column-major doubles (a
// NaN matches any NaN).
void CheckSameBits(const CallOutcome& outcome, const std::vector<double>& expected,
                   const char* what);

// One gateway's fixed texts and argument positions (0-based).
struct GatewayLayout {
  const char* function;
  std::string entry, usage, refusal, success;
  std::vector<int> integerPositions;  // read first, in this order
  int samplesA, samplesB;
  int flagPosition;                   // read after the samples
  std::size_t argumentCount;
};

// What the gateway reads before it prints its trace. `complete` is true when
// all of it can be read; otherwise `outcome` is the whole expected outcome.
struct ExpectedReading {
  bool complete = false;
  CallOutcome outcome;
  std::vector<int32_t> integers;
  int32_t flag = 0;
  std::vector<float> samplesA, samplesB;
};
ExpectedReading ExpectReading(const GatewayLayout& layout,
                              const std::vector<standin::Array>& arguments);

// Compares ending, printed text and whether a result was stored.
void CheckOutcome(const CallOutcome& actual, const CallOutcome& expected);

#pragma once

// What a fuzz target knows about a gateway call before making it, and how it
// makes it: through the plug-in's exported entry point, once on every
// instruction-set path this CPU has, with any disagreement between two paths
// a failure; or through another gateway linked beside it, as that gateway's
// own entry point would call it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontends/mex/host/HostInterface.h"
#include "engines/base/SimdPath.h"
#include "frontends/standin/StandinArguments.h"

// Prints the message and aborts, which libFuzzer records as a crash with the
// input that caused it.
[[noreturn]] void FuzzFailure(const std::string& message);
inline void FuzzCheck(bool holds, const std::string& message) {
  if (!holds) FuzzFailure(message);
}

// The argument list in words (class, shape, leading elements), printed with
// every failure and, with CORRELOGRAM_FUZZ_DESCRIBE set, for every case.
std::string DescribeArguments(const std::vector<standin::Array>& arguments);

// A matrix a call stored in one of its result slots, column-major.
struct StoredResult {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> values;
};

// How a call ended, with everything it printed and stored.
struct CallOutcome {
  enum class Ending { Returned, HostError, AllocationFailure };
  Ending ending = Ending::Returned;
  std::string printed;
  std::string error;       // the host error's message
  std::string identifier;  // and its identifier, empty for the host's own
  // The first result slot, which the host always passes.
  bool hasResult = false;
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> result;  // column-major
  // The slots after it, one per further result asked for; empty where
  // nothing was stored.
  std::vector<std::optional<StoredResult>> laterResults;
};

// A gateway as an entry point calls it.
using GatewayFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// One path's outcome of a call.
struct PathOutcome {
  SimdPath path;
  CallOutcome outcome;
};

// Calls mexFunction with `arguments`, asking for `results` results, on every
// instruction-set path the CPU supports (forced through CORRELOGRAM_SIMD) and
// fails unless all of them end, print and store the same, to the bit (a NaN
// matches any NaN). Returns each path's outcome, the plain path's first. A
// host panic (a call the real host would not survive), any exception other
// than a host error and std::bad_alloc, or a result stored by a call that
// ended in an error is a failure.
std::vector<PathOutcome> CallOnEachPath(const std::vector<standin::Array>& arguments,
                                        int results);
// The same asking for one result; the plain path's outcome.
CallOutcome CallOnEveryPath(const std::vector<standin::Array>& arguments);

// Calls `gateway` once on `path`, asking for `results` results, inside
// RunGateway as the gateway's own entry point does (EntryGuard.h); fails as
// CallOnEachPath does. For a second plug-in's gateway linked into a target
// whose mexFunction is another's.
CallOutcome CallGatewayOnPath(GatewayFunction gateway, SimdPath path,
                              const std::vector<standin::Array>& arguments, int results);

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
// Element `index` (column-major) of an argument of a class with numbers, as
// the host's double() reads it.
double ExpectedElement(const mxArray* argument, std::size_t index);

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

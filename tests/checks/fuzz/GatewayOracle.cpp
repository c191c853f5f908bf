#include "tests/checks/fuzz/GatewayOracle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sanitizer/common_interface_defs.h>

#include "frontends/mex/host/EntryGuard.h"
#include "tests/frontends/mex/ExpectedTexts.h"
#include "engines/base/SimdPath.h"
#include "frontends/standin/StandinArray.h"
#include "frontends/standin/StandinHost.h"

namespace {

// The case being called, for the failure report; also printed when a
// sanitizer stops the process.
std::string currentCase;

// The gateway CallGatewayOnPath is calling (a lambda passed as a function
// pointer captures nothing).
GatewayFunction callee = nullptr;

// Takes no arguments because it doubles as the sanitizer's death callback; the case therefore has
// to sit in currentCase before a gateway runs.
void PrintCurrentCase() {
  if (!currentCase.empty()) std::fprintf(stderr, "\nThe case:\n%s", currentCase.c_str());
}

}  // namespace

// Does not return. Callers rely on that: ElementAsDouble has no value to give after calling it,
// and CallOnce would otherwise go on with a half-filled outcome.
void FuzzFailure(const std::string& message) {
  std::fprintf(stderr, "\n*** gateway fuzz check failed: %s\n", message.c_str());
  PrintCurrentCase();
  std::abort();
}

namespace {

const char* ClassName(mxClassID classId) {
  switch (classId) {
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxFUNCTION_CLASS: return "function handle";
    default: return "object";
  }
}

const char* EndingName(CallOutcome::Ending ending) {
  switch (ending) {
    case CallOutcome::Ending::Returned: return "returned";
    case CallOutcome::Ending::HostError: return "host error";
    case CallOutcome::Ending::AllocationFailure: return "allocation failure";
  }
  return "?";
}

// Copies column by column, so element i lies in row i % rows and column i / rows, the layout
// FirstDifference assumes. The sizes are kept even when there are no values, so a 0 x 3 and a 0 x
// 5 result still compare as different.
StoredResult Read(const mxArray* array) {
  StoredResult stored;
  stored.rows = standin::Rows(array);
  stored.columns = standin::Columns(array);
  // A matrix without rows may still have billions of columns.
  if (stored.rows > 0)
    for (std::size_t c = 0; c < stored.columns; ++c)
      for (std::size_t r = 0; r < stored.rows; ++r)
        stored.values.push_back(standin::At(array, r, c));
  return stored;
}

// The host passes at least one result slot, also when no result is asked
// for.
CallOutcome CallOnce(GatewayFunction gateway, const std::vector<standin::Array>& arguments,
                     int results) {
  // Raw views of the arguments for the host's C-style signature; `arguments` has to outlive the
  // call.
  std::vector<const mxArray*> pointers;
  for (const standin::Array& argument : arguments) pointers.push_back(argument.get());
  // Slots start out null, which is how an unfilled one is recognised after the call.
  std::vector<mxArray*> slots(static_cast<std::size_t>(std::max(results, 1)), nullptr);
  // Has to come before the call, so that the text collected afterwards belongs to this call alone.
  standin::ClearPrintedText();
  CallOutcome outcome;
  try {
    gateway(results, slots.data(), static_cast<int>(pointers.size()), pointers.data());
  } catch (const standin::HostError& error) {
    outcome.ending = CallOutcome::Ending::HostError;
    outcome.error = error.what();
    outcome.identifier = error.Identifier();
  } catch (const std::bad_alloc&) {
    // A normal ending that the paths are compared on, not a failure. std::bad_alloc derives from
    // std::exception, so its handler must stay ahead of the general one below.
    outcome.ending = CallOutcome::Ending::AllocationFailure;
  } catch (const standin::HostPanic& panic) {
    FuzzFailure(std::string("the host would not survive this call: ") + panic.what());
  } catch (const std::exception& other) {
    FuzzFailure(std::string("an exception the host does not expect left the entry point: ") +
                other.what());
  } catch (...) {
    FuzzFailure("an unknown exception left the entry point");
  }
  std::vector<standin::Array> stored;
  // Slots are taken over after an error too, so that the check below notices a result stored
  // before the exception was thrown.
  for (mxArray* slot : slots) stored.emplace_back(slot);
  outcome.printed = standin::PrintedText();
  for (std::size_t k = 0; k < stored.size(); ++k) {
    if (!stored[k]) {
      // An unfilled later slot still gets an entry, to keep positions aligned: with three results
      // asked for and only the first and third stored, laterResults holds an empty entry and then
      // the third result.
      if (k > 0) outcome.laterResults.emplace_back();
      continue;
    }
    FuzzCheck(outcome.ending == CallOutcome::Ending::Returned,
              "a result was stored by a call that ended in an error");
    StoredResult read = Read(stored[k].get());
    if (k > 0) {
      outcome.laterResults.emplace_back(std::move(read));
      continue;
    }
    outcome.hasResult = true;
    outcome.rows = read.rows;
    outcome.columns = read.columns;
    outcome.result = std::move(read.values);
  }
  return outcome;
}

// Gives the module's entry point the GatewayFunction form, so CallOnce treats it like any single
// gateway.
void CallEntryPoint(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  mexFunction(nlhs, plhs, nrhs, prhs);
}

// Bit for bit, except that any NaN matches any NaN: the sign and payload of
// a NaN that arithmetic makes from two NaN operands follow operand order,
// which compilers may commute in any path (and Octave shows every NaN alike).
bool SameValue(double x, double y) {
  // The byte comparison is stricter than ==: 0.0 and -0.0 count as different.
  return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
}

// The size test comes first because the loop indexes y by x's length.
bool SameBits(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!SameValue(x[i], y[i])) return false;
  return true;
}

// First element that differs, for the failure message.
std::string FirstDifference(const std::vector<double>& x, const std::vector<double>& y,
                            std::size_t rows) {
  // Positions are reported from 1: with 2 rows, element 5 is row 2, column 3. The division by
  // `rows` is reached only when there are elements, and Read stores none for a result without
  // rows.
  if (x.size() != y.size())
    return "sizes " + std::to_string(x.size()) + " and " + std::to_string(y.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!SameValue(x[i], y[i])) {
      char text[160];
      std::snprintf(text, sizeof text, "row %zu, column %zu: %.17g and %.17g", i % rows + 1,
                    i / rows + 1, x[i], y[i]);
      return text;
    }
  }
  return "none";
}

// The stand-in's element storage read as the class's own type.
template <typename T>
double StoredElement(const mxArray* array, std::size_t index) {
  // The storage is raw bytes, so the value is copied out rather than read through a cast pointer,
  // which could break alignment and aliasing rules.
  T value;
  std::memcpy(&value, array->data.data() + index * sizeof(T), sizeof(T));
  // 64-bit integers beyond 2^53 are rounded here: 9007199254740993 becomes 9007199254740992.
  return static_cast<double>(value);
}

double ElementAsDouble(const mxArray* array, std::size_t index) {
  switch (array->classId) {
    case mxDOUBLE_CLASS: return StoredElement<double>(array, index);
    case mxSINGLE_CLASS: return StoredElement<float>(array, index);
    // Any nonzero byte counts as true, so a stored 2 reads as 1.0.
    case mxLOGICAL_CLASS: return array->data[index] != 0 ? 1.0 : 0.0;
    case mxINT8_CLASS: return StoredElement<int8_t>(array, index);
    case mxUINT8_CLASS: case mxCHAR_CLASS: return StoredElement<uint8_t>(array, index);
    case mxINT16_CLASS: return StoredElement<int16_t>(array, index);
    case mxUINT16_CLASS: return StoredElement<uint16_t>(array, index);
    case mxINT32_CLASS: return StoredElement<int32_t>(array, index);
    case mxUINT32_CLASS: return StoredElement<uint32_t>(array, index);
    case mxINT64_CLASS: return StoredElement<int64_t>(array, index);
    case mxUINT64_CLASS: return StoredElement<uint64_t>(array, index);
    default: FuzzFailure("samples expected from an array without numbers");
  }
}

// A row or column is read whole: the element count, narrowed to 32 bits as a
// two's-complement value.
int32_t ExpectedCount(const mxArray* array) {
  // Unsigned multiplication wraps modulo 2^64, which leaves the low 32 bits correct. A 1 x
  // 2147483648 row gives -2147483648, and a row of 4294967299 columns gives 3.
  uint64_t elements = 1;
  for (const mwSize size : array->dimensions) elements *= size;
  return static_cast<int32_t>(static_cast<uint32_t>(elements));
}

// "2 x 3 x 4", the sizes as the host reports them.
std::string SizesText(const mxArray* array) {
  std::string text;
  for (const mwSize size : array->dimensions)
    text += (text.empty() ? "" : " x ") + std::to_string(size);
  return text;
}

}  // namespace

std::string DescribeArguments(const std::vector<standin::Array>& arguments) {
  // CORRELOGRAM_FUZZ_DESCRIBE=all lists every element, not the first dozen.
  const char* describe = std::getenv("CORRELOGRAM_FUZZ_DESCRIBE");
  const bool describeAll = describe != nullptr && std::strcmp(describe, "all") == 0;
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const mxArray* a = arguments[i].get();
    char line[200];
    std::snprintf(line, sizeof line, "  %zu: %s %s%s%s%s", i + 1, SizesText(a).c_str(),
                  a->sparse ? "sparse " : "", a->complex ? "complex " : "", ClassName(a->classId),
                  a->data.empty() ? "" : ":");
    text += line;
    const std::size_t size = StandinElementSize(a->classId);
    // Classes with element size 0 list no elements; the test also avoids dividing by zero.
    const std::size_t stored = size == 0 ? 0 : a->data.size() / size;
    for (std::size_t k = 0; k < std::min<std::size_t>(stored, describeAll ? stored : 12); ++k) {
      std::snprintf(line, sizeof line, " %.9g", ElementAsDouble(a, k));
      text += line;
    }
    text += !describeAll && stored > 12 ? " ...\n" : "\n";
  }
  return arguments.empty() ? "  (no arguments)\n" : text;
}

namespace {

void Describe(const std::vector<standin::Array>& arguments) {
  // The initializer runs once, at the first case: it registers the death callback and reads the
  // variable, so changing the environment later has no effect. When the variable is set, each case
  // is printed before it runs, passing ones included.
  static const bool describe = [] {
    __sanitizer_set_death_callback(PrintCurrentCase);
    return std::getenv("CORRELOGRAM_FUZZ_DESCRIBE") != nullptr;
  }();
  currentCase = DescribeArguments(arguments);
  if (describe) std::fprintf(stderr, "%s--\n", currentCase.c_str());
}

// Two unfilled slots match; a filled and an unfilled one do not.
bool SameStored(const std::optional<StoredResult>& x, const std::optional<StoredResult>& y) {
  if (!x || !y) return !x && !y;
  return x->rows == y->rows && x->columns == y->columns && SameBits(x->values, y->values);
}

}  // namespace

// The first supported path serves as the reference and each later one is compared with it, so when
// this returns, all the outcomes agree with one another.
std::vector<PathOutcome> CallOnEachPath(const std::vector<standin::Array>& arguments,
                                        int results) {
  Describe(arguments);
  // A memory refusal names the memory the call may take, which the machine's
  // other processes change from one call to the next: a fixed figure keeps
  // it the same on every path.
  setenv("CORRELOGRAM_AVAILABLE_MEMORY", "64G", 0);
  std::vector<PathOutcome> outcomes;
  for (const SimdPath path : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    if (!SimdPathSupported(path)) continue;
    // Overwrites the previous round's value; it must be set before the call it is meant for.
    setenv("CORRELOGRAM_SIMD", SimdPathName(path), 1);
    CallOutcome outcome = CallOnce(CallEntryPoint, arguments, results);
    if (outcomes.empty()) {
      outcomes.push_back({path, std::move(outcome)});
      continue;
    }
    // Fetched anew in each round: the push_back at the end of the loop may move the elements and
    // leave an older reference dangling.
    const CallOutcome& first = outcomes.front().outcome;
    const std::string paths =
        std::string(SimdPathName(outcomes.front().path)) + " and " + SimdPathName(path);
    FuzzCheck(outcome.ending == first.ending && outcome.error == first.error &&
                  outcome.identifier == first.identifier,
              paths + " end differently");
    FuzzCheck(outcome.printed == first.printed, paths + " print differently");
    FuzzCheck(outcome.hasResult == first.hasResult && outcome.rows == first.rows &&
                  outcome.columns == first.columns,
              paths + " store different results");
    // The sizes were found equal above, so first.rows describes both results. The values are
    // printed in the order in which `paths` names the two.
    FuzzCheck(SameBits(outcome.result, first.result),
              paths + " disagree at " + FirstDifference(first.result, outcome.result, first.rows));
    // Must precede the loop, which indexes both lists by the first one's length.
    FuzzCheck(outcome.laterResults.size() == first.laterResults.size(),
              paths + " store different numbers of results");
    for (std::size_t k = 0; k < first.laterResults.size(); ++k)
      FuzzCheck(SameStored(outcome.laterResults[k], first.laterResults[k]),
                paths + " store different results in slot " + std::to_string(k + 2));
    outcomes.push_back({path, std::move(outcome)});
  }
  // Leaves no path forced on later calls. A value set from outside before the run is removed as
  // well.
  unsetenv("CORRELOGRAM_SIMD");
  return outcomes;
}

CallOutcome CallOnEveryPath(const std::vector<standin::Array>& arguments) {
  // The first outcome can stand for all, since CallOnEachPath has already stopped on any
  // difference. front() needs at least one supported path.
  return std::move(CallOnEachPath(arguments, 1).front().outcome);
}

// Runs one gateway under RunGateway instead of going through mexFunction. Whether the machine
// supports `path` is left to the caller. The case is not described here, so a failure report shows
// the one CallOnEachPath last recorded.
CallOutcome CallGatewayOnPath(GatewayFunction gateway, SimdPath path,
                              const std::vector<standin::Array>& arguments, int results) {
  const auto entry = [](int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    RunGateway([&] { callee(nlhs, plhs, nrhs, prhs); });
  };
  setenv("CORRELOGRAM_SIMD", SimdPathName(path), 1);
  // Must be set before CallOnce, as the entry lambda reads it during the call.
  callee = gateway;
  CallOutcome outcome = CallOnce(entry, arguments, results);
  unsetenv("CORRELOGRAM_SIMD");
  return outcome;
}

// Empty when the host itself raises an error on reading the scalar, which callers turn into a
// HostError ending.
std::optional<int32_t> ExpectedInteger(const mxArray* argument) {
  double value;
  try {
    value = mxGetScalar(argument);
  } catch (const standin::HostError&) {
    return std::nullopt;
  }
  // Truncation toward zero; NaN and whatever lies outside the 32-bit range
  // after truncation becomes the lowest value.
  if (std::isnan(value)) return INT32_MIN;
  // Truncating before the range test keeps the edges: 2147483647.5 gives 2147483647, while
  // 2147483648 gives INT32_MIN. The test must precede the cast, which is undefined for values out
  // of range.
  const double truncated = std::trunc(value);
  if (truncated < -2147483648.0 || truncated > 2147483647.0) return INT32_MIN;
  return static_cast<int32_t>(truncated);
}

// Names why an argument cannot be a signal, or returns an empty string when its kind is
// acceptable.
std::string ExpectedRefusedKind(const mxArray* argument) {
  switch (argument->classId) {
    case mxCHAR_CLASS: return "a char array";
    case mxCELL_CLASS: return "a cell array";
    case mxSTRUCT_CLASS: return "a struct array";
    case mxFUNCTION_CLASS: return "a function handle";
    case mxUNKNOWN_CLASS: case mxVOID_CLASS: return "an object or array of another class";
    default: break;
  }
  // The order decides the wording: class first, then sparse, then complex. A sparse complex double
  // is thus reported as "a sparse array".
  if (argument->sparse) return "a sparse array";
  if (argument->complex) return "a complex array";
  return "";
}

// An empty string means the shape is accepted. Any zero size is, so 0 x 5 passes; 3 x 4 gives "a 3
// x 4 matrix". A 1 x 1 x 5 array is refused although it is a single line of elements, because only
// two-dimensional arrays count as rows or columns.
std::string ExpectedRefusedShape(const mxArray* argument) {
  const std::vector<mwSize>& sizes = argument->dimensions;
  if (std::find(sizes.begin(), sizes.end(), 0) != sizes.end()) return "";  // empty
  if (sizes.size() == 2 && (sizes[0] == 1 || sizes[1] == 1)) return "";
  return "a " + SizesText(argument) + (sizes.size() == 2 ? " matrix" : " array");
}

double ExpectedElement(const mxArray* argument, std::size_t index) {
  return ElementAsDouble(argument, index);
}

// Counts from 2^31 to 2^32 - 1 turn negative when narrowed, and a negative count is expected to
// end as a failed allocation.
bool ExpectedAllocationFailure(const mxArray* argument) { return ExpectedCount(argument) < 0; }

// Each element passes through double and then float, so integers of large magnitude can be
// rounded. A negative count gives no samples; ExpectReading deals with that case before calling.
std::vector<float> ExpectedSamples(const mxArray* argument) {
  std::vector<float> samples;
  const int32_t count = ExpectedCount(argument);
  for (int32_t i = 0; i < count; ++i)
    samples.push_back(static_cast<float>(ElementAsDouble(argument, static_cast<std::size_t>(i))));
  return samples;
}

// In the failure message the expected value comes first and the gateway's second.
void CheckSameBits(const CallOutcome& outcome, const std::vector<double>& expected,
                   const char* what) {
  FuzzCheck(SameBits(outcome.result, expected),
            std::string("result differs from ") + what + " at " +
                FirstDifference(expected, outcome.result, outcome.rows));
}

// Follows the reading step by step and returns at the first obstacle, with `outcome` describing
// what the caller should then see. The order of the steps is part of the expectation: when several
// arguments are bad, it decides which one is reported.
ExpectedReading ExpectReading(const GatewayLayout& layout,
                              const std::vector<standin::Array>& arguments) {
  ExpectedReading reading;
  CallOutcome& outcome = reading.outcome;
  outcome.printed = layout.entry;
  // A wrong count prints the usage text and touches no argument, which also keeps the position
  // lookups below within the list.
  if (arguments.size() != layout.argumentCount) {
    outcome.printed += layout.usage;
    return reading;
  }
  // All integers come before either signal, so an unreadable integer wins over a refused signal
  // and leaves only the entry text printed.
  for (const int position : layout.integerPositions) {
    const std::optional<int32_t> value = ExpectedInteger(arguments[position].get());
    if (!value) {
      outcome.ending = CallOutcome::Ending::HostError;
      return reading;
    }
    reading.integers.push_back(*value);
  }
  const struct {
    int position;
    const char* name;
    std::vector<float>* samples;
  } signals[] = {{layout.samplesA, "SamplesA", &reading.samplesA},
                 {layout.samplesB, "SamplesB", &reading.samplesB}};
  // SamplesA is finished before SamplesB is looked at: if A is 3 x 4 and B is a cell array, only
  // A's shape refusal is printed. Refusals print text and store no result, but raise no host
  // error.
  for (const auto& signal : signals) {
    const mxArray* argument = arguments[signal.position].get();
    const std::string kind = ExpectedRefusedKind(argument);
    if (!kind.empty()) {
      // Layout positions count from 0, the message's from 1.
      outcome.printed += SampleClassRefusal(layout.function, signal.name, signal.position + 1, kind);
      return reading;
    }
    const std::string shape = ExpectedRefusedShape(argument);
    if (!shape.empty()) {
      outcome.printed += SampleShapeRefusal(layout.function, signal.name, signal.position + 1, shape);
      return reading;
    }
    if (ExpectedAllocationFailure(argument)) {
      outcome.ending = CallOutcome::Ending::AllocationFailure;
      return reading;
    }
    *signal.samples = ExpectedSamples(argument);
  }
  // The flag is read last, so a bad flag goes unnoticed when a signal has already been refused.
  const std::optional<int32_t> flag = ExpectedInteger(arguments[layout.flagPosition].get());
  if (!flag) {
    outcome.ending = CallOutcome::Ending::HostError;
    return reading;
  }
  reading.flag = *flag;
  // Set only here, so the early returns can be told from a full reading even when some integers or
  // samples are already filled in.
  reading.complete = true;
  return reading;
}

// Compares the ending, the printed text and whether a first result exists. Result values are left
// to CheckSameBits, and the host's error text only appears in the message.
void CheckOutcome(const CallOutcome& actual, const CallOutcome& expected) {
  FuzzCheck(actual.ending == expected.ending,
            std::string("the call ended with ") + EndingName(actual.ending) + ", expected " +
                EndingName(expected.ending) + " (" + actual.error + ")");
  FuzzCheck(actual.printed == expected.printed,
            "printed:\n" + actual.printed + "\nexpected:\n" + expected.printed);
  FuzzCheck(actual.hasResult == expected.hasResult,
            actual.hasResult ? "a result was stored" : "no result was stored");
}

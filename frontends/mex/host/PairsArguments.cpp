/*
 * Reads and checks the arguments of a many-pairs call, and carries its progress lines and results
 * back to the host. Checks run from cheap to costly: ReadSignalsAndPairs checks the signals' class
 * and shape, then the pairs against the channel count, then the memory of the whole call, and
 * converts the samples only after that. Option names get a pass of their own before any option
 * value is read, and the reading loop relies on it. A refused value leaves as a HostArgumentError,
 * and a HostResult alive at that moment frees its matrix as the exception unwinds.
 */
#include "frontends/mex/host/PairsArguments.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/HostConversion.h"

namespace {

// Does not return, so the code after a call to it may take the check as passed.
[[noreturn]] void Refuse(const char* identifier, const ArgumentName& name,
                         const std::string& problem) {
  throw HostArgumentError(identifier, Describe(name) + " " + problem);
}

std::string Number(int64_t value) { return std::to_string(value); }

}  // namespace

std::string Describe(const ArgumentName& name) {
  return std::string(name.name) + " (argument " + std::to_string(name.position) + ")";
}

int64_t ReadWholeNumber(const mxArray* argument, const ArgumentName& name,
                        const char* identifier) {
  const std::string wanted = "must be a whole number given as a real scalar";
  if (RefusedSampleKind(argument) != nullptr || mxGetNumberOfElements(argument) != 1)
    Refuse(identifier, name, wanted + ".");
  // The comparison below is negated so that NaN, which compares false with everything, is refused
  // along with the infinities. The limit also keeps the final cast to 64 bits in range. So 3.0
  // gives 3, and 2.5 is refused with "it is 2.5".
  const double value = ToDoubles(argument)[0];
  // Beyond 2^53 every double is whole, but no parameter is that large.
  if (!(std::fabs(value) < 9007199254740992.0) || value != std::trunc(value)) {
    char text[64];
    // Seventeen digits tell any two doubles apart: 2.0000000000000004 is not shown as a puzzling
    // 2.
    std::snprintf(text, sizeof text, "%.17g", value);
    Refuse(identifier, name, wanted + "; it is " + text + ".");
  }
  return static_cast<int64_t>(value);
}

void RefuseProblem(const ParameterProblem& problem, const ArgumentName& name) {
  Refuse(BadParameter, name,
         "is " + Number(problem.value) + "; it must be " + problem.accepted + ".");
}

void CheckSignals(const mxArray* argument, const ArgumentName& name) {
  const std::string accepted =
      "Signals must be a real, full (not sparse) matrix of class double, single, "
      "int8, uint8, int16, uint16, int32, uint32, int64, uint64 or logical, one "
      "channel per row.";
  if (const char* kind = RefusedSampleKind(argument))
    Refuse(BadSignals, name, std::string("is ") + kind + ". " + accepted);
  // Must come before mxGetN is used: with more than two dimensions it returns the product of all
  // but the first, so a 2 x 3 x 4 array would pass for 2 x 12.
  if (mxGetNumberOfDimensions(argument) != 2)
    Refuse(BadSignals, name,
           "has " + Number(static_cast<int64_t>(mxGetNumberOfDimensions(argument))) +
               " dimensions. " + accepted);
  // Both counts are later cast to int32_t; this limit of 2147483647 is what keeps those casts
  // exact.
  const uint64_t limit = std::numeric_limits<int32_t>::max();
  if (mxGetM(argument) > limit || mxGetN(argument) > limit)
    Refuse(BadSignals, name,
           "has more than " + Number(static_cast<int64_t>(limit)) +
               " channels or samples per channel, more than the engines can count.");
  // More channels than samples is a recording passed one channel per
  // column: every "pair" would be two instants, and a long recording makes
  // millions of meaningless rows before anything looks wrong. An empty
  // recording (no samples) stays what it is, whatever its channels.
  const uint64_t channels = mxGetM(argument), samples = mxGetN(argument);
  // A square matrix gives no hint either way and passes: 4 x 4 and 4 x 0 are accepted, 1000 x 4 is
  // refused.
  if (samples >= 1 && channels > samples) {
    const std::string C = Number(static_cast<int64_t>(channels));
    const std::string N = Number(static_cast<int64_t>(samples));
    Refuse(BadSignals, name,
           "is " + C + " x " + N + ": " + C + " channels of " + N +
               (samples == 1 ? " sample" : " samples") +
               "; the recording may be transposed: pass one channel per row.");
  }
}

std::vector<ChannelPair> ReadPairs(const mxArray* argument, int32_t channels,
                                   const ArgumentName& name) {
  const std::string accepted =
      "Pairs must be a P x 2 matrix of channel numbers 1 ... " + Number(channels) +
      " (rows of Signals), or [] for every pair i < j.";
  const size_t elements = mxGetNumberOfElements(argument);
  // RefusedSampleKind accepts logical arrays as samples, but here they are no channel numbers, so
  // they are excluded separately.
  const bool numeric = RefusedSampleKind(argument) == nullptr &&
                       mxGetClassID(argument) != mxLOGICAL_CLASS;
  // Decided before the class is refused, so an empty array of another class also asks for every
  // pair. A numeric 0 x 2 matrix goes on instead, and with P = 0 gives an empty list.
  if (elements == 0 && !(numeric && mxGetNumberOfDimensions(argument) == 2 &&
                         mxGetN(argument) == 2))
    return AllChannelPairs(channels);
  if (!numeric) Refuse(BadPairs, name, "is not a real, full numeric matrix. " + accepted);
  if (mxGetNumberOfDimensions(argument) != 2 || mxGetN(argument) != 2) {
    // The shape text is empty for a row or column, which would do as a signal but not as pairs; a
    // 1 x 3 argument is therefore called "a vector" here.
    const std::string shape = RefusedSampleShape(argument);
    Refuse(BadPairs, name,
           "is " + (shape.empty() ? std::string("a vector") : shape) + ". " + accepted);
  }
  const std::vector<double> values = ToDoubles(argument);
  const size_t P = mxGetM(argument);
  std::vector<ChannelPair> pairs(P);
  for (size_t p = 0; p < P; ++p) {
    for (int side = 0; side < 2; ++side) {
      // Columns are stored one after the other: with P = 3, row p = 1 has its first channel in
      // values[1] and its second in values[4].
      const double v = values[side * P + p];
      // Negated so that NaN is refused too. With 8 channels, 8 is stored as 7, while 0, 8.5 and 9
      // are refused. A channel paired with itself and repeated rows pass.
      if (!(v >= 1.0 && v <= static_cast<double>(channels)) || v != std::trunc(v)) {
        char text[160];
        std::snprintf(text, sizeof text, "row %zu holds %.17g, which is no channel number. ",
                      p + 1, v);
        Refuse(BadPairs, name, text + accepted);
      }
      (side == 0 ? pairs[p].first : pairs[p].second) = static_cast<int32_t>(v) - 1;
    }
  }
  return pairs;
}

PairsInput ReadSignalsAndPairs(const mxArray* signals, const ArgumentName& signalsName,
                               const mxArray* pairs, const ArgumentName& pairsName,
                               Precision precision, const PairsMemory& memory,
                               const MemoryArgumentNames& names) {
  // Has to come first: the casts below and the channel range given to ReadPairs rest on its
  // limits.
  CheckSignals(signals, signalsName);
  const auto channels = static_cast<int32_t>(mxGetM(signals));
  const auto samples = static_cast<int32_t>(mxGetN(signals));
  std::vector<ChannelPair> list = ReadPairs(pairs, channels, pairsName);
  // Nothing is converted yet, so the estimate gets the counts with null sample pointers and must
  // not read samples.
  MemoryEstimate estimate = memory(ChannelSamples{nullptr, channels, samples}, list);
  estimate.Add("the pair list", static_cast<uint64_t>(list.size()) * sizeof(ChannelPair),
               MemoryCause::Pairs, MemoryPhase::Call);
  // Both factors are widened before multiplying, as the product can pass 32 bits: 100 channels of
  // 60000000 samples make 6000000000 samples, 24 GB in single and 48 GB in double precision.
  AddSampleCopies(estimate, "the converted recording",
                  static_cast<uint64_t>(channels) * static_cast<uint64_t>(samples),
                  precision == Precision::Double ? sizeof(double) : sizeof(float));
  RequireHostMemoryFor(estimate, names);
  // Both recordings start empty and one is filled, so the other precision takes no sample memory.
  // The list is moved away here, after its last use in the estimate. Moving a recording leaves its
  // sample block in place, so its row pointers stay valid.
  PairsInput input{precision, ChannelRows(0, 0), DoubleChannelRows(0, 0), std::move(list)};
  if (precision == Precision::Double)
    input.doubleSignals = ToDoubleChannelRows(signals);
  else
    input.singleSignals = ToChannelRows(signals);
  return input;
}

int32_t ReadThreads(const mxArray* argument, const ArgumentName& name) {
  const int64_t threads = ReadWholeNumber(argument, name, BadThreads);
  if (threads < 0 || threads > MaxRunThreads)
    Refuse(BadThreads, name,
           "is " + Number(threads) + "; it must be 0 (every core this process may use), "
           "1 (the calling thread alone) or a thread count up to " +
               Number(MaxRunThreads) + ".");
  return static_cast<int32_t>(threads);
}

// The text of a char row vector, lowercased; false for anything else.
bool ReadOptionText(const mxArray* argument, std::string& text) {
  // A 0 x 0 char array is not refused here, since only more than one row is; callers refuse it
  // when its text matches none of their words.
  if (mxGetClassID(argument) != mxCHAR_CLASS || mxGetNumberOfDimensions(argument) != 2 ||
      mxGetM(argument) > 1)
    return false;
  const size_t length = mxGetNumberOfElements(argument);
  // One byte more than the characters, for the zero mxGetString puts at the end.
  std::vector<char> buffer(length + 1);
  if (mxGetString(argument, buffer.data(), length + 1) != 0) return false;
  text.assign(buffer.data(), length);
  // std::tolower is undefined for negative values, which a plain char beyond ASCII can have, hence
  // the unsigned cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

bool ReadSwitch(const mxArray* argument, const ArgumentName& name) {
  // Text or 0.5 is already refused here with the whole-number message; 2 gets as far as the one
  // below.
  const int64_t value = ReadWholeNumber(argument, name);
  if (value != 0 && value != 1)
    Refuse(BadParameter, name, "must be true or false (1 or 0).");
  return value == 1;
}

Precision ReadPrecision(const mxArray* argument, const ArgumentName& name) {
  std::string precision;
  if (!ReadOptionText(argument, precision) || (precision != "single" && precision != "double"))
    Refuse(BadPrecision, name,
           "must be 'single' (the arithmetic of the single-pair functions, the default) "
           "or 'double'.");
  return precision == "double" ? Precision::Double : Precision::Single;
}

PairsOptions ReadPairsOptions(int nrhs, const mxArray* prhs[], int first,
                              const char* function, bool takesNaN) {
  // Afterwards every name is known and has a value, so the loop may read prhs[position + 1],
  // ignore what ReadOptionText returns for a name, and take the last branch as Precision.
  CheckPairsOptionNames(nrhs, prhs, first, function, takesNaN);
  PairsOptions options;
  int position = first;
  if (position < nrhs && mxGetClassID(prhs[position]) != mxCHAR_CLASS) {
    options.threads = ReadThreads(prhs[position], {function, "Threads", position + 1});
    ++position;
  }
  // Position is the 0-based place of the name, so its value is argument position + 2 as the user
  // counts: a name in prhs[6] has its value in prhs[7], argument 8. A repeated option is read
  // again and the last one holds, even over a leading numeric Threads.
  for (; position < nrhs; position += 2) {
    std::string name;
    ReadOptionText(prhs[position], name);
    const mxArray* value = prhs[position + 1];
    if (name == "threads")
      options.threads = ReadThreads(value, {function, "Threads", position + 2});
    else if (name == "pertrial")
      options.perTrial = ReadSwitch(value, {function, "PerTrial", position + 2});
    else if (name == "nan") {
      std::string policy;
      if (!ReadOptionText(value, policy) || (policy != "propagate" && policy != "omit"))
        Refuse(BadNaN, {function, "NaN", position + 2},
               "must be 'propagate' (the default: a NaN or Inf sample makes every sum it "
               "enters NaN) or 'omit' (sample pairs holding one are left out of the sums "
               "and counts).");
      options.omitNonFinite = policy == "omit";
    } else {
      options.precision = ReadPrecision(value, {function, "Precision", position + 2});
    }
  }
  return options;
}

void CheckPairsOptionNames(int nrhs, const mxArray* prhs[], int first,
                           const char* function, bool takesNaN) {
  int position = first;
  // Skips the same leading argument as ReadPairsOptions; if the two differed, values would be
  // taken for names. Whether it is a valid thread count is left to ReadThreads.
  if (position < nrhs && mxGetClassID(prhs[position]) != mxCHAR_CLASS) ++position;
  for (; position < nrhs; position += 2) {
    std::string name;
    if (!ReadOptionText(prhs[position], name) ||
        (name != "threads" && name != "precision" && name != "pertrial" &&
         !(takesNaN && name == "nan")))
      throw HostArgumentError(BadUsage,
                              "argument " + std::to_string(position + 1) +
                                  " must be an option name, " +
                                  (takesNaN ? "'Threads', 'Precision', 'PerTrial' or 'NaN'"
                                            : "'Threads', 'Precision' or 'PerTrial'") +
                                  ". See help " + function + ".");
    if (position + 1 >= nrhs)
      throw HostArgumentError(BadUsage, "the option '" + name + "' (argument " +
                                            std::to_string(position + 1) +
                                            ") has no value after it. See help " + function +
                                            ".");
  }
}

RunControl WithProgressLines(RunControl control, const char* function,
                             HostInterrupts& interrupts) {
  // A first line after two seconds, then one every ten; a closing line only
  // for a run that printed one.
  struct Lines {
    double next = 2.0;
    bool printed = false;
    bool closed = false;
  };
  // Shared, so that copies of the callback count the same lines, and so that the callback can
  // change the state although its own captures are const.
  auto lines = std::make_shared<Lines>();
  control.progressInterval = std::chrono::milliseconds(250);
  // The function name and the interrupts are not copied: both must outlive the run that calls
  // this.
  control.progress = [lines, function, &interrupts](const RunProgress& p) {
    if (interrupts.Poll()) return false;
    if (p.pairsDone == p.pairs) {
      if (lines->printed && !lines->closed)
        mexPrintf("%s: all %lld pairs done in %.0f s\n", function,
                  static_cast<long long>(p.pairs), p.secondsSoFar);
      // Set even when nothing was printed, so a repeated final call adds no second closing line.
      lines->closed = true;
    } else if (p.secondsSoFar >= lines->next) {
      // A run of one pair counts its trials, or where it has only one, the
      // share of it done; a longer run its pairs, with the share done of
      // the pairs under way.
      const double left = p.secondsLeft < 0 ? 0.0 : p.secondsLeft;
      // Rounded down, as "%.0f" alone would show a share of 0.999 as 100% before the work is done.
      const double percent = std::floor(100.0 * p.shareDone);
      if (p.trials > 1)
        mexPrintf("%s: %lld of %lld trials done, %.0f s so far, about %.0f s left\n",
                  function, static_cast<long long>(p.trialsDone),
                  static_cast<long long>(p.trials), p.secondsSoFar, left);
      else if (p.pairs == 1)
        mexPrintf("%s: %.0f%% of the pair done, %.0f s so far, about %.0f s left\n",
                  function, percent, p.secondsSoFar, left);
      else
        mexPrintf("%s: %lld of %lld pairs done (%.0f%%), %.0f s so far, about %.0f s left\n",
                  function, static_cast<long long>(p.pairsDone),
                  static_cast<long long>(p.pairs), percent, p.secondsSoFar, left);
      lines->printed = true;
      // Counted from this line's own time, so a late call causes no burst: a line at 2.2 s puts
      // the next at 12.2 s or later.
      lines->next = p.secondsSoFar + 10.0;
    }
    return true;
  };
  return control;
}

// The initializer of data reads array, so array must stay declared before data in the class.
HostResult::HostResult(int64_t rows, int32_t columns)
    : array(mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns),
                                 mxREAL)),
      data(mxGetPr(array)) {}

// Filled in column-major order: with 4 rows and 3 columns, row 1, column 2 of page 1 (0-based) is
// Data()[1 + 4 * (2 + 3 * 1)], element 21.
HostResult::HostResult(int64_t rows, int32_t columns, int64_t pages) : array(nullptr), data(nullptr) {
  const mwSize dimensions[] = {static_cast<mwSize>(rows), static_cast<mwSize>(columns),
                               static_cast<mwSize>(pages)};
  array = mxCreateNumericArray(3, dimensions, mxDOUBLE_CLASS, mxREAL);
  data = mxGetPr(array);
}

HostResult::~HostResult() {
  if (array != nullptr) mxDestroyArray(array);
}

void HostResult::StoreIn(mxArray** slot) {
  // The matrix stays owned here, and the destructor frees it.
  if (slot == nullptr) return;
  *slot = array;
  // Ownership has passed to the slot; without this the destructor would free a matrix the host now
  // holds.
  array = nullptr;
}

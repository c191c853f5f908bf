/*
 * Takes a significance call from its host arguments to the Stats struct. Options are read first,
 * because their precision enters the memory estimate and the conversion; then come the samples'
 * kind and shape, the count of shared trials and the shifts. Samples are converted only after all
 * of these and the memory estimate have passed, so a refused call costs no conversion. The run
 * itself goes through RunReportingErrors, with one HostInterrupts shared between it and the
 * progress callback.
 */
#include "frontends/mex/host/SignificanceCall.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/base/MemoryBudget.h"
#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/HostConversion.h"
#include "frontends/mex/host/HostInterrupts.h"
#include "frontends/mex/host/HostMemory.h"
#include "frontends/mex/host/PairsArguments.h"
#include "frontends/mex/host/PairsRunErrors.h"
#include "runner/CallMemory.h"
#include "runner/Significance.h"

namespace {

constexpr char TooFewTrials[] = "correlograms:tooFewTrials";
// Far more than any use needs, and small enough that counting them in
// memory requests cannot overflow.
constexpr int64_t SurrogateLimit = 100000000;

// Option names are compared with what ReadOptionText yields. ReadOptions has no test for
// 'precision' and lets its last branch take it, so a name added here needs a branch of its own
// there.
const char* const OptionNames[] = {"shifts", "surrogates", "alpha", "seed", "threads",
                                   "precision"};

// Puts the argument's description in front of `problem`, so problem texts start with a verb: "is
// ..." or "must be ...".
[[noreturn]] void Refuse(const char* identifier, const ArgumentName& name,
                         const std::string& problem) {
  throw HostArgumentError(identifier, Describe(name) + " " + problem);
}

// What a call without options runs with; ReadOptions overwrites just the members whose options are
// given.
struct Options {
  SignificanceOptions significance;
  int32_t threads = 0;
  Precision precision = Precision::Single;
  int shiftsPosition = 0;  // 1-based position of the Shifts value, 0 if not given
};

// 'all', or a vector of whole numbers (empty: no predictor). The range
// depends on the trials and is checked once they are known.
void ReadShifts(const mxArray* value, const ArgumentName& name, SignificanceOptions& options) {
  std::string text;
  // Text is settled here: a string other than 'all' is refused with its own message and does not
  // reach the numeric checks.
  if (ReadOptionText(value, text)) {
    if (text != "all")
      Refuse(BadParameter, name, "must be 'all' or a vector of shifts in trials, such as 1 or 1:3.");
    // Both branches set allShifts and clear the list, so if the option is given twice the later
    // value replaces the earlier one whole.
    options.allShifts = true;
    options.shifts.clear();
    return;
  }
  const std::string accepted = "must be 'all' or a vector of whole numbers (shifts in trials).";
  // Logical is tested by itself because it counts as an accepted sample class (see CheckSamples),
  // while true and false make no sense as shifts.
  if (RefusedSampleKind(value) != nullptr || mxGetClassID(value) == mxLOGICAL_CLASS ||
      !RefusedSampleShape(value).empty())
    Refuse(BadParameter, name, accepted);
  options.allShifts = false;
  options.shifts.clear();
  for (const double v : ToDoubles(value)) {
    // The negated comparison refuses NaN as well as infinity, and the bound keeps the cast below
    // defined. -3 passes and 2.5 fails the trunc test; -2147483648 is refused too, since its
    // magnitude is not below 2^31.
    if (!(std::fabs(v) < 2147483648.0) || v != std::trunc(v)) Refuse(BadParameter, name, accepted);
    options.shifts.push_back(static_cast<int32_t>(v));
  }
}

Options ReadOptions(int nrhs, const mxArray* prhs[], int first, const char* function) {
  // Makes prhs[position + 1] valid in the loop and leaves 'precision' as the one name the final
  // else can meet.
  CheckSignificanceOptionNames(nrhs, prhs, first, function);
  Options options;
  for (int position = first; position < nrhs; position += 2) {
    std::string option;
    ReadOptionText(prhs[position], option);
    const mxArray* value = prhs[position + 1];
    // The value's 1-based position for messages: a name at index 4 has its value at index 5, which
    // is argument 6.
    const int at = position + 2;
    if (option == "shifts") {
      ReadShifts(value, {function, "Shifts", at}, options.significance);
      options.shiftsPosition = at;
    } else if (option == "surrogates") {
      const ArgumentName name{function, "Surrogates", at};
      const int64_t n = ReadWholeNumber(value, name);
      if (n < 0 || n > SurrogateLimit)
        Refuse(BadParameter, name,
               "is " + std::to_string(n) + "; it must be 0 (none) or a count up to " +
                   std::to_string(SurrogateLimit) + ".");
      options.significance.surrogates = n;
    } else if (option == "alpha") {
      const ArgumentName name{function, "Alpha", at};
      // A value of the wrong kind or size becomes NaN, so the range test below refuses it with the
      // same message. The size is tested before element 0 is read, which keeps an empty value from
      // being indexed.
      const double alpha = RefusedSampleKind(value) == nullptr && mxGetNumberOfElements(value) == 1
                               ? ToDoubles(value)[0]
                               : std::nan("");
      // Both ends are excluded, and NaN fails the comparisons, so the negated form refuses it as
      // well.
      if (!(alpha > 0.0 && alpha < 1.0))
        Refuse(BadParameter, name, "must be a real scalar between 0 and 1, such as 0.05.");
      options.significance.alpha = alpha;
    } else if (option == "seed") {
      const ArgumentName name{function, "Seed", at};
      const int64_t seed = ReadWholeNumber(value, name);
      // Tested before the cast, which would turn -1 into 2^64 - 1.
      if (seed < 0) Refuse(BadParameter, name, "must be a whole number 0 or more.");
      options.significance.seed = static_cast<uint64_t>(seed);
    } else if (option == "threads") {
      options.threads = ReadThreads(value, {function, "Threads", at});
    } else {
      options.precision = ReadPrecision(value, {function, "Precision", at});
    }
  }
  return options;
}

// Two signals of their own lengths, in the run's precision.
struct TwoSignals {
  // ReadSignals fills either `single` or `wide`, by precision; View passes null for the one left
  // empty.
  std::vector<std::vector<float>> single;
  std::vector<std::vector<double>> wide;
  // These point into the vectors' own buffers. Moving the struct keeps them good, but a copy would
  // still point into the original.
  const float* singleRows[2] = {};
  const double* wideRows[2] = {};
  int32_t counts[2] = {};

  // The view refers to this object's arrays, so the object must outlive it and stay where it is.
  // Lengths go in through sampleCounts because the two signals may differ in length.
  ChannelSamples View() const {
    ChannelSamples view{single.empty() ? nullptr : singleRows, 2, 0};
    view.sampleCounts = counts;
    view.doubleChannels = wide.empty() ? nullptr : wideRows;
    return view;
  }
};

void CheckSamples(const mxArray* argument, const ArgumentName& name) {
  const std::string accepted =
      "must be a real, full (not sparse) vector of class double, single, int8, uint8, int16, "
      "uint16, int32, uint32, int64, uint64 or logical.";
  if (const char* kind = RefusedSampleKind(argument))
    Refuse(BadSignals, name, std::string("is ") + kind + "; it " + accepted);
  const std::string shape = RefusedSampleShape(argument);
  if (!shape.empty()) Refuse(BadSignals, name, "is " + shape + "; it " + accepted);
  // Keeps the casts of element counts to int32_t, in ReadSignals and RunSignificanceCall, from
  // wrapping.
  if (mxGetNumberOfElements(argument) > 2147483647u)
    Refuse(BadSignals, name, "has more samples than the engines can count (2^31 - 1).");
}

TwoSignals ReadSignals(const mxArray* a, const mxArray* b, const ArgumentName& nameA,
                       const ArgumentName& nameB, Precision precision) {
  CheckSamples(a, nameA);
  CheckSamples(b, nameB);
  // Each sample is charged its stored size plus the double it passes through: two signals of 1000
  // samples in single precision ask for 2000 * (4 + 8) = 24000 bytes.
  const uint64_t sampleBytes = precision == Precision::Double ? sizeof(double) : sizeof(float);
  EnsureMemoryFor((mxGetNumberOfElements(a) + mxGetNumberOfElements(b)) *
                  (sampleBytes + sizeof(double)));
  TwoSignals signals;
  const mxArray* arguments[] = {a, b};
  for (int side = 0; side < 2; ++side) {
    std::vector<double> values = ToDoubles(arguments[side]);
    signals.counts[side] = static_cast<int32_t>(values.size());
    if (precision == Precision::Double) {
      signals.wide.push_back(std::move(values));
    } else {
      // Rounded to single as the single-pair functions round their samples.
      const SampleBuffer rounded = ToSampleBuffer(arguments[side]);
      signals.single.emplace_back(rounded.Data(), rounded.Data() + rounded.Count());
    }
  }
  // Set once both signals are stored. Returning the struct at most moves the outer vectors, which
  // leaves the inner buffers, and so these pointers, in place.
  for (int side = 0; side < 2; ++side) {
    if (!signals.single.empty()) signals.singleRows[side] = signals.single[side].data();
    if (!signals.wide.empty()) signals.wideRows[side] = signals.wide[side].data();
  }
  return signals;
}

// A progress line for runs that take a while: the share done, time so far
// and left; and the host's interrupts polled.
RunControl WithPercentLines(RunControl control, const char* function, HostInterrupts& interrupts) {
  // Time of the next line in seconds. It is shared so that copies of the callback keep one
  // schedule: nothing is printed before 2 s, and a line at 2.1 s puts the next at 12.1 s or later.
  auto next = std::make_shared<double>(2.0);
  control.progressInterval = std::chrono::milliseconds(250);
  control.progress = [next, function, &interrupts](const RunProgress& p) {
    // Polled on each callback, before the test for a due line, so interrupts are noticed between
    // lines too. `interrupts` is captured by reference and must outlive the returned control.
    if (interrupts.Poll()) return false;
    // Without pairs left to do no line is printed, which also keeps the division below from
    // meeting zero pairs. A negative secondsLeft is shown as 0.
    if (p.pairsDone < p.pairs && p.secondsSoFar >= *next) {
      mexPrintf("%s: %.0f%% done, %.0f s so far, about %.0f s left\n", function,
                100.0 * static_cast<double>(p.pairsDone) / static_cast<double>(p.pairs),
                p.secondsSoFar, p.secondsLeft < 0 ? 0.0 : p.secondsLeft);
      *next = p.secondsSoFar + 10.0;
    }
    return true;
  };
  return control;
}

// Builds a 1 x n host row, replacing each NaN with the host's own NaN value.
mxArray* Row(const std::vector<double>& values) {
  mxArray* row = mxCreateDoubleMatrix(1, values.size(), mxREAL);
  double* data = mxGetPr(row);
  for (size_t k = 0; k < values.size(); ++k) data[k] = std::isnan(values[k]) ? mxGetNaN() : values[k];
  return row;
}

mxArray* Scalar(double value) {
  mxArray* scalar = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(scalar) = std::isnan(value) ? mxGetNaN() : value;
  return scalar;
}

// The first ten names are matched with `rows` by index, so both lists must keep the same order;
// the last four fields are set by name.
mxArray* StatsStruct(const SignificanceResult& r, int32_t window) {
  const char* fields[] = {"Correlogram", "Predictor",  "Corrected",   "StdErr",
                          "SurrogateMean", "Lower",   "Upper",       "GlobalLower",
                          "GlobalUpper", "Center",     "PValue",      "PeakLag",
                          "Lags",        "Trials"};
  mxArray* stats = mxCreateStructMatrix(1, 1, static_cast<int>(sizeof fields / sizeof *fields),
                                        fields);
  const std::vector<double>* rows[] = {&r.correlogram, &r.predictor,   &r.corrected,
                                       &r.stdErr,      &r.surrogateMean, &r.lower,
                                       &r.upper,       &r.globalLower, &r.globalUpper,
                                       &r.center};
  int field = 0;
  for (const std::vector<double>* row : rows) mxSetField(stats, 0, fields[field++], Row(*row));
  mxSetField(stats, 0, "PValue", Scalar(r.pValue));
  mxSetField(stats, 0, "PeakLag", Scalar(r.peakLag));
  std::vector<double> lags;
  // A window of 2 gives -2, -1, 0, 1, 2, one lag for each of the 2 * window + 1 bins.
  for (int32_t lag = -window; lag <= window; ++lag) lags.push_back(lag);
  mxSetField(stats, 0, "Lags", Row(lags));
  mxSetField(stats, 0, "Trials", Scalar(static_cast<double>(r.fullTrials)));
  return stats;
}

// The run's estimate, the samples as read (held to the end, and a double
// copy of each while it is read) and the Stats struct with the host's copy
// of it; refused naming the argument that makes the call large.
void RequireSignificanceMemory(const CorrelogramParameters& parameters, const Options& options,
                               const int32_t counts[2], const RunControl& control) {
  // Carries lengths but no samples, because the estimate is made before anything is converted.
  ChannelSamples shape{nullptr, 2, 0};
  shape.sampleCounts = counts;
  const ChannelPair pair{0, 1};
  MemoryEstimate estimate =
      SignificanceRunMemory(parameters, options.significance, shape, &pair, 1, control);
  // Widened before adding: two counts near 2^31 - 1 would overflow a 32-bit sum.
  const uint64_t samples = static_cast<uint64_t>(counts[0]) + static_cast<uint64_t>(counts[1]);
  AddSampleCopies(estimate, "the samples as read", samples,
                  options.precision == Precision::Double ? sizeof(double) : sizeof(float),
                  MemoryPhase::Call);
  AddSampleCopies(estimate, "the samples' conversion", samples,
                  sizeof(double) + sizeof(float));
  // Ten rows, Lags and three scalars.
  AddHostResults(estimate, 12, 1, parameters.Bins());
  // The names go by position. The fourth, where the pairs gateway names its Pairs argument, stays
  // empty because this call has none.
  RequireHostMemoryFor(
      estimate, {"SamplesA and SamplesB",
                 "CorrelationWindow = " + std::to_string(parameters.window),
                 "TrialLength = " + std::to_string(parameters.trialLength), "",
                 "Surrogates = " + std::to_string(options.significance.surrogates)});
}

}  // namespace

CorrelogramParameters SignificanceParametersOf(CorrelogramKind kind, const ParameterValues& values) {
  return {kind, static_cast<int32_t>(values.segmentSize), static_cast<int32_t>(values.window),
          static_cast<int32_t>(values.trialLength), static_cast<int32_t>(values.mode)};
}

void CheckSignificanceUsage(int nlhs, int nrhs, const mxArray* prhs[], int first,
                            const char* function, const char* usage) {
  // With first = 4, 4 or 6 arguments pass and 5 do not. Too few are tested separately, since their
  // difference can be even.
  if (nrhs < first || (nrhs - first) % 2 != 0) throw HostArgumentError(BadUsage, usage);
  if (nlhs > 1) throw HostArgumentError(BadUsage, "returns one result: Stats.");
  CheckSignificanceOptionNames(nrhs, prhs, first, function);
}

void CheckSignificanceOptionNames(int nrhs, const mxArray* prhs[], int first,
                                  const char* function) {
  for (int position = first; position < nrhs; position += 2) {
    std::string name;
    // Holds first whether the argument is text at all, then whether it is a listed name, so a
    // number in a name's place gets the same message as a misspelt name.
    bool known = ReadOptionText(prhs[position], name);
    if (known) {
      known = false;
      for (const char* option : OptionNames) known = known || name == option;
    }
    if (!known)
      throw HostArgumentError(BadUsage,
                              "argument " + std::to_string(position + 1) +
                                  " must be an option name: 'Shifts', 'Surrogates', 'Alpha', "
                                  "'Seed', 'Threads' or 'Precision'. See help " +
                                  function + ".");
    // Lets callers step by two and read the next argument without a bounds check of their own.
    if (position + 1 >= nrhs)
      throw HostArgumentError(BadUsage, "the option '" + name + "' (argument " +
                                            std::to_string(position + 1) +
                                            ") has no value after it. See help " + function +
                                            ".");
  }
}

void RunSignificanceCall(const SignificanceCall& call, int /*nlhs*/, mxArray* plhs[], int nrhs,
                         const mxArray* prhs[]) {
  const Options options = ReadOptions(nrhs, prhs, call.firstOption, call.function);
  CorrelogramParameters parameters = call.parameters;
  // Set before the memory estimate and the run, which both read it from `parameters`.
  parameters.precision = options.precision;
  // slotA is 0-based and messages count from 1: with slotA = 3, SamplesA is argument 4 and
  // SamplesB argument 5.
  const ArgumentName nameA{call.function, "SamplesA", call.slotA + 1};
  const ArgumentName nameB{call.function, "SamplesB", call.slotA + 2};
  // Has to come before the casts to int32_t below, which rely on its limit of 2^31 - 1 samples.
  CheckSamples(prhs[call.slotA], nameA);
  CheckSamples(prhs[call.slotA + 1], nameB);
  const int32_t counts[2] = {static_cast<int32_t>(mxGetNumberOfElements(prhs[call.slotA])),
                             static_cast<int32_t>(mxGetNumberOfElements(prhs[call.slotA + 1]))};

  const int64_t K = SharedFullTrialCount(parameters, counts[0], counts[1]);
  if (K < 3)
    throw HostArgumentError(
        TooFewTrials, "the signals share " + std::to_string(K) + " full trial" +
                          (K == 1 ? "" : "s") + " of " + std::to_string(parameters.trialLength) +
                          " samples; shift predictors and surrogates shuffle trials, which needs "
                          "at least 3. Use a shorter TrialLength or longer signals.");
  try {
    // Called for its checks alone, its result being dropped. The shifts could not be checked in
    // ReadOptions because their range depends on K; a failure is rethrown as a refusal naming the
    // Shifts argument.
    PredictorShifts(options.significance, K);
  } catch (const std::invalid_argument& problem) {
    throw HostArgumentError(BadParameter,
                            Describe({call.function, "Shifts", options.shiftsPosition}) + ": " +
                                problem.what() + ".");
  }

  RunControl control;
  control.threads = options.threads;
  const ChannelPair pair{0, 1};
  RequireSignificanceMemory(parameters, options, counts, control);
  const TwoSignals signals = ReadSignals(prhs[call.slotA], prhs[call.slotA + 1], nameA, nameB,
                                         options.precision);
  // Declared outside the lambda, as the results are read after it returns and the progress
  // callback refers to `interrupts` throughout the run.
  std::vector<SignificanceResult> results;
  HostInterrupts interrupts;
  RunReportingErrors(call.function, interrupts, [&] {
    results = RunSignificance(parameters, options.significance, signals.View(), &pair, 1,
                              WithPercentLines(control, call.function, interrupts));
  });
  // One pair was run, so its result is the first; the window is passed along to build the Lags
  // row.
  plhs[0] = StatsStruct(results[0], parameters.window);
}

// Significance runs for Python: the arguments arrive checked by the
// package's Python layer; anything that slips through is still refused by
// the runner (std::invalid_argument, ValueError in Python).

#include "python/ext/SignificanceBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "python/ext/PythonRun.h"
#include "runner/CallMemory.h"
#include "runner/Significance.h"
#include "runner/SignificanceParameters.h"
#include "runner/SignificanceStatistics.h"

namespace py = pybind11;

namespace {

// Compares in 64 bits before the cast, so 3000000000 is refused by name instead of wrapping to
// -1294967296. Negative values within int32 pass; rejecting them is left to later checks.
int32_t Narrow(int64_t value, const char* name) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw std::invalid_argument(std::string(name) + " = " + std::to_string(value) +
                                " is out of range");
  return static_cast<int32_t>(value);
}

// kind "scaled" (mode 0 plain, 1 Fisher) or "classic" (mode = normalize).
CorrelogramParameters ParametersOf(const std::string& kind, int64_t segment, int64_t window,
                                   int64_t trial, int64_t mode, const std::string& precision) {
  CorrelogramParameters parameters{};
  if (kind == "scaled")
    parameters.kind = CorrelogramKind::Scaled;
  else if (kind == "classic")
    parameters.kind = CorrelogramKind::Classic;
  else
    throw std::invalid_argument("kind must be 'scaled' or 'classic', not '" + kind + "'");
  // A classic correlogram ignores `segment`: it is stored as 0 and never narrowed, so even a value
  // outside int32 raises nothing for that kind.
  parameters.segmentSize = parameters.kind == CorrelogramKind::Scaled ? Narrow(segment, "segment") : 0;
  parameters.window = Narrow(window, "window");
  parameters.trialLength = Narrow(trial, "trial");
  parameters.mode = Narrow(mode, "mode");
  parameters.precision = PrecisionOf(precision);
  // Comes last because it judges the finished set of fields. The callers use Bins() for array
  // sizes only after this has accepted the parameters.
  RequireUsableParameters(parameters);
  return parameters;
}

// The recording and pair list of a call, read once.
struct Call {
  // These hold raw pointers into the numpy arrays and no references, so the `signals` object must
  // outlive the Call. The binding functions ensure this by keeping it as their own parameter
  // throughout.
  std::vector<RowSource> sources;
  bool ownLengths = false;
  // A copy of the pair array in plain C++ memory, which a run can read without the GIL.
  std::vector<ChannelPair> pairs;

  Call(const py::object& signals, const py::array_t<int32_t>& pairList)
      : sources(SourcesOf(signals, ownLengths)), pairs(PairsOf(pairList)) {}

  int64_t Pairs() const { return static_cast<int64_t>(pairs.size()); }

  // `run(view)` on the rows in the run's precision, without the GIL.
  template <typename Run>
  void Execute(PythonControl& control, Precision precision, Run run) const {
    // The rows are built inside the callback so that the conversion also runs without the GIL, and
    // so that a failed allocation in it reaches Python as MemoryError through
    // PythonControl::Execute. `rows` ends with the callback, so `run` must not keep the view.
    // Nothing inside may touch a Python object.
    control.Execute([&](const RunControl& runControl) {
      const ChannelRows rows(sources, ownLengths, precision);
      run(rows.View(), runControl);
    });
  }
};

// The new array is C-ordered and its values are not initialized, so the caller has to write every
// cell before returning it.
py::array_t<double> Rows(int64_t rows, int64_t columns) {
  return py::array_t<double>(std::vector<py::ssize_t>{rows, columns});
}

// Checks the parameters, reads the arguments, tests the memory, runs without the GIL into C++
// vectors, and only then builds the numpy arrays. A refused or cancelled call therefore leaves by
// exception before any result array exists.
py::dict RunSignificanceFor(const py::object& signals, const py::array_t<int32_t>& pairs,
                            const std::string& kind, int64_t segment, int64_t window,
                            int64_t trial, int64_t mode, const std::string& precision,
                            const std::vector<int64_t>& shifts, bool allShifts,
                            int64_t surrogates, double alpha, uint64_t seed, int64_t threads,
                            py::object reporter) {
  const CorrelogramParameters parameters =
      ParametersOf(kind, segment, window, trial, mode, precision);
  SignificanceOptions options;
  // The shifts are appended below, so any that the options start with must go first; an empty
  // Python list then really gives an empty list.
  options.shifts.clear();
  for (const int64_t shift : shifts) options.shifts.push_back(Narrow(shift, "shift"));
  options.allShifts = allShifts;
  options.surrogates = surrogates;
  options.alpha = alpha;
  options.seed = seed;
  const Call call(signals, pairs);
  // Built before the memory check because the run's estimate takes its thread request from
  // control.Control().
  PythonControl control(threads, std::move(reporter));
  // The run's estimate, the rows converted, and the result arrays made from
  // the results; refused with MemoryError before anything is converted.
  const RecordingShape shape(call.sources, call.ownLengths);
  // The 0 says that no numpy result is held during the run; the 10 counts the P x bins arrays made
  // afterwards and must follow the length of `rows` below. For 1000 pairs and window 100, these
  // are 10 * 1000 * 201 * 8 = 16080000 bytes.
  RequireCallMemory(SignificanceRunMemory(parameters, options, shape.view, call.pairs.data(),
                                          call.Pairs(), control.Control()),
                    call.sources, call.ownLengths, parameters.precision, call.Pairs(),
                    parameters.Bins(), 0, MadeAfter{10, 0, 0}, window, trial, surrogates);
  // Declared outside the callback so that the results survive it: they are filled without the GIL
  // and copied into numpy arrays once Execute has taken it back.
  std::vector<SignificanceResult> results;
  call.Execute(control, parameters.precision,
               [&](const ChannelSamples& view, const RunControl& runControl) {
                 results = RunSignificance(parameters, options, view, call.pairs.data(),
                                           call.Pairs(), runControl);
               });
  const int64_t P = call.Pairs();
  const int32_t bins = parameters.Bins();
  using Field = std::vector<double> SignificanceResult::*;
  // Each dict key is tied to the member it is copied from, so one loop serves all of them. A new
  // entry also needs the array count in the memory check above raised.
  const std::pair<const char*, Field> rows[] = {
      {"correlogram", &SignificanceResult::correlogram},
      {"predictor", &SignificanceResult::predictor},
      {"corrected", &SignificanceResult::corrected},
      {"std_err", &SignificanceResult::stdErr},
      {"surrogate_mean", &SignificanceResult::surrogateMean},
      {"center", &SignificanceResult::center},
      {"lower", &SignificanceResult::lower},
      {"upper", &SignificanceResult::upper},
      {"global_lower", &SignificanceResult::globalLower},
      {"global_upper", &SignificanceResult::globalUpper}};
  py::dict out;
  for (const auto& [name, field] : rows) {
    py::array_t<double> array = Rows(P, bins);
    double* data = array.mutable_data();
    // Row p starts at p * bins, computed in 64 bits. The copy tests no sizes: it relies on one
    // result per pair, in the order of the pairs, with `bins` values in each listed vector.
    for (int64_t p = 0; p < P; ++p)
      std::copy_n((results[static_cast<size_t>(p)].*field).data(), bins, data + p * bins);
    out[name] = array;
  }
  // One value per pair; with no pairs these are empty arrays and the loop below does not run.
  py::array_t<double> pValue(P), peakLag(P);
  py::array_t<int64_t> fullTrials(P), trials(P);
  for (int64_t p = 0; p < P; ++p) {
    const SignificanceResult& r = results[static_cast<size_t>(p)];
    pValue.mutable_data()[p] = r.pValue;
    peakLag.mutable_data()[p] = r.peakLag;
    fullTrials.mutable_data()[p] = r.fullTrials;
    trials.mutable_data()[p] = r.trials;
  }
  out["p_value"] = pValue;
  out["peak_lag"] = peakLag;
  out["trials"] = fullTrials;  // K, the Octave functions' Trials
  out["correlogram_trials"] = trials;
  return out;
}

// Unlike RunSignificanceFor, this lets the runner write straight into the numpy arrays. Their
// shape must be known before the run, so the trial count is worked out first from the channel
// lengths.
py::tuple RunTrialSumsFor(const py::object& signals, const py::array_t<int32_t>& pairs,
                          const std::string& kind, int64_t segment, int64_t window,
                          int64_t trial, int64_t mode, const std::string& precision,
                          int64_t threads, py::object reporter) {
  const CorrelogramParameters parameters =
      ParametersOf(kind, segment, window, trial, mode, precision);
  const Call call(signals, pairs);
  // Becomes the largest trial count of any pair, since one rectangular array has to hold them all.
  // With no pairs it stays 0 and both arrays are empty.
  int64_t trials = 0;
  for (const ChannelPair& pair : call.pairs) {
    // Indexes the sources without a bounds test, so it may be called only after the channel check
    // below. The length is limited to int32 because CorrelogramTrialCount is given 32-bit lengths
    // here.
    const auto length = [&](int32_t channel) {
      const int64_t count = call.sources[static_cast<size_t>(channel)].count;
      return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
    };
    // The sign is tested first, because a negative channel cast to size_t would turn into a huge
    // number. Then the larger of the two channels is enough to test the upper end.
    if (pair.first < 0 || pair.second < 0 ||
        static_cast<size_t>(std::max(pair.first, pair.second)) >= call.sources.size())
      throw std::invalid_argument("a pair names a channel outside the recording");
    trials = std::max(trials, CorrelogramTrialCount(parameters, length(pair.first),
                                                    length(pair.second)));
  }
  const int64_t P = call.Pairs();
  const int32_t bins = parameters.Bins();
  std::vector<py::ssize_t> shape{P, trials, bins};
  py::array_t<double> sums(shape), counts(shape);
  // numpy leaves new memory unset, so both arrays are filled first. With pairs of 5 and 3 trials
  // the second axis has 5 places, and whatever the run does not write for the shorter pair reads
  // as sum NaN and count 0.
  std::fill_n(sums.mutable_data(), sums.size(), std::numeric_limits<double>::quiet_NaN());
  std::fill_n(counts.mutable_data(), counts.size(), 0.0);
  // numpy C order (P, trials, bins).
  const TrialResultLayout sumLayout{sums.mutable_data(), trials * bins, 1, bins};
  const TrialResultLayout countLayout{counts.mutable_data(), trials * bins, 1, bins};
  PythonControl control(threads, std::move(reporter));
  // The run writes through the raw pointers in the two layouts; the local `sums` and `counts` keep
  // that memory alive while the GIL is released.
  call.Execute(control, parameters.precision,
               [&](const ChannelSamples& view, const RunControl& runControl) {
                 RunTrialSums(parameters, view, call.pairs.data(), P, sumLayout, countLayout,
                              runControl);
               });
  return py::make_tuple(sums, counts);
}

py::array_t<double> RunFullTrialsFor(const py::object& signals,
                                     const py::array_t<int32_t>& pairs, const std::string& kind,
                                     int64_t segment, int64_t window, int64_t trial,
                                     int64_t mode, const std::string& precision,
                                     int64_t threads) {
  const CorrelogramParameters parameters =
      ParametersOf(kind, segment, window, trial, mode, precision);
  const Call call(signals, pairs);
  py::array_t<double> out = Rows(call.Pairs(), parameters.Bins());
  // Fetched while the GIL is held, so that the callback handles a plain pointer and never the
  // array object.
  double* data = out.mutable_data();
  // No progress callable is offered here, but the control is still needed: with None as reporter,
  // each report still lets a pending Ctrl-C raise and cancel the run.
  PythonControl control(threads, py::none());
  call.Execute(control, parameters.precision,
               [&](const ChannelSamples& view, const RunControl& runControl) {
                 RunFullTrialCorrelograms(parameters, view, call.pairs.data(), call.Pairs(),
                                          data, runControl);
               });
  return out;
}

py::array_t<double> RunSurrogatesFor(const py::object& signals,
                                     const py::array_t<int32_t>& pairs, const std::string& kind,
                                     int64_t segment, int64_t window, int64_t trial,
                                     int64_t mode, const std::string& precision, uint64_t seed,
                                     int64_t first, int64_t count, int64_t threads) {
  const CorrelogramParameters parameters =
      ParametersOf(kind, segment, window, trial, mode, precision);
  // Both are used as 64-bit values and never pass through Narrow, so their sign is tested here,
  // before `count` becomes an array dimension. A count of 0 is allowed and gives an empty second
  // axis.
  if (first < 0 || count < 0)
    throw std::invalid_argument("surrogates are numbered from 0 and counted from 0");
  const Call call(signals, pairs);
  const int64_t P = call.Pairs();
  // Surrogate first + i of a pair goes to place i on the second axis: with first = 100 and count =
  // 50, places 0 ... 49 hold surrogates 100 ... 149. Calls with the same seed and adjoining ranges
  // can so share out a larger set.
  py::array_t<double> out(std::vector<py::ssize_t>{P, count, parameters.Bins()});
  double* data = out.mutable_data();
  PythonControl control(threads, py::none());
  call.Execute(control, parameters.precision,
               [&](const ChannelSamples& view, const RunControl& runControl) {
                 RunSurrogates(parameters, view, call.pairs.data(), P, seed, first, count, data,
                               runControl);
               });
  return out;
}

// The c_style and forcecast flags make pybind11 convert other dtypes and strided views to
// contiguous float64, which the flat data() pointers below depend on. It works on finished
// surrogates only and keeps the GIL throughout, with no progress reports or cancelling.
py::dict Summarize(const py::array_t<double, py::array::c_style | py::array::forcecast>& observed,
                   const py::array_t<double, py::array::c_style | py::array::forcecast>& surrogates,
                   int64_t window, double alpha, int64_t fullTrials) {
  const int32_t W = Narrow(window, "window");
  if (W < 1) throw std::invalid_argument("window must be at least 1");
  // Widened before doubling: the largest window Narrow accepts, 2147483647, gives 4294967295 bins,
  // which does not fit in int32.
  const int64_t bins = 2 * int64_t{W} + 1;
  if (observed.ndim() != 1 || observed.shape(0) != bins)
    throw std::invalid_argument("observed must have 2*window+1 values");
  if (surrogates.ndim() != 2 || surrogates.shape(1) != bins)
    throw std::invalid_argument("surrogates must have shape (count, 2*window+1)");
  // Written as a negated range so that NaN, for which every comparison is false, is refused too.
  if (!(alpha > 0.0 && alpha < 1.0))
    throw std::invalid_argument("alpha must lie between 0 and 1 (exclusive)");
  if (fullTrials < 1) throw std::invalid_argument("full_trials must be at least 1");
  const SurrogateSummary summary = SummarizeSurrogates(
      observed.data(), surrogates.data(), surrogates.shape(0), W, alpha, fullTrials);
  py::dict out;
  // The table points into `summary`, which must stay alive until the loop has copied each row.
  const std::pair<const char*, const std::vector<double>*> rows[] = {
      {"surrogate_mean", &summary.mean},         {"center", &summary.center},
      {"lower", &summary.lower},                 {"upper", &summary.upper},
      {"global_lower", &summary.globalLower},    {"global_upper", &summary.globalUpper}};
  for (const auto& [name, row] : rows) {
    py::array_t<double> array(bins);
    std::copy_n(row->data(), bins, array.mutable_data());
    out[name] = array;
  }
  out["p_value"] = summary.pValue;
  out["peak_lag"] = summary.peakLag;
  return out;
}

// Before a caller gathers surrogates computed elsewhere (a cluster).
void RequireGatheredMemory(int64_t surrogates, int64_t window) {
  const int32_t W = Narrow(window, "window");
  if (W < 1 || surrogates < 0)
    throw std::invalid_argument("window must be at least 1 and surrogates 0 or more");
  const int32_t bins = 2 * W + 1;
  // There is no recording at this point, so the source list is empty and adds no converted
  // samples, and one pair stands for the call. A refusal can still name the window or the number
  // of surrogates as the argument to reduce.
  RequireCallMemory(GatheredSurrogatesMemory(1, surrogates, bins), {}, false, Precision::Double,
                    1, bins, 0, MadeAfter{10, 0, 0}, window, 0, surrogates);
}

}  // namespace

// The py::arg names are matched to the C++ parameters by position, so both lists must change
// together. No function is given a call guard that releases the GIL, because each one reads or
// creates Python objects; those that run the engines release it inside PythonControl::Execute.
void BindSignificance(py::module_& m) {
  m.def("run_significance", &RunSignificanceFor, py::arg("signals"), py::arg("pairs"),
        py::arg("kind"), py::arg("segment"), py::arg("window"), py::arg("trial"),
        py::arg("mode"), py::arg("precision"), py::arg("shifts"), py::arg("all_shifts"),
        py::arg("surrogates"), py::arg("alpha"), py::arg("seed"), py::arg("threads"),
        py::arg("reporter"),
        "Every pair's significance: a dict of P x (2W+1) float64 rows (correlogram, "
        "predictor, corrected, std_err, surrogate_mean, center, lower, upper, "
        "global_lower, global_upper) and of P values (p_value, peak_lag as float64, "
        "trials (K, the full trials), correlogram_trials as int64).");
  m.def("run_trial_sums", &RunTrialSumsFor, py::arg("signals"), py::arg("pairs"),
        py::arg("kind"), py::arg("segment"), py::arg("window"), py::arg("trial"),
        py::arg("mode"), py::arg("precision"), py::arg("threads"), py::arg("reporter"),
        "(sums, counts), each P x trials x (2W+1) float64: every trial's running sums "
        "and counts, the ragged last trial included.");
  m.def("run_full_trial_correlograms", &RunFullTrialsFor, py::arg("signals"),
        py::arg("pairs"), py::arg("kind"), py::arg("segment"), py::arg("window"),
        py::arg("trial"), py::arg("mode"), py::arg("precision"), py::arg("threads"),
        "P x (2W+1) float64: each pair's correlogram of its full trials, each paired "
        "with itself, which the surrogates are compared with.");
  m.def("run_surrogates", &RunSurrogatesFor, py::arg("signals"), py::arg("pairs"),
        py::arg("kind"), py::arg("segment"), py::arg("window"), py::arg("trial"),
        py::arg("mode"), py::arg("precision"), py::arg("seed"), py::arg("first"),
        py::arg("count"), py::arg("threads"),
        "P x count x (2W+1) float64: surrogates first ... first+count-1 of `seed`.");
  m.def("require_gathered_memory", &RequireGatheredMemory, py::arg("surrogates"),
        py::arg("window"),
        "Raises MemoryError when gathering `surrogates` rows of 2W+1 lags and making "
        "their statistics would exceed the memory budget.");
  m.def("summarize_surrogates", &Summarize, py::arg("observed"), py::arg("surrogates"),
        py::arg("window"), py::arg("alpha"), py::arg("full_trials"),
        "A dict of the surrogates' mean, center, pointwise and global bands (2W+1 "
        "float64 each), p_value and peak_lag, for one pair's full-trial correlogram.");
}

// correlograms._engines: the many-pairs runner for Python. The package's
// Python layer checks and names every argument first; what arrives here has
// been checked, and whatever slips through still ends as a Python exception
// (the runner throws std::invalid_argument, which pybind11 raises as
// ValueError), never as a crash.
//
// Computing runs without the GIL, so Python threads calling in run in
// parallel. The runner's progress callback runs on the calling thread, also
// between the pieces of a pair when the calling thread computes alone; it
// takes the GIL, lets Python handle pending signals (Ctrl-C raises
// KeyboardInterrupt there) and then cancels the run, which every thread
// leaves at the next piece of its work.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/ChannelPairs.h"
#include "python/ext/ChannelRows.h"
#include "python/ext/PythonRun.h"
#include "python/ext/SignificanceBindings.h"
#include "runner/ClassicPairs.h"
#include "runner/CallMemory.h"
#include "runner/ParameterProblem.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "engines/base/SimdPath.h"
#include "runner/UsableCores.h"

namespace py = pybind11;

namespace {

constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

// These are the argument names that the functions below give to Python, so that a message names
// what the caller wrote.
const char* PythonName(PairsParameter parameter) {
  switch (parameter) {
    case PairsParameter::SegmentSize: return "segment";
    case PairsParameter::Window: return "window";
    case PairsParameter::TrialLength: return "trial";
    case PairsParameter::NormalizeMode: return "normalize";
  }
  // Reached only for a value outside the cases above; the switch has no default, so a compiler can
  // warn when a new parameter lacks its name.
  return "a parameter";
}

// (name, accepted range) of the first unusable parameter, or None.
py::object ProblemTuple(const std::optional<ParameterProblem>& problem) {
  if (!problem) return py::none();
  return py::make_tuple(PythonName(problem->parameter), problem->accepted);
}

void RequireUsable(const std::optional<ParameterProblem>& problem) {
  // The text reads like "window = V: must be R", with V the refused value and R the accepted
  // range.
  if (problem)
    throw std::invalid_argument(std::string(PythonName(problem->parameter)) + " = " +
                                std::to_string(problem->value) + ": must be " +
                                problem->accepted);
}

// Result arrays of P x bins doubles, `count` of them. The call's memory
// has been checked (RequireCallMemory) before.
std::vector<py::array_t<double>> ResultArrays(std::size_t count, int64_t pairs,
                                              int32_t bins) {
  std::vector<py::array_t<double>> arrays;
  for (std::size_t i = 0; i < count; ++i)
    arrays.emplace_back(std::vector<py::ssize_t>{pairs, bins});
  return arrays;
}

// Scaled run from Python arguments to three arrays. The order matters: parameters are checked
// first, then signals and pairs are described without converting samples, memory is checked, the
// results are allocated, and only then are samples converted and computed. A failure in an early
// step thus costs little.
py::tuple RunScaled(const py::object& signals, const py::array_t<int32_t>& pairs,
                    int64_t segment, int64_t window, int64_t trial, bool fisher,
                    const std::string& precisionName, int64_t threads, py::object reporter,
                    const py::tuple& after) {
  const Precision precision = PrecisionOf(precisionName);
  // Comes before the casts to int32_t below, which would turn a window of 2^32 + 5 into 5
  // unnoticed.
  RequireUsable(ScaledParameterProblem(segment, window, trial));
  bool ownLengths = false;
  const std::vector<RowSource> sources = SourcesOf(signals, ownLengths);
  const std::vector<ChannelPair> list = PairsOf(pairs);
  const auto P = static_cast<int64_t>(list.size());
  // Multiplied in 64 bits, as window is int64_t, and narrowed only afterwards; a window of 100
  // gives 201 bins.
  const auto bins = static_cast<int32_t>(2 * window + 1);
  const ScaledPairsParameters parameters{static_cast<int32_t>(segment),
                                         static_cast<int32_t>(window),
                                         static_cast<int32_t>(trial), fisher, precision};
  // Made before the memory check because the estimate takes the control's settings as well.
  PythonControl control(threads, std::move(reporter));
  // Describes the recording for the estimate, as no ChannelRows exists yet.
  const RecordingShape shape(sources, ownLengths);
  // Covers the run, the converted rows, the results and what the caller makes afterwards in one
  // check. The 3 is the number of result arrays: 1000 pairs with 201 bins need 3 * 1000 * 201 * 8
  // = 4824000 bytes for them. It must match the count given to ResultArrays.
  RequireCallMemory(ScaledPairsRunMemory(parameters, shape.view, list.data(), P, control.Control()),
                    sources, ownLengths, precision, P, bins, 3, MadeAfterOf(after), window,
                    trial);
  std::vector<py::array_t<double>> out = ResultArrays(3, P, bins);
  // The raw pointers are taken while the GIL is still held, so that the run itself touches no
  // Python object. `out` owns the memory and must live until Execute has returned.
  const ScaledPairsResults results{RowMajorResult(out[0].mutable_data(), bins),
                                   RowMajorResult(out[1].mutable_data(), bins),
                                   RowMajorResult(out[2].mutable_data(), bins), Missing};
  control.Execute([&](const RunControl& runControl) {
    // Built inside Execute, so that converting a long recording runs without the GIL too. It has
    // to stay alive until the runner returns, because View() points into it.
    const ChannelRows rows(sources, ownLengths, precision);
    RunScaledPairs(parameters, rows.View(), list.data(), P, results, runControl);
  });
  return py::make_tuple(out[0], out[1], out[2]);
}

// Follows the steps of RunScaled in the same order, with a single result array.
py::array_t<double> RunClassic(const py::object& signals, const py::array_t<int32_t>& pairs,
                               int64_t window, int64_t trial, int64_t normalize,
                               const std::string& precisionName, bool omit, int64_t threads,
                               py::object reporter, const py::tuple& after) {
  const Precision precision = PrecisionOf(precisionName);
  // Before the narrowing casts, for the same reason as in RunScaled.
  RequireUsable(ClassicParameterProblem(window, trial, normalize));
  bool ownLengths = false;
  const std::vector<RowSource> sources = SourcesOf(signals, ownLengths);
  const std::vector<ChannelPair> list = PairsOf(pairs);
  const auto P = static_cast<int64_t>(list.size());
  const auto bins = static_cast<int32_t>(2 * window + 1);
  const ClassicPairsParameters parameters{static_cast<int32_t>(window),
                                          static_cast<int32_t>(trial),
                                          static_cast<int32_t>(normalize), precision, omit};
  PythonControl control(threads, std::move(reporter));
  // The estimate needs the pair count but no description of the recording, so no RecordingShape is
  // made here. The 1 stands for the single result array.
  RequireCallMemory(ClassicPairsRunMemory(parameters, P, control.Control()), sources, ownLengths,
                    precision, P, bins, 1, MadeAfterOf(after), window, trial);
  std::vector<py::array_t<double>> out = ResultArrays(1, P, bins);
  const ResultMatrix result = RowMajorResult(out[0].mutable_data(), bins);
  control.Execute([&](const RunControl& runControl) {
    const ChannelRows rows(sources, ownLengths, precision);
    RunClassicPairs(parameters, rows.View(), list.data(), P, result, Missing, runControl);
  });
  return out[0];
}

py::array_t<int32_t> AllPairs(int64_t channels) {
  // Tested before the cast to int32_t, which would otherwise wrap a larger count into a different
  // one.
  if (channels < 0 || channels > std::numeric_limits<int32_t>::max())
    throw std::invalid_argument("channel count out of range");
  const std::vector<ChannelPair> list = AllChannelPairs(static_cast<int32_t>(channels));
  // For n channels there are n * (n - 1) / 2 rows: 4 channels give 6, and 0 or 1 channel gives an
  // array of shape (0, 2).
  py::array_t<int32_t> pairs(std::vector<py::ssize_t>{static_cast<py::ssize_t>(list.size()), 2});
  // Checks the number of dimensions and writability once and then skips bounds checks on each
  // access; p stays below the first dimension and the columns are 0 and 1, so the indices stay
  // inside.
  auto at = pairs.mutable_unchecked<2>();
  for (std::size_t p = 0; p < list.size(); ++p) {
    at(static_cast<py::ssize_t>(p), 0) = list[p].first;
    at(static_cast<py::ssize_t>(p), 1) = list[p].second;
  }
  return pairs;
}

}  // namespace

PYBIND11_MODULE(_engines, m) {
  m.doc() = "The C++ engines of correlograms; use the functions of the package.";
  // Uses the check that RunScaled itself makes, so asking beforehand and running agree on what is
  // accepted.
  m.def("scaled_problem",
        [](int64_t segment, int64_t window, int64_t trial) {
          return ProblemTuple(ScaledParameterProblem(segment, window, trial));
        },
        "(name, accepted) of the first parameter the scaled engine refuses, or None.");
  m.def("classic_problem",
        [](int64_t window, int64_t trial, int64_t normalize) {
          return ProblemTuple(ClassicParameterProblem(window, trial, normalize));
        },
        "(name, accepted) of the first parameter the classic engine refuses, or None.");
  // The default `after` of three zeros means that the caller makes no further arrays. The names
  // given here are those a Python caller may use as keywords, and they must stay in the order of
  // RunScaled's parameters.
  m.def("run_scaled", &RunScaled, py::arg("signals"), py::arg("pairs"), py::arg("segment"),
        py::arg("window"), py::arg("trial"), py::arg("fisher"), py::arg("precision"),
        py::arg("threads"), py::arg("reporter"), py::arg("after") = py::make_tuple(0, 0, 0),
        "(correlogram, sums, counts), each P x (2W+1) float64, of every pair. `after`: the "
        "arrays the caller makes from the results, (P x bins, bins, P x 2) 8-byte arrays, "
        "counted in the memory check.");
  m.def("run_classic", &RunClassic, py::arg("signals"), py::arg("pairs"), py::arg("window"),
        py::arg("trial"), py::arg("normalize"), py::arg("precision"), py::arg("omit"),
        py::arg("threads"), py::arg("reporter"), py::arg("after") = py::make_tuple(0, 0, 0),
        "The P x (2W+1) float64 classic correlogram of every pair; omit: leave out the "
        "sample pairs with a NaN or infinite sample; `after` as for run_scaled.");
  m.def("require_results_memory",
        [](int64_t pairs, int64_t window, int64_t arrays, const py::tuple& after) {
          // The upper limit keeps the bin count within int32_t: the largest window allowed, 2^30 -
          // 1, gives 2 * window + 1 = 2^31 - 1, exactly the largest value the cast below can hold.
          if (pairs < 0 || window < 1 || window >= (int64_t{1} << 30) || arrays < 0)
            throw std::invalid_argument("pairs, window or arrays out of range");
          // An empty estimate and an empty source list, as no run and no signals belong to this
          // check: only the results and the arrays in `after` count.
          RequireCallMemory(MemoryEstimate{}, {}, false, Precision::Double, pairs,
                            static_cast<int32_t>(2 * window + 1), static_cast<uint64_t>(arrays),
                            MadeAfterOf(after), window, 0);
        },
        py::arg("pairs"), py::arg("window"), py::arg("arrays"), py::arg("after"),
        "Raises MemoryError, as the run functions do, when `arrays` P x (2W+1) 8-byte "
        "results and the arrays `after` describes would not fit.");
  m.def("all_pairs", &AllPairs, py::arg("channels"),
        "Every pair i < j of `channels` channels as a (P, 2) int32 array.");
  m.def("usable_cores", &UsableCores, "Cores this process may run on.");
  m.def("selected_simd_path", [] { return SimdPathName(SelectedSimdPath()); },
        "The instruction-set path new engines take (CORRELOGRAM_SIMD may name one).");
  BindSignificance(m);
  // Python sees a subclass of RuntimeError, so a caller may catch either; without this, pybind11
  // would not raise a distinct type for a cancelled run.
  py::register_exception<RunCancelled>(m, "RunCancelled", PyExc_RuntimeError);
}

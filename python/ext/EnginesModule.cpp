// correlograms._engines: the many-pairs runner for Python. The package's
// Python layer checks and names every argument first; what arrives here has
// been checked, and whatever slips through still ends as a Python exception
// (the runner throws std::invalid_argument, which pybind11 raises as
// ValueError), never as a crash.
//
// Computing runs without the GIL, so Python threads calling in run in
// parallel. The runner's progress callback runs on the calling thread; it
// takes the GIL, lets Python handle pending signals (Ctrl-C raises
// KeyboardInterrupt there) and then cancels the run, which every thread
// leaves after its current unit of work.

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
#include "runner/ClassicPairs.h"
#include "engines/base/MemoryBudget.h"
#include "runner/ParameterProblem.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "engines/base/SimdPath.h"
#include "runner/UsableCores.h"

namespace py = pybind11;

namespace {

constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

const char* PythonName(PairsParameter parameter) {
  switch (parameter) {
    case PairsParameter::SegmentSize: return "segment";
    case PairsParameter::Window: return "window";
    case PairsParameter::TrialLength: return "trial";
    case PairsParameter::NormalizeMode: return "normalize";
  }
  return "a parameter";
}

// (name, accepted range) of the first unusable parameter, or None.
py::object ProblemTuple(const std::optional<ParameterProblem>& problem) {
  if (!problem) return py::none();
  return py::make_tuple(PythonName(problem->parameter), problem->accepted);
}

void RequireUsable(const std::optional<ParameterProblem>& problem) {
  if (problem)
    throw std::invalid_argument(std::string(PythonName(problem->parameter)) + " = " +
                                std::to_string(problem->value) + ": must be " +
                                problem->accepted);
}

SampleType TypeOf(const py::array& array) {
  const py::dtype dtype = array.dtype();
  if (!dtype.attr("isnative").cast<bool>())
    throw py::type_error("samples must be in the machine's byte order");
  const char kind = dtype.kind();
  const py::ssize_t size = dtype.itemsize();
  if (kind == 'f' && size == 4) return SampleType::Float32;
  if (kind == 'f' && size == 8) return SampleType::Float64;
  if (kind == 'b' && size == 1) return SampleType::Bool;
  if (kind == 'i' || kind == 'u') {
    const bool s = kind == 'i';
    switch (size) {
      case 1: return s ? SampleType::Int8 : SampleType::UInt8;
      case 2: return s ? SampleType::Int16 : SampleType::UInt16;
      case 4: return s ? SampleType::Int32 : SampleType::UInt32;
      case 8: return s ? SampleType::Int64 : SampleType::UInt64;
      default: break;
    }
  }
  throw py::type_error("samples of dtype " + py::str(static_cast<py::handle>(dtype)).cast<std::string>() +
                       " cannot be read");
}

// The channels of `signals`: a 2-D array, one channel per row, or a tuple of
// 1-D arrays that keep their own lengths.
std::vector<RowSource> SourcesOf(const py::object& signals, bool& ownLengths) {
  std::vector<RowSource> sources;
  ownLengths = py::isinstance<py::tuple>(signals);
  if (ownLengths) {
    for (const py::handle item : signals) {
      if (!py::isinstance<py::array>(item))
        throw py::type_error("each signal must be a numpy array");
      const py::array row = py::reinterpret_borrow<py::array>(item);
      if (row.ndim() != 1) throw std::invalid_argument("each signal must be 1-D");
      sources.push_back({static_cast<const char*>(row.data()), row.shape(0),
                         row.strides(0), TypeOf(row)});
    }
    return sources;
  }
  if (!py::isinstance<py::array>(signals))
    throw py::type_error("signals must be a 2-D numpy array");
  const py::array recording = py::reinterpret_borrow<py::array>(signals);
  if (recording.ndim() != 2)
    throw std::invalid_argument("signals must be a 2-D numpy array");
  const SampleType type = TypeOf(recording);
  const char* data = static_cast<const char*>(recording.data());
  for (py::ssize_t c = 0; c < recording.shape(0); ++c)
    sources.push_back({data + c * recording.strides(0), recording.shape(1),
                       recording.strides(1), type});
  return sources;
}

std::vector<ChannelPair> PairsOf(const py::array_t<int32_t>& pairs) {
  if (pairs.ndim() != 2 || pairs.shape(1) != 2)
    throw std::invalid_argument("pairs must have shape (P, 2)");
  std::vector<ChannelPair> list(static_cast<std::size_t>(pairs.shape(0)));
  const auto at = pairs.unchecked<2>();
  for (py::ssize_t p = 0; p < pairs.shape(0); ++p)
    list[static_cast<std::size_t>(p)] = {at(p, 0), at(p, 1)};
  return list;
}

Precision PrecisionOf(const std::string& name) {
  if (name == "double") return Precision::Double;
  if (name == "single") return Precision::Single;
  throw std::invalid_argument("precision must be 'double' or 'single', not '" + name + "'");
}

int32_t ThreadRequest(int64_t threads) {
  if (threads < 0) throw std::invalid_argument("threads must be 0 or more");
  return threads > MaxRunThreads ? MaxRunThreads : static_cast<int32_t>(threads);
}

[[noreturn]] void RaiseMemoryError(const std::string& what) {
  PyErr_SetString(PyExc_MemoryError, what.c_str());
  throw py::error_already_set();
}

// Result arrays of P x bins doubles, `count` of them, checked against the
// memory the machine has before numpy touches any of it.
std::vector<py::array_t<double>> ResultArrays(std::size_t count, int64_t pairs,
                                              int32_t bins) {
  const unsigned __int128 bytes = static_cast<unsigned __int128>(pairs) *
                                  static_cast<unsigned __int128>(bins) * sizeof(double) *
                                  count;
  char size[32];
  std::snprintf(size, sizeof size, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
  try {
    if (bytes > std::numeric_limits<uint64_t>::max() / 2) throw std::bad_alloc();
    EnsureMemoryFor(static_cast<uint64_t>(bytes));
    std::vector<py::array_t<double>> arrays;
    for (std::size_t i = 0; i < count; ++i)
      arrays.emplace_back(std::vector<py::ssize_t>{pairs, bins});
    return arrays;
  } catch (const std::bad_alloc&) {
    RaiseMemoryError(std::string("the results (") + size +
                     ") need more memory than the machine has available");
  }
}

// How a run talks to Python: on each report the calling thread takes the
// GIL, lets pending signals raise, then passes the progress on to
// `reporter` (a callable or None). A Python exception from either is kept,
// the run cancelled, and the exception raised once every thread has ended.
class PythonControl {
 public:
  PythonControl(int64_t threads, py::object reporter)
      : reporter(std::move(reporter)) {
    control.threads = ThreadRequest(threads);
    control.cancel = &cancel;
    control.progress = [this](const RunProgress& progress) { return Report(progress); };
  }

  // Runs `run` without the GIL; raises what the run or the callback raised.
  template <typename Run>
  void Execute(Run run) {
    try {
      py::gil_scoped_release released;
      run(static_cast<const RunControl&>(control));
    } catch (const RunCancelled&) {
      if (pending) throw *pending;
      throw;
    } catch (const std::bad_alloc&) {
      RaiseMemoryError("the engines' arrays or the converted samples "
                       "need more memory than the machine has available");
    }
  }

 private:
  bool Report(const RunProgress& progress) {
    py::gil_scoped_acquire gil;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!reporter.is_none())
        reporter(progress.pairsDone, progress.pairs, progress.secondsSoFar,
                 progress.secondsLeft);
      return true;
    } catch (py::error_already_set& error) {
      if (!pending) pending = error;
    } catch (const std::exception& error) {
      if (!pending) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        pending = py::error_already_set();
      }
    }
    cancel.store(true, std::memory_order_relaxed);
    return false;
  }

  py::object reporter;
  std::atomic<bool> cancel{false};
  std::optional<py::error_already_set> pending;
  RunControl control;
};

py::tuple RunScaled(const py::object& signals, const py::array_t<int32_t>& pairs,
                    int64_t segment, int64_t window, int64_t trial, bool fisher,
                    const std::string& precisionName, int64_t threads, py::object reporter) {
  const Precision precision = PrecisionOf(precisionName);
  RequireUsable(ScaledParameterProblem(segment, window, trial));
  bool ownLengths = false;
  const std::vector<RowSource> sources = SourcesOf(signals, ownLengths);
  const std::vector<ChannelPair> list = PairsOf(pairs);
  const auto P = static_cast<int64_t>(list.size());
  const auto bins = static_cast<int32_t>(2 * window + 1);
  std::vector<py::array_t<double>> out = ResultArrays(3, P, bins);
  const ScaledPairsResults results{RowMajorResult(out[0].mutable_data(), bins),
                                   RowMajorResult(out[1].mutable_data(), bins),
                                   RowMajorResult(out[2].mutable_data(), bins), Missing};
  const ScaledPairsParameters parameters{static_cast<int32_t>(segment),
                                         static_cast<int32_t>(window),
                                         static_cast<int32_t>(trial), fisher, precision};
  PythonControl control(threads, std::move(reporter));
  control.Execute([&](const RunControl& runControl) {
    const ChannelRows rows(sources, ownLengths, precision);
    RunScaledPairs(parameters, rows.View(), list.data(), P, results, runControl);
  });
  return py::make_tuple(out[0], out[1], out[2]);
}

py::array_t<double> RunClassic(const py::object& signals, const py::array_t<int32_t>& pairs,
                               int64_t window, int64_t trial, int64_t normalize,
                               const std::string& precisionName, bool omit, int64_t threads,
                               py::object reporter) {
  const Precision precision = PrecisionOf(precisionName);
  RequireUsable(ClassicParameterProblem(window, trial, normalize));
  bool ownLengths = false;
  const std::vector<RowSource> sources = SourcesOf(signals, ownLengths);
  const std::vector<ChannelPair> list = PairsOf(pairs);
  const auto P = static_cast<int64_t>(list.size());
  const auto bins = static_cast<int32_t>(2 * window + 1);
  std::vector<py::array_t<double>> out = ResultArrays(1, P, bins);
  const ResultMatrix result = RowMajorResult(out[0].mutable_data(), bins);
  const ClassicPairsParameters parameters{static_cast<int32_t>(window),
                                          static_cast<int32_t>(trial),
                                          static_cast<int32_t>(normalize), precision, omit};
  PythonControl control(threads, std::move(reporter));
  control.Execute([&](const RunControl& runControl) {
    const ChannelRows rows(sources, ownLengths, precision);
    RunClassicPairs(parameters, rows.View(), list.data(), P, result, Missing, runControl);
  });
  return out[0];
}

py::array_t<int32_t> AllPairs(int64_t channels) {
  if (channels < 0 || channels > std::numeric_limits<int32_t>::max())
    throw std::invalid_argument("channel count out of range");
  const std::vector<ChannelPair> list = AllChannelPairs(static_cast<int32_t>(channels));
  py::array_t<int32_t> pairs(std::vector<py::ssize_t>{static_cast<py::ssize_t>(list.size()), 2});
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
  m.def("run_scaled", &RunScaled, py::arg("signals"), py::arg("pairs"), py::arg("segment"),
        py::arg("window"), py::arg("trial"), py::arg("fisher"), py::arg("precision"),
        py::arg("threads"), py::arg("reporter"),
        "(correlogram, sums, counts), each P x (2W+1) float64, of every pair.");
  m.def("run_classic", &RunClassic, py::arg("signals"), py::arg("pairs"), py::arg("window"),
        py::arg("trial"), py::arg("normalize"), py::arg("precision"), py::arg("omit"),
        py::arg("threads"), py::arg("reporter"),
        "The P x (2W+1) float64 classic correlogram of every pair; omit: leave out the "
        "sample pairs with a NaN or infinite sample.");
  m.def("all_pairs", &AllPairs, py::arg("channels"),
        "Every pair i < j of `channels` channels as a (P, 2) int32 array.");
  m.def("usable_cores", &UsableCores, "Cores this process may run on.");
  m.def("selected_simd_path", [] { return SimdPathName(SelectedSimdPath()); },
        "The instruction-set path new engines take (CORRELOGRAM_SIMD may name one).");
  py::register_exception<RunCancelled>(m, "RunCancelled", PyExc_RuntimeError);
}

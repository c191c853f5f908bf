/*
 * Turns Python arguments into the plain values a run needs, checks the memory a call will take,
 * and carries progress, signals and exceptions between a run and Python. Sample arrays are
 * described by pointers and byte strides and are not copied here, so the Python objects must
 * outlive the descriptions made from them. A PythonControl has to exist before the memory check
 * when the estimate depends on its thread request. Code that touches Python objects needs the GIL;
 * Report is reached from a run that has released it and takes it back itself.
 */
#include "python/ext/PythonRun.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace py = pybind11;

SampleType TypeOf(const py::array& array) {
  const py::dtype dtype = array.dtype();
  // Kind and item size are the same in both byte orders, so a byte-swapped float32 would otherwise
  // pass below as Float32 and be read as wrong numbers.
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
      // Only `row` gives up its reference at the end of the pass; the tuple still holds the array,
      // which keeps the stored pointer valid.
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
  // numpy strides are in bytes, hence the char pointer: a C-ordered float64 array of 3 x 1000 has
  // strides 8000 and 8, so row 2 starts at byte 16000.
  for (py::ssize_t c = 0; c < recording.shape(0); ++c)
    sources.push_back({data + c * recording.strides(0), recording.shape(1),
                       recording.strides(1), type});
  return sources;
}

std::vector<ChannelPair> PairsOf(const py::array_t<int32_t>& pairs) {
  if (pairs.ndim() != 2 || pairs.shape(1) != 2)
    throw std::invalid_argument("pairs must have shape (P, 2)");
  std::vector<ChannelPair> list(static_cast<std::size_t>(pairs.shape(0)));
  // unchecked leaves out the bounds test on each element, so the shape test has to come first.
  // Channel numbers are not compared with the recording here.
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
  // The limit is applied while the value still has 64 bits, so the cast cannot wrap a huge request
  // into a small or negative one.
  return threads > MaxRunThreads ? MaxRunThreads : static_cast<int32_t>(threads);
}

// Needs the GIL: error_already_set takes over the Python error that the line before it has set.
[[noreturn]] void RaiseMemoryError(const std::string& what) {
  PyErr_SetString(PyExc_MemoryError, what.c_str());
  throw py::error_already_set();
}

PythonControl::PythonControl(int64_t threads, py::object reporter)
    : reporter(std::move(reporter)) {
  control.threads = ThreadRequest(threads);
  // `control` points back into this object, here and through `this` below, so the object must stay
  // in place for as long as the run uses it.
  control.cancel = &cancel;
  control.progress = [this](const RunProgress& progress) { return Report(progress); };
}

bool PythonControl::Report(const RunProgress& progress) {
  // Taken outside the try block so that the handlers below, which also touch Python objects, still
  // hold the GIL.
  py::gil_scoped_acquire gil;
  try {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!reporter.is_none())
      reporter(progress.pairsDone, progress.pairs, progress.secondsSoFar,
               progress.secondsLeft, progress.shareDone);
    return true;
  } catch (py::error_already_set& error) {
    // Only the first exception is kept; a later report that fails as well cannot replace the cause
    // the caller will see.
    if (!pending) pending = error;
  } catch (const std::exception& error) {
    if (!pending) {
      PyErr_SetString(PyExc_RuntimeError, error.what());
      pending = py::error_already_set();
    }
  }
  // Relaxed order is enough because the flag publishes no other data: Execute reads `pending` only
  // after the run has thrown.
  cancel.store(true, std::memory_order_relaxed);
  return false;
}

MadeAfter MadeAfterOf(const py::tuple& after) {
  if (after.size() != 3) throw std::invalid_argument("after must be 3 counts of arrays");
  return {after[0].cast<int64_t>(), after[1].cast<int64_t>(), after[2].cast<int64_t>()};
}

RecordingShape::RecordingShape(const std::vector<RowSource>& sources, bool ownLengths) {
  for (const RowSource& source : sources)
    counts.push_back(static_cast<int32_t>(std::min<int64_t>(
        std::max<int64_t>(source.count, 0), std::numeric_limits<int32_t>::max())));
  view.channelCount = static_cast<int32_t>(counts.size());
  view.sampleCount = counts.empty() ? 0 : counts.front();
  // Set only after the loop, since push_back may move the buffer. The view is valid only while
  // this object's `counts` lives unchanged.
  if (ownLengths) view.sampleCounts = counts.data();
}

// Takes the estimate by value, so the additions stay out of the caller's copy. One P x bins array
// of 100 pairs and 201 bins adds 100 * 201 * 8 = 160800 bytes.
void RequireCallMemory(MemoryEstimate estimate, const std::vector<RowSource>& sources,
                       bool ownLengths, Precision precision, int64_t pairs, int32_t bins,
                       uint64_t resultArrays, const MadeAfter& after, int64_t window,
                       int64_t trial, int64_t surrogates) {
  AddSampleCopies(estimate, "the converted samples",
                  ChannelRows::ConvertedBytes(sources, precision), 1);
  AddResultArrays(estimate, "the results", resultArrays, pairs, bins, sizeof(double),
                  MemoryPhase::Call);
  estimate.Add("the pair list", static_cast<uint64_t>(pairs) * sizeof(ChannelPair),
               MemoryCause::Pairs, MemoryPhase::Call);
  AddResultArrays(estimate, "the arrays made from the results",
                  static_cast<uint64_t>(after.pairArrays), pairs, bins, sizeof(int64_t),
                  MemoryPhase::Finish);
  // One pair is passed because lags are shared by all pairs: each array has `bins` values, not P x
  // bins.
  AddResultArrays(estimate, "the lags", static_cast<uint64_t>(after.lagArrays), 1, bins,
                  sizeof(int64_t), MemoryPhase::Finish);
  estimate.Add("the pairs as int64",
               SaturatingProduct(static_cast<uint64_t>(after.pairRows) * 2 * sizeof(int64_t),
                                 static_cast<uint64_t>(pairs)),
               MemoryCause::Pairs, MemoryPhase::Finish);
  // The refusal knows only a cause; the switch turns it into the argument, with its value where
  // there is one, that the Python caller can change.
  try {
    RequireMemoryFor(estimate);
  } catch (const MemoryRefused& refused) {
    std::string name;
    switch (refused.Cause()) {
      case MemoryCause::Samples: name = ownLengths ? "a and b" : "signals"; break;
      case MemoryCause::Window: name = "window = " + std::to_string(window); break;
      case MemoryCause::TrialLength: name = "trial = " + std::to_string(trial); break;
      case MemoryCause::Pairs: name = "pairs (" + std::to_string(pairs) + " of them)"; break;
      case MemoryCause::Surrogates: name = "surrogates = " + std::to_string(surrogates); break;
    }
    RaiseMemoryError(refused.MessageNaming(name));
  }
}

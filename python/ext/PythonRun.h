#pragma once

// What every binding of the module shares: reading numpy arrays of samples
// and pairs, the names of the run's options, and running the runner without
// the GIL while Python keeps its Ctrl-C and progress (PythonControl).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engines/base/MemoryEstimate.h"
#include "engines/base/Precision.h"
#include "python/ext/ChannelRows.h"
#include "runner/ChannelPairs.h"
#include "runner/RunControl.h"

// The sample type of a numpy array (TypeError for any the engines cannot read).
SampleType TypeOf(const pybind11::array& array);

// The channels of `signals`: a 2-D array, one channel per row, or a tuple of
// 1-D arrays that keep their own lengths (ownLengths is then set).
std::vector<RowSource> SourcesOf(const pybind11::object& signals, bool& ownLengths);

std::vector<ChannelPair> PairsOf(const pybind11::array_t<int32_t>& pairs);

Precision PrecisionOf(const std::string& name);

// RunControl::threads for a request of `threads` (0: every usable core).
int32_t ThreadRequest(int64_t threads);

[[noreturn]] void RaiseMemoryError(const std::string& what);

// What the package's Python layer makes from a run's results once it is
// over (the functions say so when they call): arrays of P x bins 8-byte
// values (counts as int64), of bins values (lags, lag_times), and of P rows
// of two 8-byte values (pairs as int64). From a tuple of those three counts.
struct MadeAfter {
  int64_t pairArrays = 0;
  int64_t lagArrays = 0;
  int64_t pairRows = 0;
};
MadeAfter MadeAfterOf(const pybind11::tuple& after);

// The recording as a run's plan sees it: channel counts and lengths only,
// for estimates made before anything is converted.
struct RecordingShape {
  std::vector<int32_t> counts;
  ChannelSamples view{nullptr, 0, 0};
  RecordingShape(const std::vector<RowSource>& sources, bool ownLengths);
};

// Adds to `estimate` (the runner's, of the run to come) what a call holds
// besides: the samples converted (ChannelRows), `resultArrays` P x bins
// float64 results, the pair list and what Python makes afterwards; raises
// MemoryError naming the argument that makes the call large (window =
// ..., trial = ..., a and b or signals, pairs, surrogates) when its peak exceeds the
// memory budget.
void RequireCallMemory(MemoryEstimate estimate, const std::vector<RowSource>& sources,
                       bool ownLengths, Precision precision, int64_t pairs, int32_t bins,
                       uint64_t resultArrays, const MadeAfter& after, int64_t window,
                       int64_t trial, int64_t surrogates = 0);

// How a run talks to Python: on each report the calling thread takes the
// GIL, lets pending signals raise, then passes the progress on to
// `reporter` (a callable or None). A Python exception from either is kept,
// the run cancelled, and the exception raised once every thread has ended.
class PythonControl {
 public:
  PythonControl(int64_t threads, pybind11::object reporter);

  // The run's control, for its memory estimate: the thread request.
  const RunControl& Control() const { return control; }

  // Runs `run` without the GIL; raises what the run or the callback raised.
  template <typename Run>
  void Execute(Run run) {
    try {
      pybind11::gil_scoped_release released;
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
  bool Report(const RunProgress& progress);

  pybind11::object reporter;
  std::atomic<bool> cancel{false};
  std::optional<pybind11::error_already_set> pending;
  RunControl control;
};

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

// How a run talks to Python: on each report the calling thread takes the
// GIL, lets pending signals raise, then passes the progress on to
// `reporter` (a callable or None). A Python exception from either is kept,
// the run cancelled, and the exception raised once every thread has ended.
class PythonControl {
 public:
  PythonControl(int64_t threads, pybind11::object reporter);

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

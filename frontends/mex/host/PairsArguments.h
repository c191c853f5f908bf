#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/base/MemoryEstimate.h"
#include "engines/base/Precision.h"
#include "runner/ChannelPairs.h"
#include "frontends/mex/host/GatewaySupport.h"
#include "frontends/mex/host/HostConversion.h"
#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/host/HostInterrupts.h"
#include "frontends/mex/host/HostMemory.h"
#include "runner/PairsData.h"
#include "runner/ParameterProblem.h"
#include "runner/RunControl.h"

// Argument reading of the many-pairs gateways. Every refusal throws a
// HostArgumentError with one of these identifiers and a message naming the
// argument (as ArgumentName does) and what it accepts.
inline constexpr char BadUsage[] = "correlograms:usage";
inline constexpr char BadParameter[] = "correlograms:badParameter";
inline constexpr char BadSignals[] = "correlograms:badSignals";
inline constexpr char BadPairs[] = "correlograms:badPairs";
inline constexpr char BadThreads[] = "correlograms:badThreads";
inline constexpr char BadPrecision[] = "correlograms:badPrecision";
inline constexpr char BadNaN[] = "correlograms:badNaN";

// "Pairs (argument 5)". Octave puts the function's name before the message
// of an error a plug-in raises, so messages leave it out.
std::string Describe(const ArgumentName& name);

// A real scalar holding a whole number (double, single, integer or logical);
// anything else is refused with `identifier`.
int64_t ReadWholeNumber(const mxArray* argument, const ArgumentName& name,
                        const char* identifier = BadParameter);

// Throws BadParameter for a problem of the parameter `name` stands for.
void RefuseProblem(const ParameterProblem& problem, const ArgumentName& name);

// Checks that Signals is a real, full numeric or logical matrix, one channel
// per row, that the engines can count, with no more channels than samples
// unless it has no samples; converts nothing.
void CheckSignals(const mxArray* argument, const ArgumentName& name);

// Pairs as 0-based channel pairs: a P x 2 matrix of channel numbers 1 ... C,
// or [] (any empty array but 0 x 2, which is no pair) for every pair i < j.
std::vector<ChannelPair> ReadPairs(const mxArray* argument, int32_t channels,
                                   const ArgumentName& name);

// What a run of these pairs of a recording of this shape (sample pointers
// null) holds besides the converted recording: the runner's estimate and the
// host results.
using PairsMemory =
    std::function<MemoryEstimate(const ChannelSamples& shape, const std::vector<ChannelPair>& pairs)>;

// Signals and Pairs read for a run: both checked, then the memory the whole
// call holds at its peak (`memory`, the pair list and the converted
// recording, 4 or 8 bytes a sample as `precision` keeps it) checked against
// the budget, refused with OutOfMemory naming the argument that makes it
// large (`names`), and only then the signals converted, once, in that
// precision alone.
struct PairsInput {
  Precision precision;
  ChannelRows singleSignals{0, 0};
  DoubleChannelRows doubleSignals{0, 0};
  std::vector<ChannelPair> pairs;
  ChannelSamples View() const {
    if (precision == Precision::Double) {
      ChannelSamples view{nullptr, doubleSignals.Channels(), doubleSignals.Samples()};
      view.doubleChannels = doubleSignals.Rows();
      return view;
    }
    return {singleSignals.Rows(), singleSignals.Channels(), singleSignals.Samples()};
  }
};
PairsInput ReadSignalsAndPairs(const mxArray* signals, const ArgumentName& signalsName,
                               const mxArray* pairs, const ArgumentName& pairsName,
                               Precision precision, const PairsMemory& memory,
                               const MemoryArgumentNames& names);

// Threads: a whole number 0 (every core) ... MaxRunThreads.
int32_t ReadThreads(const mxArray* argument, const ArgumentName& name);

// The text of a char row vector, lowercased; false for anything else.
bool ReadOptionText(const mxArray* argument, std::string& text);
// True or false given as a logical or numeric scalar 1 or 0 (BadParameter
// otherwise).
bool ReadSwitch(const mxArray* argument, const ArgumentName& name);
// 'single' or 'double' in any case (BadPrecision otherwise).
Precision ReadPrecision(const mxArray* argument, const ArgumentName& name);

// The optional arguments after the required ones (from position `first`,
// 0-based): a numeric Threads first, then name-value pairs 'Threads', n,
// 'Precision', 'single' or 'double', and 'PerTrial', true or false (names
// and values in any case), and, where `takesNaN` (the classic correlogram),
// 'NaN', 'propagate' or 'omit'.
struct PairsOptions {
  int32_t threads = 0;
  Precision precision = Precision::Single;
  bool omitNonFinite = false;
  bool perTrial = false;  // each trial's sums and counts as two more results
};
PairsOptions ReadPairsOptions(int nrhs, const mxArray* prhs[], int first,
                              const char* function, bool takesNaN = false);
// The usage part of that alone, for the cheap checks made before any
// argument's value: every option name known and followed by a value.
void CheckPairsOptionNames(int nrhs, const mxArray* prhs[], int first,
                           const char* function, bool takesNaN = false);

// A progress line from the calling thread for runs that take a while:
// pairs done of P, time so far and left; and the host's interrupts polled,
// an interrupt cancelling the run.
RunControl WithProgressLines(RunControl control, const char* function,
                             HostInterrupts& interrupts);

// A result matrix the gateway fills. It goes to the host only through
// StoreIn, once the run has succeeded; otherwise it is freed when this goes,
// so a call that fails stores nothing.
class HostResult {
 public:
  HostResult(int64_t rows, int32_t columns);
  // A rows x columns x pages array.
  HostResult(int64_t rows, int32_t columns, int64_t pages);
  ~HostResult();
  HostResult(const HostResult&) = delete;
  HostResult& operator=(const HostResult&) = delete;
  double* Data() const { return data; }
  // Hands the matrix to the host's result slot (nullptr: a result not asked
  // for, freed here).
  void StoreIn(mxArray** slot);

 private:
  mxArray* array;
  double* data;
};

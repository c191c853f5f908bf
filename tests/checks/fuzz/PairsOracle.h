#pragma once

// What the many-pairs gateways (VelloricPairs, OstrandPairs) must do with an
// argument list, worked out from the arguments and the rules their help
// texts give, and the check of a call against it: either a host error whose
// identifier and message fit an argument the call had to refuse, with no
// result, or results whose every row has the bits of the single-pair
// gateway's result for the same channels. Such a call prints nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/checks/fuzz/GatewayOracle.h"
#include "frontends/standin/StandinArguments.h"

// The identifiers of the many-pairs gateways' errors.
inline constexpr char UsageError[] = "correlograms:usage";
inline constexpr char BadParameterError[] = "correlograms:badParameter";
inline constexpr char BadSignalsError[] = "correlograms:badSignals";
inline constexpr char BadPairsError[] = "correlograms:badPairs";
inline constexpr char BadThreadsError[] = "correlograms:badThreads";

// One error a call may raise: its identifier and the argument (0-based) the
// message starts by naming, or -1 for a usage error, whose message names
// none.
struct PairsRefusal {
  const char* identifier;
  int argument;
};

// A gateway's argument names and positions (0-based).
struct PairsLayout {
  const char* function;
  std::vector<std::string> names;  // every argument's, Threads last
  int maxResults;
  int signals, pairs;
};

// A whole number as the many-pairs gateways read one: a real, full scalar of
// class double, single, integer or logical holding a finite whole value.
// None for anything else.
std::optional<double> ExpectedWholeNumber(const mxArray* argument);

// What a call reads besides its parameters, and what it must refuse.
struct PairsReading {
  // Errors any one of which the call may raise; the call must succeed
  // when there are none.
  std::vector<PairsRefusal> refusals;
  // A wrong argument count, or text where Threads may stand: nothing else
  // is read.
  bool wrongCount = false;
  std::size_t channels = 0;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // 0-based channels
  int64_t threads = 0;  // 0 when not given
};

// The argument count, the result count, Threads, Signals and Pairs. The
// target adds the refusals of its parameters.
PairsReading ExpectPairsReading(const PairsLayout& layout,
                                const std::vector<standin::Array>& arguments, int results);

// Makes the call on every path, asking for `results` results, and checks it
// against `reading`: a host error fitting one of the refusals and nothing
// stored, or, with no refusals, every result slot asked for (at least one)
// holding a P x `bins` matrix; printed text empty either way. Returns each
// path's outcome.
std::vector<PathOutcome> CallPairs(const PairsLayout& layout,
                                   const std::vector<standin::Array>& arguments, int results,
                                   const PairsReading& reading, std::size_t bins);

// The stored result in slot `slot` (0-based) of a successful call.
StoredResult ResultInSlot(const CallOutcome& outcome, std::size_t slot);

// Row `channel` of a recording argument, as a 1 x N row of its class.
standin::Array ChannelRow(const mxArray* signals, std::size_t channel);

// Fails unless row `row` of `pairs` holds the bits of row `singleRow` of
// `single`, except that any NaN matches any NaN. Where NaNs of both signs
// meet in a bin, the sign of the result follows operand order, which the
// code may commute differently when a pair's lags are split over threads
// and computed in other registers than the whole correlogram (seen in the
// Clang build: a bin +NaN in the split run, -NaN in the single call).
void CheckRowBits(const StoredResult& pairs, std::size_t row, const StoredResult& single,
                  std::size_t singleRow, const std::string& what);

// A single-pair gateway's outcome for a pair the many-pairs call computed:
// it must return a `rows` x `bins` result and end by printing `success`.
StoredResult SinglePairResult(const CallOutcome& outcome, std::size_t rows, std::size_t bins,
                              const std::string& success);

// The single-pair gateway a many-pairs gateway is checked against: its
// arguments for the rows of two channels, the rows of its result (one per
// result of the many-pairs call, the same order) and their names, and the
// text it ends by printing.
struct SinglePairCall {
  GatewayFunction gateway;
  std::function<std::vector<standin::Array>(standin::Array first, standin::Array second)>
      arguments;
  std::vector<std::string> rowNames;  // empty names for a single row
  std::string success;
};

// Checks every row of each result slot the successful call `widest` stored
// (`results` asked for, at least one) against the single-pair gateway on
// the row's two channels of `signals`, called once per distinct pair on
// the same path.
void CheckRowsAgainstSinglePairs(const PathOutcome& widest, int results,
                                 const PairsReading& reading, const mxArray* signals,
                                 std::size_t bins, const SinglePairCall& single);

// Keeps this process to two of the cores it may use, so that Threads 0 (every
// core) starts at most two threads and a case at most three whatever the
// machine; for LLVMFuzzerInitialize.
void KeepToTwoCores();

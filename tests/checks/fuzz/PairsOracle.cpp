/*
 * Works out from the arguments alone how a many-pairs call must end, makes the call on every path
 * and compares the two. A reading gathers each refusal the call may raise along with the channel
 * pairs it should compute, and a target adds its own parameter refusals before the call is judged.
 * After a successful call, each distinct pair is recomputed through the single-pair gateway on the
 * same path and the stored rows are compared with it bit by bit. The row comparison relies on the
 * shape checks made earlier, so it must follow them.
 */
#include "tests/checks/fuzz/PairsOracle.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "frontends/standin/StandinArray.h"

namespace {

// The product starts at 1 and any zero dimension makes it 0, so 0 x 5 counts as empty.
uint64_t ElementCount(const mxArray* array) {
  uint64_t count = 1;
  for (const mwSize size : array->dimensions) count *= size;
  return count;
}

// "Pairs (argument 5) ": how a refusal's message starts.
std::string Naming(const PairsLayout& layout, int argument) {
  // The index must not be negative, so callers test for the usage error's -1 before asking for a
  // name.
  return layout.names[static_cast<std::size_t>(argument)] + " (argument " +
         std::to_string(argument + 1) + ") ";
}

std::string Listed(const PairsLayout& layout, const std::vector<PairsRefusal>& refusals) {
  std::string text;
  for (const PairsRefusal& refusal : refusals)
    text += std::string("\n  ") + refusal.identifier +
            (refusal.argument < 0 ? "" : " naming " + Naming(layout, refusal.argument));
  return text;
}

}  // namespace

// The kind is tested first, so an element is read only from a class that has numbers. 2.5 gives
// none and -3 gives -3: limits on the range are left to the caller.
std::optional<double> ExpectedWholeNumber(const mxArray* argument) {
  if (!ExpectedRefusedKind(argument).empty() || ElementCount(argument) != 1) return std::nullopt;
  // Infinity equals its own truncation, so it needs the separate finiteness test.
  const double value = ExpectedElement(argument, 0);
  if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
  return value;
}

PairsReading ExpectPairsReading(const PairsLayout& layout,
                                const std::vector<standin::Array>& arguments, int results) {
  PairsReading reading;
  // Threads is the last name and may be left out, so six names allow five or six arguments.
  const std::size_t most = layout.names.size();
  if (arguments.size() != most && arguments.size() != most - 1) {
    // The caller must stop on this flag before indexing the arguments, since the positions in the
    // layout may not exist.
    reading.wrongCount = true;
    reading.refusals.push_back({UsageError, -1});
    return reading;
  }
  // Reading goes on after this refusal, because a call with several faults may report any one of
  // them.
  if (results > layout.maxResults) reading.refusals.push_back({UsageError, -1});
  // Text where Threads may stand starts the options, and has no value after
  // it.
  if (arguments.size() == most && arguments[most - 1].get()->classId == mxCHAR_CLASS) {
    reading.wrongCount = true;
    reading.refusals.push_back({UsageError, -1});
    return reading;
  }

  if (arguments.size() == most) {
    const int position = static_cast<int>(most) - 1;
    const std::optional<double> threads = ExpectedWholeNumber(arguments[most - 1].get());
    if (!threads || *threads < 0 || *threads > 1024)
      reading.refusals.push_back({BadThreadsError, position});
    else
      reading.threads = static_cast<int64_t>(*threads);
  }

  // One channel per row, each counted in 32 bits, and no more channels than
  // samples unless there are no samples.
  const mxArray* signals = arguments[static_cast<std::size_t>(layout.signals)].get();
  const std::vector<mwSize>& sizes = signals->dimensions;
  const uint64_t countable = std::numeric_limits<int32_t>::max();
  // The dimension count is tested before the sizes are used. A 3 x 2 matrix is refused, 2 x 3 is
  // accepted, and 3 x 0 is accepted because it has no samples.
  const bool signalsRefused = !ExpectedRefusedKind(signals).empty() || sizes.size() != 2 ||
                              sizes[0] > countable || sizes[1] > countable ||
                              (sizes[1] >= 1 && sizes[0] > sizes[1]);
  if (signalsRefused) reading.refusals.push_back({BadSignalsError, layout.signals});
  // Set even when Signals is refused, so that the numbers in Pairs are still checked against a
  // channel count.
  reading.channels = sizes[0];

  // A P x 2 numeric matrix of channel numbers, or any other empty array for
  // every pair i < j.
  const mxArray* pairs = arguments[static_cast<std::size_t>(layout.pairs)].get();
  // Logical arrays pass the kind test, as they convert to numbers, so they are excluded here by
  // class.
  const bool numeric = ExpectedRefusedKind(pairs).empty() && pairs->classId != mxLOGICAL_CLASS;
  const bool twoColumns = numeric && pairs->dimensions.size() == 2 && pairs->dimensions[1] == 2;
  // An empty 0 x 2 numeric matrix does not enter here: it reaches the loop below and gives no
  // pairs. A 0 x 0 array with three channels gives (0,1), (0,2) and (1,2).
  if (ElementCount(pairs) == 0 && !twoColumns) {
    // With Signals refused the call must fail anyway, and its row count could make this list
    // enormous.
    if (!signalsRefused)
      for (std::size_t i = 0; i < reading.channels; ++i)
        for (std::size_t j = i + 1; j < reading.channels; ++j) reading.pairs.emplace_back(i, j);
    return reading;
  }
  if (!twoColumns) {
    reading.refusals.push_back({BadPairsError, layout.pairs});
    return reading;
  }
  const std::size_t P = pairs->dimensions[0];
  for (std::size_t p = 0; p < P; ++p) {
    double channel[2];
    for (std::size_t side = 0; side < 2; ++side) {
      // Column-major: with P = 3, the first pair's channels are elements 0 and 3.
      channel[side] = ExpectedElement(pairs, side * P + p);
      // Written as a negated range test so that NaN, for which every comparison is false, is
      // refused. The casts to an index below depend on this.
      if (!(channel[side] >= 1 && channel[side] <= static_cast<double>(reading.channels) &&
            channel[side] == std::trunc(channel[side]))) {
        reading.refusals.push_back({BadPairsError, layout.pairs});
        // Drops the pairs taken from earlier rows, so a refused list is never left half read.
        reading.pairs.clear();
        return reading;
      }
    }
    reading.pairs.emplace_back(static_cast<std::size_t>(channel[0]) - 1,
                               static_cast<std::size_t>(channel[1]) - 1);
  }
  return reading;
}

std::vector<PathOutcome> CallPairs(const PairsLayout& layout,
                                   const std::vector<standin::Array>& arguments, int results,
                                   const PairsReading& reading, std::size_t bins) {
  std::vector<PathOutcome> outcomes = CallOnEachPath(arguments, results);
  // One path can stand for all of them, since CallOnEachPath has already failed if any two
  // disagreed or if an error left a result stored.
  const CallOutcome& outcome = outcomes.front().outcome;
  FuzzCheck(outcome.printed.empty(), std::string(layout.function) + " printed:\n" + outcome.printed);
  const std::string raised = outcome.ending == CallOutcome::Ending::Returned
                                 ? "returned"
                             : outcome.ending == CallOutcome::Ending::HostError
                                 ? "raised " + outcome.identifier + ": " + outcome.error
                                 : "failed as an allocation";
  // One fitting refusal is enough, because the order in which the gateway checks its arguments is
  // not prescribed. The message must begin with the argument's name, not merely contain it. `bins`
  // is not used in this branch, so callers pass 0.
  if (!reading.refusals.empty()) {
    bool fits = false;
    for (const PairsRefusal& refusal : reading.refusals)
      fits = fits || (outcome.ending == CallOutcome::Ending::HostError &&
                      outcome.identifier == refusal.identifier &&
                      (refusal.argument < 0 ||
                       outcome.error.rfind(Naming(layout, refusal.argument), 0) == 0));
    FuzzCheck(fits, std::string(layout.function) + " " + raised + "\nexpected one of:" +
                        Listed(layout, reading.refusals));
    return outcomes;
  }
  FuzzCheck(outcome.ending == CallOutcome::Ending::Returned,
            std::string(layout.function) + " " + raised + " for arguments it must accept");
  // The host always passes the first slot, so asking for 0 results still checks one.
  for (std::size_t slot = 0; slot < static_cast<std::size_t>(std::max(results, 1)); ++slot) {
    const StoredResult stored = ResultInSlot(outcome, slot);
    // With no pairs the result must still have `bins` columns, as a 0 x `bins` matrix.
    FuzzCheck(stored.rows == reading.pairs.size() && stored.columns == bins,
              "result " + std::to_string(slot + 1) + " is " + std::to_string(stored.rows) +
                  " x " + std::to_string(stored.columns) + " for " +
                  std::to_string(reading.pairs.size()) + " pairs and " + std::to_string(bins) +
                  " bins");
  }
  return outcomes;
}

StoredResult ResultInSlot(const CallOutcome& outcome, std::size_t slot) {
  if (slot == 0) {
    FuzzCheck(outcome.hasResult, "no first result stored");
    return {outcome.rows, outcome.columns, outcome.result};
  }
  // Later results start at slot 1, so slot 1 is element 0 of the list. The bound is tested before
  // the element is looked at.
  FuzzCheck(slot <= outcome.laterResults.size() && outcome.laterResults[slot - 1].has_value(),
            "no result stored in slot " + std::to_string(slot + 1));
  return *outcome.laterResults[slot - 1];
}

// Copies raw bytes without converting, so the single-pair gateway gets the same class and the same
// bits. Samples of one channel lie C elements apart: with C = 2, sample 3 of channel 1 is element
// 7.
standin::Array ChannelRow(const mxArray* signals, std::size_t channel) {
  const std::size_t C = signals->dimensions[0];
  const std::size_t N = mxGetN(signals);
  const std::size_t size = StandinElementSize(signals->classId);
  std::vector<unsigned char> bytes(N * size);
  for (std::size_t n = 0; n < N; ++n)
    std::memcpy(bytes.data() + n * size, signals->data.data() + (n * C + channel) * size, size);
  return standin::NumericArray(signals->classId, {1, N}, bytes.data());
}

// Both results must have the same number of columns, as the loop runs over those of `pairs` only.
// Comparing bits tells 0.0 from -0.0, which == would not.
void CheckRowBits(const StoredResult& pairs, std::size_t row, const StoredResult& single,
                  std::size_t singleRow, const std::string& what) {
  for (std::size_t c = 0; c < pairs.columns; ++c) {
    const double x = pairs.values[c * pairs.rows + row];
    const double y = single.values[c * single.rows + singleRow];
    uint64_t xBits, yBits;
    std::memcpy(&xBits, &x, sizeof x);
    std::memcpy(&yBits, &y, sizeof y);
    if (xBits != yBits && !(std::isnan(x) && std::isnan(y))) {
      char text[200];
      std::snprintf(text, sizeof text,
                    ", column %zu: %.17g (bits %016llx), the single-pair call %.17g (bits %016llx)",
                    c + 1, x, static_cast<unsigned long long>(xBits), y,
                    static_cast<unsigned long long>(yBits));
      FuzzFailure(what + text);
    }
  }
}

StoredResult SinglePairResult(const CallOutcome& outcome, std::size_t rows, std::size_t bins,
                              const std::string& success) {
  // The length is compared first, because the unsigned subtraction would wrap if the printed text
  // were shorter than `success`. Only the end is compared, as the gateway may print other text
  // before it.
  const bool succeeded = outcome.ending == CallOutcome::Ending::Returned && outcome.hasResult &&
                         outcome.printed.size() >= success.size() &&
                         outcome.printed.compare(outcome.printed.size() - success.size(),
                                                 success.size(), success) == 0;
  FuzzCheck(succeeded, "the single-pair call of a pair the many-pairs call computed did not "
                       "succeed; it printed:\n" + outcome.printed + outcome.error);
  FuzzCheck(outcome.rows == rows && outcome.columns == bins, "the single-pair result is " +
                                                                 std::to_string(outcome.rows) + " x " +
                                                                 std::to_string(outcome.columns));
  return {outcome.rows, outcome.columns, outcome.result};
}

// `single` must name at least as many rows as there are slots, since slot k is compared with row k
// of the single-pair result and labelled with name k.
void CheckRowsAgainstSinglePairs(const PathOutcome& widest, int results,
                                 const PairsReading& reading, const mxArray* signals,
                                 std::size_t bins, const SinglePairCall& single) {
  std::vector<StoredResult> stored;
  for (std::size_t slot = 0; slot < static_cast<std::size_t>(std::max(results, 1)); ++slot)
    stored.push_back(ResultInSlot(widest.outcome, slot));
  // Keyed by ordered pair: (0,1) and (1,0) are computed separately, while a repeated pair reuses
  // the stored result.
  std::map<std::pair<std::size_t, std::size_t>, StoredResult> computed;
  for (std::size_t p = 0; p < reading.pairs.size(); ++p) {
    const auto pair = reading.pairs[p];
    auto known = computed.find(pair);
    if (known == computed.end()) {
      const CallOutcome outcome = CallGatewayOnPath(
          single.gateway, widest.path,
          single.arguments(ChannelRow(signals, pair.first), ChannelRow(signals, pair.second)),
          1);
      known = computed
                  .emplace(pair, SinglePairResult(outcome, single.rowNames.size(), bins,
                                                  single.success))
                  .first;
    }
    for (std::size_t slot = 0; slot < stored.size(); ++slot) {
      const std::string& name = single.rowNames[slot];
      CheckRowBits(stored[slot], p, known->second, slot,
                   (name.empty() ? "" : name + " ") + "row " + std::to_string(p + 1) +
                       " (channels " + std::to_string(pair.first + 1) + " and " +
                       std::to_string(pair.second + 1) + ") on " + SimdPathName(widest.path));
    }
  }
}

// Threads started later inherit the mask of the thread that creates them, so this has to run
// before any are started. If the allowed set cannot be read, nothing changes.
void KeepToTwoCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  // The core this process runs on and the next it may use: targets started
  // side by side mostly start on different cores.
  const int here = std::max(sched_getcpu(), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  int kept = 0;
  for (int k = 0; k < CPU_SETSIZE && kept < 2; ++k) {
    // Wraps past the last number: with cores 0 to 7 allowed and the process on 7, it keeps 7 and
    // 0. If only one core is allowed, that one is kept.
    const int cpu = (here + k) % CPU_SETSIZE;
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  }
  if (kept > 0) sched_setaffinity(0, sizeof two, &two);
}

// libFuzzer target: VelloricPairs' entry point with any argument list the
// decoder can make, and any number of results asked for. A call must either
// raise a host error whose identifier and message fit an argument it had to
// refuse, storing nothing, or succeed printing nothing, every row of its
// three results holding the bits of the matching row of Velloric's result
// for the same two channels (Velloric's gateway is linked beside it), on
// every instruction-set path, whatever the thread count.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/frontends/mex/ExpectedTexts.h"
#include "tests/checks/fuzz/FuzzArguments.h"
#include "tests/checks/fuzz/FuzzBudget.h"
#include "tests/checks/fuzz/GatewayOracle.h"
#include "tests/checks/fuzz/PairsOracle.h"
#include "engines/scaled/ScaledFastPath.h"
#include "frontends/mex/velloric/VelloricGateway.h"

namespace {

const PairsLayout& Layout() {
  static const PairsLayout layout{"VelloricPairs",
                                  {"ScaleSegmentSize", "CorrelationWindow", "TrialLength",
                                   "Signals", "Pairs", "UseFisherZTransform", "Threads"},
                                  3, 3, 4};
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KeepToTwoCores();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  using Role = ArgumentRole;
  // Drawn before the arguments, so that they do not depend on how much of the
  // input the arguments use up.
  const bool withThreads = input.ConsumeIntegralInRange(0, 99) < 65;
  const int results =
      input.ConsumeIntegralInRange(0, 99) < 70 ? 3 : input.ConsumeIntegralInRange(0, 4);
  std::vector<standin::Array> arguments =
      DecodeArguments(input, {Role::Parameter, Role::Parameter, Role::Parameter, Role::Signals,
                              Role::Pairs, Role::Mode, Role::Threads});
  if (arguments.size() == 7 && !withThreads) arguments.pop_back();

  PairsReading reading = ExpectPairsReading(Layout(), arguments, results);
  if (reading.wrongCount) {
    CallPairs(Layout(), arguments, results, reading, 0);
    return 0;
  }
  const std::optional<double> S = ExpectedWholeNumber(arguments[0].get());
  const std::optional<double> W = ExpectedWholeNumber(arguments[1].get());
  const std::optional<double> T = ExpectedWholeNumber(arguments[2].get());
  const std::optional<double> fisher = ExpectedWholeNumber(arguments[5].get());
  // 1 <= S <= T, 1 <= W <= T with 2W+1 bins countable in 32 bits, T within
  // 32 bits; the flag 0 or 1.
  if (!T || *T < 1 || *T > 2147483647.0) reading.refusals.push_back({BadParameterError, 2});
  if (!S || *S < 1 || *S > 2147483647.0 || (T && *S > *T))
    reading.refusals.push_back({BadParameterError, 0});
  if (!W || *W < 1 || *W >= 1 << 30 || (T && *W > *T))
    reading.refusals.push_back({BadParameterError, 1});
  if (!fisher || (*fisher != 0 && *fisher != 1)) reading.refusals.push_back({BadParameterError, 5});
  if (!reading.refusals.empty()) {
    CallPairs(Layout(), arguments, results, reading, 0);
    return 0;
  }

  const auto window = static_cast<int32_t>(*W), trialLength = static_cast<int32_t>(*T);
  const std::size_t bins = 2 * static_cast<std::size_t>(window) + 1;
  const std::size_t P = reading.pairs.size();
  // A case without pairs makes no engine, whatever its window.
  if (P > 0 && (P * bins > FuzzPairsBinLimit || reading.threads > FuzzThreadLimit ||
                ScaledFastPath::ScratchBytes(static_cast<int32_t>(*S), window, trialLength) >
                    FuzzScratchBytesLimit))
    return -1;  // would allocate more than a case may

  const std::vector<PathOutcome> outcomes = CallPairs(Layout(), arguments, results, reading, bins);
  // Against Velloric on the widest path; every other path has agreed.
  const SinglePairCall velloric{
      VelloricGateway,
      [&](standin::Array first, standin::Array second) {
        std::vector<standin::Array> one;
        one.push_back(standin::Scalar(*S));
        one.push_back(standin::Scalar(*W));
        one.push_back(standin::Scalar(*T));
        one.push_back(std::move(first));
        one.push_back(std::move(second));
        one.push_back(standin::Scalar(*fisher));
        return one;
      },
      {"Correlograms", "Sums", "Counts"},
      VelloricSuccess};
  CheckRowsAgainstSinglePairs(outcomes.back(), results, reading, arguments[3].get(), bins,
                              velloric);
  return 0;
}

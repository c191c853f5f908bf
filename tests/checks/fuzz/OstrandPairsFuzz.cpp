// libFuzzer target: OstrandPairs' entry point with any argument list the
// decoder can make, and any number of results asked for. A call must either
// raise a host error whose identifier and message fit an argument it had to
// refuse, storing nothing, or succeed printing nothing, every row of its
// result holding the bits of Ostrand's result for the same two channels
// (Ostrand's gateway is linked beside it), on every instruction-set path,
// whatever the thread count.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/frontends/mex/ExpectedTexts.h"
#include "tests/checks/fuzz/FuzzArguments.h"
#include "tests/checks/fuzz/FuzzBudget.h"
#include "tests/checks/fuzz/GatewayOracle.h"
#include "frontends/mex/ostrand/OstrandGateway.h"
#include "tests/checks/fuzz/PairsOracle.h"

namespace {

const PairsLayout& Layout() {
  static const PairsLayout layout{
      "OstrandPairs",
      {"CorrelationWindow", "TrialLength", "Signals", "Pairs", "NormalizeFlag", "Threads"},
      1, 2, 3};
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
      input.ConsumeIntegralInRange(0, 99) < 80 ? 1 : input.ConsumeIntegralInRange(0, 2);
  std::vector<standin::Array> arguments = DecodeArguments(
      input, {Role::Parameter, Role::Parameter, Role::Signals, Role::Pairs, Role::Mode,
              Role::Threads});
  if (arguments.size() == 6 && !withThreads) arguments.pop_back();

  PairsReading reading = ExpectPairsReading(Layout(), arguments, results);
  if (reading.wrongCount) {
    CallPairs(Layout(), arguments, results, reading, 0);
    return 0;
  }
  const std::optional<double> W = ExpectedWholeNumber(arguments[0].get());
  const std::optional<double> T = ExpectedWholeNumber(arguments[1].get());
  const std::optional<double> mode = ExpectedWholeNumber(arguments[4].get());
  // 1 <= W <= T with 2W+1 bins countable in 32 bits, T within 32 bits; the
  // mode 0 ... 3.
  if (!T || *T < 1 || *T > 2147483647.0) reading.refusals.push_back({BadParameterError, 1});
  if (!W || *W < 1 || *W >= 1 << 30 || (T && *W > *T))
    reading.refusals.push_back({BadParameterError, 0});
  if (!mode || *mode < 0 || *mode > 3) reading.refusals.push_back({BadParameterError, 4});
  if (!reading.refusals.empty()) {
    CallPairs(Layout(), arguments, results, reading, 0);
    return 0;
  }

  const std::size_t bins = 2 * static_cast<std::size_t>(*W) + 1;
  const std::size_t P = reading.pairs.size();
  // A case without pairs makes no engine, whatever its window.
  if (P > 0 && (P * bins > FuzzPairsBinLimit || reading.threads > FuzzThreadLimit))
    return -1;  // would allocate more than a case may

  const std::vector<PathOutcome> outcomes = CallPairs(Layout(), arguments, results, reading, bins);
  // Against Ostrand on the widest path; every other path has agreed.
  const SinglePairCall ostrand{
      OstrandGateway,
      [&](standin::Array first, standin::Array second) {
        std::vector<standin::Array> one;
        one.push_back(standin::Scalar(*W));
        one.push_back(standin::Scalar(*T));
        one.push_back(std::move(first));
        one.push_back(std::move(second));
        one.push_back(standin::Scalar(*mode));
        return one;
      },
      {""},
      OstrandSuccess};
  CheckRowsAgainstSinglePairs(outcomes.back(), results, reading, arguments[2].get(), bins,
                              ostrand);
  return 0;
}

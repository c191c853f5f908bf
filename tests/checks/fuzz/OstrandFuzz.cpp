// libFuzzer target: Ostrand's entry point with any argument list the decoder
// can make. Checks the printed text and the outcome against what the
// arguments call for, the result's shape, where NaN may appear, every
// instruction-set path against every other, and the result against the
// definitions computed from the samples as the definitions convert them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/checks/fuzz/DefinitionReference.h"
#include "tests/frontends/mex/ExpectedTexts.h"
#include "tests/checks/fuzz/FuzzArguments.h"
#include "tests/checks/fuzz/FuzzBudget.h"
#include "tests/checks/fuzz/GatewayOracle.h"
#include "engines/base/NoValue.h"
#include "frontends/standin/StandinHost.h"

namespace {

const GatewayLayout& Layout() {
  static const GatewayLayout layout{"Ostrand", OstrandEntry, OstrandUsage, OstrandRefusal,
                                    OstrandSuccess, {0, 1}, 2, 3, 4, 5};
  return layout;
}

// The result the definitions give, as the gateway writes it.
std::vector<double> DefinedResult(int32_t W, int32_t T, const ExpectedReading& reading) {
  std::vector<double> result;
  for (const float value : ClassicReference(W, T, reading.samplesA, reading.samplesB, reading.flag))
    result.push_back(value == NoValue ? std::nan("") : static_cast<double>(value));
  return result;
}

// Every column is written, and every one is NaN when a signal is empty.
void CheckColumns(const CallOutcome& outcome, const ExpectedReading& reading) {
  const bool empty = reading.samplesA.empty() || reading.samplesB.empty();
  for (std::size_t c = 0; c < outcome.columns; ++c) {
    const std::string column = " in column " + std::to_string(c + 1);
    FuzzCheck(outcome.result[c] != standin::UnwrittenElement, "unwritten" + column);
    FuzzCheck(!empty || std::isnan(outcome.result[c]), "a value for empty samples" + column);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  using Role = ArgumentRole;
  const std::vector<standin::Array> arguments = DecodeArguments(
      input, {Role::Parameter, Role::Parameter, Role::Samples, Role::Samples, Role::Flag});
  const ExpectedReading reading = ExpectReading(Layout(), arguments);
  if (!reading.complete) {
    CheckOutcome(CallOnEveryPath(arguments), reading.outcome);
    return 0;
  }

  const int32_t W = reading.integers[0], T = reading.integers[1];
  // The published rules (W <= T, W*T > 0) and what can be sized: 1 <= W <
  // 2^30 and T >= 1.
  const bool accepted = W >= 1 && T >= 1 && W <= T && W < (1 << 30);
  if (accepted && W > FuzzWindowLimit) return -1;  // would allocate more than a case may

  CallOutcome expected = reading.outcome;
  expected.printed += OstrandTrace(W, T, static_cast<int32_t>(reading.samplesA.size()),
                                   static_cast<int32_t>(reading.samplesB.size()));
  expected.printed += accepted ? OstrandSuccess : OstrandRefusal;
  expected.hasResult = accepted;
  const CallOutcome outcome = CallOnEveryPath(arguments);
  CheckOutcome(outcome, expected);
  if (!accepted) return 0;

  FuzzCheck(outcome.rows == 1 && outcome.columns == 2 * static_cast<std::size_t>(W) + 1,
            "result of " + std::to_string(outcome.rows) + " x " + std::to_string(outcome.columns) +
                " for a window of " + std::to_string(W));
  CheckColumns(outcome, reading);
  CheckSameBits(outcome, DefinedResult(W, T, reading), "the definitions'");
  return 0;
}

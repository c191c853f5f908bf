// libFuzzer target: Velloric's entry point with any argument list the
// decoder can make. Checks the printed text and the outcome against what the
// arguments call for, the result's shape and rows, every instruction-set path
// against every other, and the result against the definitions computed from
// the samples as the definitions convert them.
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
#include "engines/scaled/ScaledFastPath.h"
#include "frontends/standin/StandinHost.h"

namespace {

const GatewayLayout& Layout() {
  static const GatewayLayout layout{"Velloric", VelloricEntry, VelloricUsage, VelloricRefusal,
                                    VelloricSuccess, {0, 1, 2}, 3, 4, 5, 6};
  return layout;
}

double HostValue(float value) {
  return value == NoValue ? std::nan("") : static_cast<double>(value);
}

// The result the definitions give, as the gateway writes it: per column the
// average, the sum and the count.
std::vector<double> DefinedResult(int32_t S, int32_t W, int32_t T, const ExpectedReading& reading) {
  const ScaledReferenceResult defined =
      ScaledReference(S, W, T, reading.samplesA, reading.samplesB, reading.flag);
  std::vector<double> result;
  for (std::size_t bin = 0; bin < defined.counts.size(); ++bin) {
    result.push_back(HostValue(defined.correlogram[bin]));
    result.push_back(HostValue(defined.sums[bin]));
    result.push_back(defined.counts[bin]);
  }
  return result;
}

// Row 3 holds whole, non-negative counts, never more than the shorter signal
// has samples (a bin's segments never share a sample); rows 1 and 2 are NaN
// exactly where the count is 0, and an average stays within the range its
// mode allows.
void CheckRows(const CallOutcome& outcome, const ExpectedReading& reading) {
  const double most = static_cast<double>(std::min(reading.samplesA.size(), reading.samplesB.size()));
  const double largest = reading.flag == 1 ? 1.12 * (1 + 0x1p-20) : 1 + 0x1p-20;
  for (std::size_t c = 0; c < outcome.columns; ++c) {
    const double average = outcome.result[3 * c];
    const double sum = outcome.result[3 * c + 1];
    const double count = outcome.result[3 * c + 2];
    const std::string column = " in column " + std::to_string(c + 1);
    FuzzCheck(count >= 0 && count <= most && count == std::floor(count),
              "row 3 holds " + std::to_string(count) + column);
    FuzzCheck(std::isnan(average) == (count == 0) && std::isnan(sum) == (count == 0),
              "rows 1 and 2 are NaN where the count is not 0, or the reverse" + column);
    FuzzCheck(count == 0 || std::fabs(average) <= largest,
              "average " + std::to_string(average) + column);
    for (std::size_t r = 0; r < 3; ++r)
      FuzzCheck(outcome.result[3 * c + r] != standin::UnwrittenElement, "unwritten" + column);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  using Role = ArgumentRole;
  const std::vector<standin::Array> arguments = DecodeArguments(
      input, {Role::Parameter, Role::Parameter, Role::Parameter, Role::Samples, Role::Samples,
              Role::Flag});
  const ExpectedReading reading = ExpectReading(Layout(), arguments);
  if (!reading.complete) {
    CheckOutcome(CallOnEveryPath(arguments), reading.outcome);
    return 0;
  }

  const int32_t S = reading.integers[0], W = reading.integers[1], T = reading.integers[2];
  // The published rules (S <= T, W <= T, S*W*T > 0) and what can be sized:
  // S >= 1, 1 <= W < 2^30 and T >= 1.
  const bool accepted = S >= 1 && W >= 1 && T >= 1 && S <= T && W <= T && W < (1 << 30);
  if (accepted &&
      (W > FuzzWindowLimit || ScaledFastPath::ScratchBytes(S, W, T) > FuzzScratchBytesLimit))
    return -1;  // would allocate more than a case may

  CallOutcome expected = reading.outcome;
  expected.printed += VelloricTrace(S, W, T, static_cast<int32_t>(reading.samplesA.size()),
                                    static_cast<int32_t>(reading.samplesB.size()));
  expected.printed += accepted ? VelloricSuccess : VelloricRefusal;
  expected.hasResult = accepted;
  const CallOutcome outcome = CallOnEveryPath(arguments);
  CheckOutcome(outcome, expected);
  if (!accepted) return 0;

  FuzzCheck(outcome.rows == 3 && outcome.columns == 2 * static_cast<std::size_t>(W) + 1,
            "result of " + std::to_string(outcome.rows) + " x " + std::to_string(outcome.columns) +
                " for a window of " + std::to_string(W));
  CheckRows(outcome, reading);
  CheckSameBits(outcome, DefinedResult(S, W, T, reading), "the definitions'");
  return 0;
}

/*
 * Drives OstrandGateway through the harness and checks the printed text together with the stored
 * result for each way a call can end. The text shows how far the call got: the entry line comes
 * first, then the usage or a sample refusal, or else the trace followed by the window refusal or
 * the success line. A refused call stores no result. Arguments go in the order window, trial
 * length, samples A, samples B, mode.
 */
#include "frontends/mex/ostrand/OstrandGateway.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/frontends/mex/ExpectedTexts.h"
#include "tests/frontends/mex/GatewayHarness.h"

namespace {

using standin::Row;
using standin::Scalar;

const std::vector<double> Ramp5 = {1, 2, 3, 4, 5};

// Takes ready-made arrays, for tests that need another class, shape or number of arguments than
// the overload below builds.
GatewayCall CallOstrand(Arguments arguments, int resultsAsked = 1) {
  return CallGateway(OstrandGateway, arguments, resultsAsked);
}

// Builds the usual five arguments from plain numbers, with both sample vectors as rows of doubles.
GatewayCall CallOstrand(double W, double T, const std::vector<double>& a,
                        const std::vector<double>& b, double mode) {
  return CallOstrand(MakeArguments(Scalar(W), Scalar(T), Row(a), Row(b), Scalar(mode)));
}

TEST(OstrandGateway, WrongArgumentCountPrintsTheUsageAndReadsNothing) {
  for (const int count : {0, 4, 6}) {
    Arguments arguments;
    // An empty array read as an integer raises a host error, so an argument read in spite of the
    // wrong count would end the test with an exception.
    for (int i = 0; i < count; ++i) arguments.push_back(standin::EmptyDouble(0, 0));
    const GatewayCall call = CallOstrand(std::move(arguments));
    EXPECT_EQ(call.printed, OstrandEntry + OstrandUsage) << count << " arguments";
    EXPECT_EQ(call.result, nullptr);
  }
}

TEST(OstrandGateway, AWindowBeyondTheTrialIsRefusedAfterTheTrace) {
  const GatewayCall call = CallOstrand(5, 3, Ramp5, {1, 2}, 0);
  // The trace already reports 5 and 2 samples, so both sample arguments have been counted by the
  // time 5 > 3 is refused.
  EXPECT_EQ(call.printed, OstrandEntry + OstrandTrace(5, 3, 5, 2) + OstrandRefusal);
  EXPECT_EQ(call.result, nullptr);
}

// 1 ... 5 against itself: raw sums 26, 40, 55, 40, 26 over 3, 4, 5, 4, 3
// pairs; the normalizations in single precision, division first.
TEST(OstrandGateway, KnownResultsInEveryModeWithTraceAndSuccessMessage) {
  // Widens a quotient computed in single precision. ExpectMatrix wants exact equality, and 26.0f /
  // 5 widened is not the double 5.2.
  auto f = [](float v) { return static_cast<double>(v); };
  // For the outer lag with sum 26 and 3 pairs, mode 1 gives 26 / 5, mode 2 gives 26 / 3 * 5 and
  // mode 3 gives 26 / 3. Mode 7 yields the raw sums like mode 0, and 3.9 truncates to mode 3.
  const struct {
    double mode;
    std::vector<double> expected;
  } cases[] = {
      {0, {26, 40, 55, 40, 26}},
      {1, {f(26.0f / 5), f(40.0f / 5), 11, f(40.0f / 5), f(26.0f / 5)}},
      {2, {f(26.0f / 3 * 5), f(40.0f / 4 * 5), 55, f(40.0f / 4 * 5), f(26.0f / 3 * 5)}},
      {3, {f(26.0f / 3), 10, 11, 10, f(26.0f / 3)}},
      {7, {26, 40, 55, 40, 26}},
      {3.9, {f(26.0f / 3), 10, 11, 10, f(26.0f / 3)}},
  };
  for (const auto& c : cases) {
    const GatewayCall call = CallOstrand(2, 5, Ramp5, Ramp5, c.mode);
    EXPECT_EQ(call.printed, OstrandEntry + OstrandTrace(2, 5, 5, 5) + OstrandSuccess);
    ExpectMatrix(call.result.get(), 1, 5, c.expected);
  }
}

// Column c pairs sample t of A with sample t + (c - 1 - W) of B: impulses at
// samples 3 of A and 5 of B meet in column W + 3 only.
TEST(OstrandGateway, LagZeroIsColumnWindowPlusOne) {
  // Positions count from zero. With W = 2 the lag 5 - 3 = 2 lands in column 5, the last one; the
  // opposite sign convention would put the 1 in column 1.
  const GatewayCall call =
      CallOstrand(2, 10, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}, 0);
  ExpectMatrix(call.result.get(), 1, 5, {0, 0, 0, 0, 1});
}

TEST(OstrandGateway, StoresTheResultEvenWhenNoneIsAskedFor) {
  const GatewayCall call = CallOstrand(
      MakeArguments(Scalar(2), Scalar(5), Row(Ramp5), Row(Ramp5), Scalar(0)), 0);
  ExpectMatrix(call.result.get(), 1, 5, {26, 40, 55, 40, 26});
}

TEST(OstrandGateway, EmptySamplesGiveNaNEverywhereAndSuccess) {
  // The empty argument is 0 x 4, so a count taken from the columns alone would show up in the
  // trace as 4 instead of 0.
  const GatewayCall call = CallOstrand(MakeArguments(
      Scalar(2), Scalar(5), Row(Ramp5), standin::EmptyDouble(0, 4), Scalar(1)));
  EXPECT_EQ(call.printed, OstrandEntry + OstrandTrace(2, 5, 5, 0) + OstrandSuccess);
  ExpectMatrix(call.result.get(), 1, 5, {NaN, NaN, NaN, NaN, NaN});
}

// Columns hold the samples of the rows of their transposes in order: the row
// result to the bit, in every mode.
TEST(OstrandGateway, ColumnVectorsGiveTheRowResultToTheBit) {
  // The lengths 9 and 7 differ and neither is a multiple of the trial length 4. Values such as 0.1
  // have no exact binary form, so samples taken in another order could change the last bits.
  const std::vector<double> a = {0.5, -1.25, 3, 0.1, 7, -2, 0.3, 4.5, -0.7};
  const std::vector<double> b = {2, 0.2, -3.5, 1, 0.9, -0.1, 6};
  for (const double mode : {0.0, 1.0, 2.0, 3.0}) {
    const GatewayCall rows = CallOstrand(3, 4, a, b, mode);
    const GatewayCall columns = CallOstrand(MakeArguments(
        Scalar(3), Scalar(4), standin::Column(a), standin::Column(b), Scalar(mode)));
    EXPECT_EQ(columns.printed, OstrandEntry + OstrandTrace(3, 4, 9, 7) + OstrandSuccess);
    ExpectIdenticalResults(columns.result.get(), rows.result.get());
  }
}

TEST(OstrandGateway, MatricesAndArraysAreRefusedAsForVelloric) {
  GatewayCall call = CallOstrand(MakeArguments(
      Scalar(2), Scalar(5), standin::Matrix(2, 5, std::vector<double>(10, 1.0)), Row(Ramp5),
      Scalar(0)));
  // No trace stands between the entry line and the refusal, so the shape is checked before the
  // trace is printed.
  EXPECT_EQ(call.printed, OstrandEntry + SampleShapeRefusal("Ostrand", "SamplesA", 3, "a 2 x 5 matrix"));
  EXPECT_EQ(call.result, nullptr);
  call = CallOstrand(MakeArguments(Scalar(2), Scalar(5), Row(Ramp5),
                                   standin::Shaped({2, 2, 2}, std::vector<float>(8, 1.0f)),
                                   Scalar(0)));
  EXPECT_EQ(call.printed,
            OstrandEntry + SampleShapeRefusal("Ostrand", "SamplesB", 4, "a 2 x 2 x 2 array"));
  EXPECT_EQ(call.result, nullptr);
}

TEST(OstrandGateway, SampleClassesAreConvertedOrRefusedAsForVelloric) {
  // Small whole numbers are exact in int16 and single, so the result must equal the one for
  // doubles.
  GatewayCall call = CallOstrand(MakeArguments(Scalar(2), Scalar(5), Row<int16_t>({1, 2, 3, 4, 5}),
                                               Row<float>({1, 2, 3, 4, 5}), Scalar(0)));
  ExpectMatrix(call.result.get(), 1, 5, {26, 40, 55, 40, 26});

  call = CallOstrand(MakeArguments(Scalar(2), Scalar(5), standin::CellRow(5), Row(Ramp5),
                                   Scalar(0)));
  EXPECT_EQ(call.printed, OstrandEntry + SampleClassRefusal("Ostrand", "SamplesA", 3, "a cell array"));
  EXPECT_EQ(call.result, nullptr);
  call = CallOstrand(MakeArguments(Scalar(2), Scalar(5), Row(Ramp5), standin::FunctionHandle(),
                                   Scalar(0)));
  EXPECT_EQ(call.printed,
            OstrandEntry + SampleClassRefusal("Ostrand", "SamplesB", 4, "a function handle"));
  EXPECT_EQ(call.result, nullptr);
  // Also where the window is too large to hold: the refusal comes first.
  const double huge = (1 << 30) - 1;
  // The window equals the trial length, so the window rule holds, and 2 * (2^30 - 1) + 1 =
  // 2147483647 columns still fit an int32_t. The cell array is empty, which does not spare it the
  // refusal by class.
  call = CallOstrand(MakeArguments(Scalar(huge), Scalar(huge), standin::CellRow(0), Row(Ramp5),
                                   Scalar(0)));
  EXPECT_EQ(call.printed, OstrandEntry + SampleClassRefusal("Ostrand", "SamplesA", 3, "a cell array"));
  EXPECT_EQ(call.result, nullptr);
}

TEST(OstrandGateway, AHostErrorWhileReadingUnwindsWithoutAResult) {
  standin::ClearPrintedText();
  // Only the mode is empty; the other four arguments are valid, so the error comes from reading
  // the fifth.
  EXPECT_THROW(CallOstrand(MakeArguments(Scalar(2), Scalar(5), Row(Ramp5), Row(Ramp5),
                                         standin::EmptyDouble(1, 0))),
               standin::HostError);
  // The exception discards the GatewayCall, so the text is read from the host directly. The
  // missing trace shows that the mode is read before anything more is printed.
  EXPECT_EQ(standin::PrintedText(), OstrandEntry);
}

}  // namespace

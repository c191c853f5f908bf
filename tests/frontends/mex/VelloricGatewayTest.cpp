#include "frontends/mex/velloric/VelloricGateway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "tests/frontends/mex/ExpectedTexts.h"
#include "tests/frontends/mex/GatewayHarness.h"
#include "engines/base/NoValue.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "frontends/standin/StandinArray.h"

namespace {

using standin::Array;
using standin::Row;
using standin::Scalar;

std::vector<double> Ramp(int n) {
  std::vector<double> values;
  for (int i = 1; i <= n; ++i) values.push_back(i);
  return values;
}

// A pseudo-random signal from a fixed seed: no two of its stretches are
// linearly related, so only identical stretches correlate perfectly.
std::vector<double> Noise(int n) {
  std::vector<double> values;
  uint32_t state = 12345;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    values.push_back(static_cast<double>(state >> 8) / 65536.0 - 128.0);
  }
  return values;
}

GatewayCall CallVelloric(Arguments arguments, int resultsAsked = 1) {
  return CallGateway(VelloricGateway, arguments, resultsAsked);
}

GatewayCall CallVelloric(double S, double W, double T, const std::vector<double>& a,
                         const std::vector<double>& b, double flag) {
  return CallVelloric(MakeArguments(Scalar(S), Scalar(W), Scalar(T), Row(a), Row(b),
                                    Scalar(flag)));
}

// The 3-row result the engine's own arrays call for, row by row.
std::vector<double> EngineResult(int32_t S, int32_t W, int32_t T, const std::vector<double>& a,
                                 const std::vector<double>& b, int32_t flag) {
  const std::vector<float> A(a.begin(), a.end());
  const std::vector<float> B(b.begin(), b.end());
  int32_t refused = 0;
  ScaledCorrelogram engine(S, W, T, refused);
  EXPECT_EQ(refused, 0);
  engine.Compute(A.data(), static_cast<int32_t>(A.size()), B.data(),
                 static_cast<int32_t>(B.size()), flag);
  auto host = [](float v) { return v == NoValue ? NaN : static_cast<double>(v); };
  std::vector<double> rows;
  for (int32_t j = 0; j < engine.BinCount(); ++j) rows.push_back(host(engine.GetCorrelogram()[j]));
  for (int32_t j = 0; j < engine.BinCount(); ++j) rows.push_back(host(engine.GetCoefficientSums()[j]));
  for (int32_t j = 0; j < engine.BinCount(); ++j) rows.push_back(engine.GetCoefficientCounts()[j]);
  return rows;
}

TEST(VelloricGateway, WrongArgumentCountPrintsTheUsageAndReadsNothing) {
  // Empty arguments raise a host error when read, so any read shows.
  for (const int count : {0, 5, 7}) {
    Arguments arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(standin::EmptyDouble(0, 0));
    const GatewayCall call = CallVelloric(std::move(arguments));
    EXPECT_EQ(call.printed, VelloricEntry + VelloricUsage) << count << " arguments";
    EXPECT_EQ(call.result, nullptr);
  }
}

TEST(VelloricGateway, RefusedParametersPrintTheTraceThenTheRefusalAndStoreNothing) {
  const GatewayCall call = CallVelloric(2, 0, 10, Ramp(4), Ramp(3), 0);
  EXPECT_EQ(call.printed, VelloricEntry + VelloricTrace(2, 0, 10, 4, 3) + VelloricRefusal);
  EXPECT_EQ(call.result, nullptr);
}

// A ramp correlates perfectly with itself at every lag it has segments for.
TEST(VelloricGateway, KnownResultWithTraceAndSuccessMessage) {
  const GatewayCall call = CallVelloric(2, 1, 6, Ramp(6), Ramp(6), 0);
  EXPECT_EQ(call.printed, VelloricEntry + VelloricTrace(2, 1, 6, 6, 6) + VelloricSuccess);
  ExpectMatrix(call.result.get(), 3, 3, {1, 1, 1,  //
                                         2, 3, 2,  //
                                         2, 3, 2});
}

TEST(VelloricGateway, StoresTheResultEvenWhenNoneIsAskedFor) {
  const GatewayCall call = CallVelloric(
      MakeArguments(Scalar(2), Scalar(1), Scalar(6), Row(Ramp(6)), Row(Ramp(6)), Scalar(0)),
      /*resultsAsked=*/0);
  ExpectMatrix(call.result.get(), 3, 3, {1, 1, 1, 2, 3, 2, 2, 3, 2});
}

// Lags of +-2 overlap by 2 samples, fewer than a segment of 3: no coefficient.
TEST(VelloricGateway, BinsWithoutCoefficientsAreNaNAboveAZeroCount) {
  const GatewayCall call = CallVelloric(3, 2, 4, Ramp(4), Ramp(4), 0);
  ExpectMatrix(call.result.get(), 3, 5, {NaN, 1, 1, 1, NaN,  //
                                         NaN, 1, 1, 1, NaN,  //
                                         0,   1, 1, 1, 0});
}

// B is A two samples later, so only the lag that pairs A's sample t + 2 with
// B's sample t sees identical stretches: column W + 1 - 2 (lag zero is W + 1).
TEST(VelloricGateway, ColumnsHoldTheEngineBinsInOrderWithLagZeroAtWindowPlusOne) {
  const std::vector<double> signal = Noise(42);
  const std::vector<double> a(signal.begin(), signal.end() - 2);
  const std::vector<double> b(signal.begin() + 2, signal.end());
  const int32_t W = 3;
  const GatewayCall call = CallVelloric(4, W, 20, a, b, 0);
  ExpectMatrix(call.result.get(), 3, 2 * W + 1, EngineResult(4, W, 20, a, b, 0));
  for (int c = 0; c < 2 * W + 1; ++c) {
    EXPECT_EQ(standin::At(call.result.get(), 0, c) == 1.0, c == W - 2) << "column " << c + 1;
    // Every lag has coefficients, so no column fails the test above by being
    // NaN.
    EXPECT_GT(standin::At(call.result.get(), 2, c), 0.0) << "column " << c + 1;
    EXPECT_FALSE(std::isnan(standin::At(call.result.get(), 0, c))) << "column " << c + 1;
  }
}

TEST(VelloricGateway, FlagIsTruncatedAndOnlyOneSelectsFisherMode) {
  const struct {
    double flag;
    int32_t engineFlag;
  } cases[] = {{1.9, 1}, {1.0, 1}, {0.0, 0}, {NaN, 0}, {2.0, 0}, {-1.0, 0}};
  const std::vector<double> fisher = EngineResult(2, 1, 6, Ramp(6), Ramp(6), 1);
  ASSERT_NE(fisher, EngineResult(2, 1, 6, Ramp(6), Ramp(6), 0));  // the modes differ here
  for (const auto& c : cases) {
    const GatewayCall call = CallVelloric(2, 1, 6, Ramp(6), Ramp(6), c.flag);
    ExpectMatrix(call.result.get(), 3, 3, EngineResult(2, 1, 6, Ramp(6), Ramp(6), c.engineFlag));
  }
}

// Empty arrays of every shape, more than two dimensions included.
TEST(VelloricGateway, EmptySamplesGiveNaNNaNZeroColumnsAndSuccess) {
  const std::vector<std::size_t> shapes[] = {{0, 0}, {1, 0}, {0, 5}, {5, 0}, {2, 0, 3}};
  for (const auto& shape : shapes) {
    const GatewayCall call =
        CallVelloric(MakeArguments(Scalar(2), Scalar(1), Scalar(6), standin::Shaped<double>(shape, {}),
                                   Row(Ramp(6)), Scalar(0)));
    EXPECT_EQ(call.printed, VelloricEntry + VelloricTrace(2, 1, 6, 0, 6) + VelloricSuccess)
        << shape.size() << "-dimensional empty array";
    ExpectMatrix(call.result.get(), 3, 3, {NaN, NaN, NaN, NaN, NaN, NaN, 0, 0, 0});
  }
}

// An N x 1 column holds the same N samples in the same order as a 1 x N row,
// so any mix of the two gives the row result, trace and all, to the bit.
TEST(VelloricGateway, ColumnVectorsGiveTheRowResultToTheBit) {
  const std::vector<double> signal = Noise(47);
  const std::vector<double> a(signal.begin(), signal.end() - 2);
  const std::vector<double> b(signal.begin() + 2, signal.end() - 1);
  using Build = Array (*)(const std::vector<double>&);
  const struct {
    const char* shapes;
    Build a, b;
  } mixes[] = {{"column, row", standin::Column<double>, Row<double>},
               {"row, column", Row<double>, standin::Column<double>},
               {"column, column", standin::Column<double>, standin::Column<double>}};
  for (const double flag : {0.0, 1.0}) {
    const GatewayCall rows =
        CallVelloric(MakeArguments(Scalar(4), Scalar(3), Scalar(20), Row(a), Row(b), Scalar(flag)));
    ExpectMatrix(rows.result.get(), 3, 7, EngineResult(4, 3, 20, a, b, static_cast<int32_t>(flag)));
    for (const auto& mix : mixes) {
      const GatewayCall call = CallVelloric(
          MakeArguments(Scalar(4), Scalar(3), Scalar(20), mix.a(a), mix.b(b), Scalar(flag)));
      EXPECT_EQ(call.printed, VelloricEntry + VelloricTrace(4, 3, 20, 45, 44) + VelloricSuccess)
          << mix.shapes << ", flag " << flag;
      ExpectIdenticalResults(call.result.get(), rows.result.get());
    }
  }
}

// Matrices and arrays of more than two dimensions, in either position: one
// message naming the argument and its shape, and no result. A refused class
// is named before a refused shape.
TEST(VelloricGateway, RefusesSampleArgumentsThatAreNeitherVectorsNorEmpty) {
  const struct {
    std::function<Array()> build;
    const char* shape;
  } shapes[] = {
      {[] { return standin::Matrix(2, 3, Ramp(6)); }, "a 2 x 3 matrix"},
      {[] { return standin::Matrix(3, 2, Ramp(6)); }, "a 3 x 2 matrix"},
      {[] { return standin::Shaped({1, 3, 2}, Ramp(6)); }, "a 1 x 3 x 2 array"},
      {[] { return standin::Shaped({1, 1, 6}, Ramp(6)); }, "a 1 x 1 x 6 array"},
  };
  for (const auto& shape : shapes) {
    GatewayCall call = CallVelloric(MakeArguments(Scalar(2), Scalar(1), Scalar(6), shape.build(),
                                                  Row(Ramp(6)), Scalar(0)));
    EXPECT_EQ(call.printed, VelloricEntry + SampleShapeRefusal("Velloric", "SamplesA", 4, shape.shape));
    EXPECT_EQ(call.result, nullptr);
    call = CallVelloric(MakeArguments(Scalar(2), Scalar(1), Scalar(6), Row(Ramp(6)),
                                      shape.build(), Scalar(0)));
    EXPECT_EQ(call.printed, VelloricEntry + SampleShapeRefusal("Velloric", "SamplesB", 5, shape.shape));
    EXPECT_EQ(call.result, nullptr);
  }
  Array sparseMatrix = standin::Matrix(2, 3, Ramp(6));
  sparseMatrix->sparse = true;
  const GatewayCall call = CallVelloric(MakeArguments(
      Scalar(2), Scalar(1), Scalar(6), Row(Ramp(6)), std::move(sparseMatrix), Scalar(0)));
  EXPECT_EQ(call.printed,
            VelloricEntry + SampleClassRefusal("Velloric", "SamplesB", 5, "a sparse array"));
}

TEST(VelloricGateway, SamplesOfOtherNumericClassesGiveTheDoubleResult) {
  const std::vector<double> signal = Noise(30);
  std::vector<float> single(signal.begin(), signal.end());
  std::vector<int16_t> integers;
  for (const double v : signal) integers.push_back(static_cast<int16_t>(v));
  const std::vector<double> integerValues(integers.begin(), integers.end());

  GatewayCall call = CallVelloric(MakeArguments(Scalar(5), Scalar(2), Scalar(15), Row(single),
                                                Row(single), Scalar(1)));
  ExpectMatrix(call.result.get(), 3, 5, EngineResult(5, 2, 15, signal, signal, 1));
  call = CallVelloric(MakeArguments(Scalar(5), Scalar(2), Scalar(15), Row(integers),
                                    Row(signal), Scalar(0)));
  ExpectMatrix(call.result.get(), 3, 5, EngineResult(5, 2, 15, integerValues, signal, 0));
}

TEST(VelloricGateway, RefusesSampleArgumentsOfOtherClassesWithOneMessage) {
  const struct {
    std::function<Array()> build;
    const char* kind;
  } kinds[] = {
      {[] { return standin::ComplexRow({1, 2, 3}); }, "a complex array"},
      {[] { return standin::SparseRow({0, 2, 3}); }, "a sparse array"},
      {[] { return standin::CharRow("abc"); }, "a char array"},
      {[] { return standin::CellRow(3); }, "a cell array"},
      {[] { return standin::StructRow(1); }, "a struct array"},
      {[] { return standin::FunctionHandle(); }, "a function handle"},
      {[] { return standin::ClassObject(); }, "an object or array of another class"},
  };
  for (const auto& kind : kinds) {
    GatewayCall call = CallVelloric(MakeArguments(Scalar(2), Scalar(1), Scalar(6), kind.build(),
                                                  Row(Ramp(6)), Scalar(0)));
    EXPECT_EQ(call.printed,
              VelloricEntry + SampleClassRefusal("Velloric", "SamplesA", 4, kind.kind));
    EXPECT_EQ(call.result, nullptr);
    call = CallVelloric(MakeArguments(Scalar(2), Scalar(1), Scalar(6), Row(Ramp(6)),
                                      kind.build(), Scalar(0)));
    EXPECT_EQ(call.printed,
              VelloricEntry + SampleClassRefusal("Velloric", "SamplesB", 5, kind.kind));
    EXPECT_EQ(call.result, nullptr);
  }
}

// A refused sample argument gets its refusal even where the window is too
// large for any machine to hold the results: nothing would be allocated.
TEST(VelloricGateway, RefusedSamplesComeBeforeTheMemoryCheck) {
  const double huge = 1 << 29;
  const GatewayCall call = CallVelloric(MakeArguments(Scalar(1), Scalar(huge), Scalar(huge),
                                                      standin::CellRow(0), Row(Ramp(6)),
                                                      Scalar(0)));
  EXPECT_EQ(call.printed,
            VelloricEntry + SampleClassRefusal("Velloric", "SamplesA", 4, "a cell array"));
  EXPECT_EQ(call.result, nullptr);
}

// The flag is read after both sample buffers exist; the host error it raises
// unwinds through the gateway (the buffers are freed on the way, which the
// leak checkers confirm).
TEST(VelloricGateway, AHostErrorWhileReadingUnwindsWithoutAResult) {
  standin::ClearPrintedText();
  EXPECT_THROW(CallVelloric(MakeArguments(Scalar(2), Scalar(1), Scalar(6), Row(Ramp(6)),
                                          Row(Ramp(6)), standin::EmptyDouble(0, 0))),
               standin::HostError);
  EXPECT_EQ(standin::PrintedText(), VelloricEntry);
}

}  // namespace

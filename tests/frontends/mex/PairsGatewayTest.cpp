// The many-pairs gateways through the stand-in host: rows against the
// single-pair gateways, signals of every class read row by row, results not
// asked for freed, and every refusal a host error with its identifier that
// stores nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/mex/host/EntryGuard.h"
#include "tests/frontends/mex/GatewayHarness.h"
#include "frontends/mex/ostrand/OstrandGateway.h"
#include "frontends/mex/ostrand/OstrandPairsGateway.h"
#include "frontends/standin/StandinArguments.h"
#include "frontends/mex/velloric/VelloricGateway.h"
#include "frontends/mex/velloric/VelloricPairsGateway.h"

namespace {

using standin::Array;

// Runs gateways that take a whole channel matrix with a list of pairs, and holds their rows to
// what the two-vector gateways return. Channels builds the matrix, RowOf cuts one channel out of
// it for the two-vector call, and ExpectRowIs compares the two results. CallPairs clears the
// host's printed text, runs the gateway and takes ownership of what it stored. That text is host
// state shared between calls, so it must be read before the next CallPairs clears it. Pair lists
// count channels from 1, the helpers from 0.
struct PairsCall {
  std::vector<Array> results;  // one per slot, null where nothing was stored
  std::string printed;
};

// The arguments stay owned by the caller; the gateway sees only borrowed pointers, valid while
// `arguments` lives. `printed` is filled on a normal return only: after a host error the caller
// has no PairsCall and must ask the host for the text itself.
PairsCall CallPairs(Gateway gateway, const Arguments& arguments, int resultsAsked) {
  std::vector<const mxArray*> pointers;
  for (const auto& argument : arguments) pointers.push_back(argument.get());
  // One slot more than the largest request made here (3). All start null, so an untouched slot can
  // be told from a stored one.
  mxArray* slots[4] = {nullptr, nullptr, nullptr, nullptr};
  standin::ClearPrintedText();
  PairsCall call;
  auto keep = [&] {
    for (mxArray* slot : slots) call.results.emplace_back(slot);
  };
  try {
    RunGateway([&] { gateway(resultsAsked, slots, static_cast<int>(pointers.size()), pointers.data()); });
  } catch (...) {
    // The slots are raw pointers that nothing owns yet. Adopting them before the rethrow lets
    // unwinding release whatever the gateway stored before it failed.
    keep();
    throw;
  }
  keep();
  call.printed = standin::PrintedText();
  return call;
}

// C channels of N samples, column-major as the host stores them, each channel
// a sequence of its own so that reading columns as rows would be noticed. The
// values are sevenths, which single precision cannot hold: the rows must be
// rounded to nearest exactly as the single-pair gateway rounds its vectors.
std::vector<double> Channels(int32_t C, int32_t N) {
  std::vector<double> x(static_cast<size_t>(C) * N);
  // The remainder lies in 0 to 210, so values run from -100/7 to 110/7, plus the half on every
  // ninth sample of channel 2. For n = 1, c = 0: 7919 % 211 = 112, giving 12/7. Because 5 * 7919 +
  // 104729 is a multiple of 211, each channel repeats the one before it five samples later, apart
  // from those halves.
  for (int32_t n = 0; n < N; ++n)
    for (int32_t c = 0; c < C; ++c)
      x[static_cast<size_t>(n) * C + c] =
          (static_cast<double>((n * 7919 + c * 104729) % 211) - 100.0 +
           (c == 2 && n % 9 == 0 ? 0.5 : 0.0)) / 7.0;
  return x;
}

// Undoes the column-major layout for one channel: its samples lie C elements apart, starting at
// the zero-based index c.
std::vector<double> RowOf(const std::vector<double>& x, int32_t C, int32_t N, int32_t c) {
  std::vector<double> row(static_cast<size_t>(N));
  for (int32_t n = 0; n < N; ++n) row[n] = x[static_cast<size_t>(n) * C + c];
  return row;
}

// The fatal check on the column count returns from this helper alone, before any element is read
// out of range; the calling test carries on.
void ExpectRowIs(const mxArray* matrix, size_t row, const mxArray* single, size_t singleRow) {
  ASSERT_EQ(standin::Columns(matrix), standin::Columns(single));
  for (size_t k = 0; k < standin::Columns(single); ++k) {
    const double x = standin::At(matrix, row, k), y = standin::At(single, singleRow, k);
    // Comparing bytes tells 0.0 from -0.0, which == would not. NaNs are matched separately, so
    // their payload bits may differ.
    EXPECT_TRUE((std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0)
        << "row " << row << ", column " << k << ": " << x << " against " << y;
  }
}

TEST(VelloricPairsGateway, RowsAreTheSinglePairResultsAndPrintNothing) {
  const int32_t C = 4, N = 300;
  const std::vector<double> x = Channels(C, N);
  // Stored by columns, so the pairs are (1,2), (3,3), (4,1) and (2,2): two channels paired with
  // themselves and one pair in descending order.
  const std::vector<double> pairs = {1, 3, 4, 2,   // first channels
                                     2, 3, 1, 2};  // second channels
  for (double fisher : {0.0, 1.0}) {
    const PairsCall call = CallPairs(
        VelloricPairsGateway,
        MakeArguments(standin::Scalar(5), standin::Scalar(8), standin::Scalar(70),
                      standin::Matrix(C, N, x), standin::Matrix(4, 2, pairs),
                      standin::Scalar(fisher), standin::Scalar(2)),
        3);
    EXPECT_EQ(call.printed, "");
    for (size_t p = 0; p < 4; ++p) {
      // From one-based to zero-based channels: for p = 2, pairs[2] = 4 gives a = 3 and pairs[6] =
      // 1 gives b = 0.
      const int32_t a = static_cast<int32_t>(pairs[p]) - 1, b = static_cast<int32_t>(pairs[4 + p]) - 1;
      const GatewayCall single = CallGateway(
          VelloricGateway,
          MakeArguments(standin::Scalar(5), standin::Scalar(8), standin::Scalar(70),
                        standin::Row(RowOf(x, C, N, a)), standin::Row(RowOf(x, C, N, b)),
                        standin::Scalar(fisher)));
      // The layouts are transposed: the single-pair gateway returns one matrix with three rows,
      // while the pairs gateway returns three matrices with one row per pair. Row r of the former
      // must be row p of matrix r.
      for (size_t r = 0; r < 3; ++r) ExpectRowIs(call.results[r].get(), p, single.result.get(), r);
    }
  }
}

TEST(OstrandPairsGateway, EveryClassIsReadRowByRowAsTheSingleGatewayReadsIt) {
  const int32_t C = 3, N = 200;
  std::vector<int16_t> ints(static_cast<size_t>(C) * N);
  // Values run from -9 to 9. The cast comes before the subtraction so that it is done on signed
  // numbers: i = 1 gives 37 % 19 = 18, then 9.
  for (size_t i = 0; i < ints.size(); ++i) ints[i] = static_cast<int16_t>((i * 37) % 19) - 9;
  // The empty pair list stands for every pair of distinct channels, and the thread count is left
  // out.
  const PairsCall call = CallPairs(
      OstrandPairsGateway,
      MakeArguments(standin::Scalar(6), standin::Scalar(50), standin::Matrix(C, N, ints),
                    standin::EmptyDouble(0, 0), standin::Scalar(2)),
      1);
  // Fatal, because the loop below reads rows 0 to 2.
  ASSERT_EQ(standin::Rows(call.results[0].get()), 3u);  // (1,2), (1,3), (2,3)
  const int32_t order[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (size_t p = 0; p < 3; ++p) {
    std::vector<int16_t> a(N), b(N);
    for (int32_t n = 0; n < N; ++n) {
      a[n] = ints[static_cast<size_t>(n) * C + order[p][0]];
      b[n] = ints[static_cast<size_t>(n) * C + order[p][1]];
    }
    const GatewayCall single = CallGateway(
        OstrandGateway, MakeArguments(standin::Scalar(6), standin::Scalar(50), standin::Row(a),
                                      standin::Row(b), standin::Scalar(2)));
    ExpectRowIs(call.results[0].get(), p, single.result.get(), 0);
  }
}

// 'NaN', 'omit' reaches the runner: a channel with NaN samples gives values
// where propagating gives NaN, and finite channels keep their bits.
TEST(OstrandPairsGateway, NaNOmitLeavesOutPairsWithNaNSamples) {
  const int32_t C = 3, N = 300;
  std::vector<double> x = Channels(C, N);
  // Only the second channel gets NaN, in samples 40 to 69, so pair (1,3) never meets one.
  for (int32_t n = 40; n < 70; ++n) x[static_cast<size_t>(n) * C + 1] = std::nan("");
  // The options follow the five positional arguments directly, so the name lands at position 6,
  // where a thread count could otherwise stand.
  auto call = [&](std::vector<Array> options) {
    Arguments arguments = MakeArguments(standin::Scalar(8), standin::Scalar(100),
                                        standin::Matrix(C, N, x), standin::EmptyDouble(0, 0),
                                        standin::Scalar(3));
    for (Array& option : options) arguments.push_back(std::move(option));
    return CallPairs(OstrandPairsGateway, arguments, 1);
  };
  std::vector<Array> omit;
  omit.push_back(standin::CharRow("NaN"));
  omit.push_back(standin::CharRow("omit"));
  const PairsCall left = call(std::move(omit));
  const PairsCall kept = call({});
  EXPECT_EQ(left.printed, "");
  const mxArray* l = left.results[0].get();
  const mxArray* k = kept.results[0].get();
  for (size_t column = 0; column < standin::Columns(k); ++column) {
    EXPECT_TRUE(std::isnan(standin::At(k, 0, column))) << column;  // pair (1, 2)
    EXPECT_TRUE(std::isfinite(standin::At(l, 0, column))) << column;
  }
  ExpectRowIs(l, 1, k, 1);  // pair (1, 3): finite channels
}

TEST(PairsGateways, RefusalsAreHostErrorsWithIdentifiersAndStoreNothing) {
  const std::vector<double> x = Channels(3, 100);
  // Builds a fresh matrix on each use, since every case's argument list owns its arrays.
  auto signals = [&] { return standin::Matrix(3, 100, x); };
  auto scalar = [](double v) { return standin::Scalar(v); };
  struct Refusal {
    const char* name;
    Gateway gateway;
    Arguments arguments;
    const char* identifier;
    const char* words;
  };
  std::vector<Refusal> refusals;
  // One above the limit: the window may not exceed the trial length of 100.
  refusals.push_back({"W above T", VelloricPairsGateway,
                      MakeArguments(scalar(5), scalar(101), scalar(100), signals(),
                                    standin::EmptyDouble(0, 0), scalar(0)),
                      "correlograms:badParameter", "CorrelationWindow (argument 2) is 101"});
  refusals.push_back({"fractional S", VelloricPairsGateway,
                      MakeArguments(scalar(2.5), scalar(10), scalar(100), signals(),
                                    standin::EmptyDouble(0, 0), scalar(0)),
                      "correlograms:badParameter", "ScaleSegmentSize (argument 1)"});
  refusals.push_back({"mode 5", OstrandPairsGateway,
                      MakeArguments(scalar(10), scalar(100), signals(), standin::EmptyDouble(0, 0),
                                    scalar(5)),
                      "correlograms:badParameter", "NormalizeFlag (argument 5) is 5"});
  refusals.push_back({"complex signals", OstrandPairsGateway,
                      MakeArguments(scalar(10), scalar(100), standin::ComplexRow({1, 2, 3}),
                                    standin::EmptyDouble(0, 0), scalar(3)),
                      "correlograms:badSignals", "Signals (argument 3) is a complex array"});
  refusals.push_back({"3-D signals", VelloricPairsGateway,
                      MakeArguments(scalar(5), scalar(10), scalar(100),
                                    standin::Shaped<double>({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}),
                                    standin::EmptyDouble(0, 0), scalar(0)),
                      "correlograms:badSignals", "Signals (argument 4) has 3 dimensions"});
  // One past the last of three channels. The message counts rows from 1 as well.
  refusals.push_back({"channel 4 of 3", OstrandPairsGateway,
                      MakeArguments(scalar(10), scalar(100), signals(),
                                    standin::Matrix<double>(1, 2, {1, 4}), scalar(3)),
                      "correlograms:badPairs", "Pairs (argument 4) row 1 holds 4"});
  refusals.push_back({"pairs of one column", VelloricPairsGateway,
                      MakeArguments(scalar(5), scalar(10), scalar(100), signals(),
                                    standin::Column<double>({1, 2}), scalar(0)),
                      "correlograms:badPairs", "Pairs (argument 5)"});
  refusals.push_back({"threads -1", OstrandPairsGateway,
                      MakeArguments(scalar(10), scalar(100), signals(), standin::EmptyDouble(0, 0),
                                    scalar(3), scalar(-1)),
                      "correlograms:badThreads", "Threads (argument 6) is -1"});
  // The name is argument 6 and its value argument 7; the refusal points at the value.
  refusals.push_back({"NaN 'drop'", OstrandPairsGateway,
                      MakeArguments(scalar(10), scalar(100), signals(), standin::EmptyDouble(0, 0),
                                    scalar(3), standin::CharRow("NaN"), standin::CharRow("drop")),
                      "correlograms:badNaN", "NaN (argument 7) must be 'propagate'"});
  refusals.push_back({"four arguments", OstrandPairsGateway,
                      MakeArguments(scalar(10), scalar(100), signals(), scalar(3)),
                      "correlograms:usage", "expects 5 or 6 arguments"});
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    try {
      CallPairs(r.gateway, r.arguments, 1);
      // Not fatal, so the remaining refusals are still tried.
      ADD_FAILURE() << "no host error";
    } catch (const standin::HostError& error) {
      EXPECT_EQ(error.Identifier(), r.identifier);
      // Looks for a fragment only, leaving the rest of the message free to change.
      EXPECT_NE(std::string(error.what()).find(r.words), std::string::npos) << error.what();
    }
    // Read from the host because CallPairs threw. It had cleared the text first, so anything found
    // here was printed by this very case.
    EXPECT_EQ(standin::PrintedText(), "");
  }
}

}  // namespace

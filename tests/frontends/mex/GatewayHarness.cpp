/*
 * Calls a gateway with its arguments laid out as a raw pointer array, collects the printed text
 * and the result, and compares results either with expected numbers or with another result bit for
 * bit. Both comparisons check for null and for shape with ASSERT, which returns from the function
 * before an element outside the matrix could be read.
 */
#include "tests/frontends/mex/GatewayHarness.h"

#include <cmath>
#include <cstring>

GatewayCall CallGateway(Gateway gateway, const Arguments& arguments,
                        int resultsAsked) {
  // These pointers are borrowed: `arguments` goes on owning the arrays during the call.
  std::vector<const mxArray*> pointers;
  for (const auto& argument : arguments) pointers.push_back(argument.get());
  mxArray* slots[1] = {nullptr};
  // Clearing first keeps the output of earlier calls out of `call.printed`.
  standin::ClearPrintedText();
  GatewayCall call;
  try {
    gateway(resultsAsked, slots, static_cast<int>(pointers.size()), pointers.data());
  } catch (...) {
    // The slot may already be filled when an exception leaves, so `call` takes it over and
    // releases it during unwinding.
    call.result.reset(slots[0]);
    throw;
  }
  call.result.reset(slots[0]);
  call.printed = standin::PrintedText();
  return call;
}

void ExpectMatrix(const mxArray* result, std::size_t rows, std::size_t columns,
                  const std::vector<double>& rowByRow) {
  ASSERT_NE(result, nullptr) << "no result stored";
  ASSERT_EQ(standin::Rows(result), rows);
  ASSERT_EQ(standin::Columns(result), columns);
  ASSERT_EQ(rowByRow.size(), rows * columns);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      // Expected values lie row by row: with 5 columns, r = 1 and c = 2 pick element 7.
      const double expected = rowByRow[r * columns + c];
      const double actual = standin::At(result, r, c);
      // NaN is unequal even to itself, so EXPECT_EQ would fail here.
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << "row " << r + 1 << ", column " << c + 1 << ": " << actual;
      } else {
        EXPECT_EQ(actual, expected) << "row " << r + 1 << ", column " << c + 1;
      }
    }
  }
}

void ExpectIdenticalResults(const mxArray* actual, const mxArray* expected) {
  ASSERT_NE(actual, nullptr) << "no result stored";
  ASSERT_NE(expected, nullptr) << "no result to compare with";
  ASSERT_EQ(standin::Rows(actual), standin::Rows(expected));
  ASSERT_EQ(standin::Columns(actual), standin::Columns(expected));
  for (std::size_t r = 0; r < standin::Rows(expected); ++r) {
    for (std::size_t c = 0; c < standin::Columns(expected); ++c) {
      const double x = standin::At(actual, r, c);
      const double y = standin::At(expected, r, c);
      // Unlike ==, comparing bytes tells 0.0 from -0.0 and accepts two NaNs of the same pattern.
      EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0)
          << "row " << r + 1 << ", column " << c + 1 << ": " << x << " and " << y;
    }
  }
}

/*
 * Checks the conversions between the host's arrays and the engines' numbers: scalar arguments to
 * int32_t, sample arrays to a buffer of singles, and single results back to double. Two screening
 * functions go with the sample conversion; RefusedSampleKind answers nullptr and
 * RefusedSampleShape an empty string when an array is acceptable. Most tests are tables whose rows
 * build their array when they are reached. Expected values are exact, so a different rounding
 * shows up as a failure.
 */
#include "frontends/mex/host/HostConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engines/base/NoValue.h"
#include "frontends/mex/host/SampleBuffer.h"
#include "frontends/standin/StandinArguments.h"

namespace {

using standin::Array;
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();

// Copies the buffer so that it can be compared as a vector. An empty buffer has a null Data() and
// a Count() of 0, which gives an empty range. The vector comparison uses float equality, so it
// cannot tell -0.0f from 0.0f and never matches a NaN.
std::vector<float> Samples(const SampleBuffer& buffer) {
  return std::vector<float>(buffer.Data(), buffer.Data() + buffer.Count());
}

// Exposes the bit pattern, since == can neither match two NaNs nor tell them apart.
uint64_t BitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The fraction is dropped before the range matters: 2147483647.9 becomes 2147483647, which fits,
// while 2147483648.0 is one too large and gives Int32Min. -2147483648.9 truncates to -2147483648,
// which is Int32Min itself.
TEST(ReadIntegerArgument, TruncatesTowardZeroAndMapsTheUnrepresentableToInt32Min) {
  struct Case {
    double value;
    int32_t expected;
  } cases[] = {
      {2.9, 2},          {-2.9, -2},          {-0.5, 0},
      {1.9, 1},          {Nan, Int32Min},     {1e10, Int32Min},
      {-1e10, Int32Min}, {2147483647.9, 2147483647},
      {2147483648.0, Int32Min},               {-2147483648.9, Int32Min},
      {std::numeric_limits<double>::infinity(), Int32Min},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadIntegerArgument(standin::Scalar(c.value).get()), c.expected)
        << "argument " << c.value;
  }
}

TEST(ReadIntegerArgument, ReadsTheFirstElementOfOtherClassesAsTheirValue) {
  EXPECT_EQ(ReadIntegerArgument(standin::Row<int8_t>({-3, 7}).get()), -3);
  EXPECT_EQ(ReadIntegerArgument(standin::Row<float>({2.5f}).get()), 2);
  EXPECT_EQ(ReadIntegerArgument(standin::Row<bool>({true}).get()), 1);
  EXPECT_EQ(ReadIntegerArgument(standin::Matrix<double>(2, 1, {4.0, 9.0}).get()), 4);
}

TEST(ReadIntegerArgument, LetsTheHostErrorForAnEmptyArgumentUnwind) {
  EXPECT_THROW(ReadIntegerArgument(standin::EmptyDouble(0, 0).get()), standin::HostError);
  // A cell array has an element here but no numeric value, and the host's error for it must pass
  // through just as it does for an empty array.
  EXPECT_THROW(ReadIntegerArgument(standin::CellRow(1).get()), standin::HostError);
}

TEST(ToSampleBuffer, RoundsDoublesToNearestSingle) {
  // Singles just above 1 are 2^-23 apart. 1 + 2^-24 lies midway between 1 and 1 + 2^-23 and goes
  // down to 1; 1 + 3 * 2^-24 lies midway between 1 + 2^-23 and 1 + 2^-22 and goes up to the
  // latter. Together they rule out both truncation and always rounding halves up.
  const double tie = 1.0 + std::ldexp(1.0, -24);      // halfway: to even, 1
  const double tieUp = 1.0 + 3 * std::ldexp(1.0, -24);  // halfway: to even, up
  // 1e39 is beyond the largest single, about 3.4e38, and becomes infinity; 1e-50 is far below the
  // smallest denormal, about 1.4e-45, and becomes zero.
  const std::vector<double> values = {0.1, 1e39, -1e39, tie, tieUp, -0.0, 1e-50};
  const SampleBuffer buffer = ToSampleBuffer(standin::Row(values).get());
  const std::vector<float> expected = {0.1f, Inf, -Inf, 1.0f,
                                       1.0f + std::ldexp(1.0f, -22), -0.0f, 0.0f};
  EXPECT_EQ(Samples(buffer), expected);
  // Element 5 is the -0.0, whose sign the vector comparison above cannot see.
  EXPECT_TRUE(std::signbit(buffer.Data()[5]));
  EXPECT_TRUE(std::isnan(ToSampleBuffer(standin::Scalar(Nan).get()).Data()[0]));
}

// Rows and columns alike give all their elements in order; a column read
// by its column count would give one sample, a row by its row count one.
TEST(ToSampleBuffer, ReadsEveryElementOfARowOrColumnVectorInOrder) {
  struct Case {
    const char* shape;
    std::function<Array()> build;
    std::vector<float> expected;
  } cases[] = {
      {"1 x 4 row", [] { return standin::Row<double>({1, 2, 3, 4}); }, {1, 2, 3, 4}},
      {"4 x 1 column", [] { return standin::Column<double>({5, 6, 7, 8}); }, {5, 6, 7, 8}},
      {"3 x 1 int16 column", [] { return standin::Column<int16_t>({-3, 0, 9}); }, {-3, 0, 9}},
      {"2 x 1 logical column", [] { return standin::Column<bool>({false, true}); }, {0, 1}},
      {"1 x 1", [] { return standin::Scalar(2.5); }, {2.5f}},
      {"1 x 3 x 1, kept as 1 x 3", [] { return standin::Shaped<double>({1, 3, 1}, {1, 2, 3}); },
       {1, 2, 3}},
      {"0 x 0", [] { return standin::EmptyDouble(0, 0); }, {}},
      {"1 x 0", [] { return standin::EmptyDouble(1, 0); }, {}},
      {"0 x 5", [] { return standin::EmptyDouble(0, 5); }, {}},
      {"5 x 0", [] { return standin::EmptyDouble(5, 0); }, {}},
  };
  for (const Case& c : cases) {
    const Array argument = c.build();
    ASSERT_EQ(RefusedSampleShape(argument.get()), "") << c.shape;
    const SampleBuffer buffer = ToSampleBuffer(argument.get());
    EXPECT_EQ(buffer.Count(), static_cast<int32_t>(c.expected.size())) << c.shape;
    EXPECT_EQ(Samples(buffer), c.expected) << c.shape;
  }
}

// Anything with more than one row and more than one column, or with more
// than two dimensions, holds more than one signal; empty arrays of any shape
// hold none and pass, as do vectors of any class.
TEST(RefusedSampleShape, NamesEveryShapeThatIsNeitherAVectorNorEmpty) {
  // The 1 x 1 x 5 case is refused although only one extent exceeds one, because it has three
  // dimensions. The case with 2147483648 columns needs extents printed from a type wider than
  // int32_t.
  struct Case {
    std::function<Array()> build;
    const char* shape;
  } cases[] = {
      {[] { return standin::Matrix<double>(2, 5, std::vector<double>(10)); }, "a 2 x 5 matrix"},
      {[] { return standin::Matrix<double>(3, 2, std::vector<double>(6)); }, "a 3 x 2 matrix"},
      {[] { return standin::Matrix<float>(2, 2, std::vector<float>(4)); }, "a 2 x 2 matrix"},
      {[] { return standin::Shaped<double>({2, 3, 4}, std::vector<double>(24)); },
       "a 2 x 3 x 4 array"},
      {[] { return standin::Shaped<double>({1, 1, 5}, std::vector<double>(5)); },
       "a 1 x 1 x 5 array"},
      {[] { return standin::Shaped<uint8_t>({1, 4, 2}, std::vector<uint8_t>(8)); },
       "a 1 x 4 x 2 array"},
      {[] { return standin::HugeDouble(2, std::size_t{1} << 31); }, "a 2 x 2147483648 matrix"},
      {[] { return standin::Row<double>({1, 2}); }, ""},
      {[] { return standin::Column<double>({1, 2}); }, ""},
      {[] { return standin::Shaped<double>({0, 3, 2}, {}); }, ""},
      {[] { return standin::Shaped<double>({2, 3, 0}, {}); }, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefusedSampleShape(c.build().get()), c.shape);
  }
}

// Each class as the host's double() reads it, then rounded to single.
TEST(ToSampleBuffer, ConvertsOtherClassesThroughDouble) {
  // 2^60 + 2^36 + 1 rounds to 2^60 + 2^36 in double, exactly halfway between
  // two singles, so it ties to even (2^60); rounding straight to single
  // would give 2^60 + 2^37.
  const int64_t doubleRoundingCase = (int64_t{1} << 60) + (int64_t{1} << 36) + 1;
  // A single has 24 significant bits, so the largest values of the wide integer classes round up
  // to a power of two: 2147483647 to 2147483648, 4294967295 to 4294967296, and the largest uint64
  // to 2^64. The 8 and 16 bit classes are represented exactly.
  struct Case {
    const char* className;
    std::function<Array()> build;
    std::vector<float> expected;
  } cases[] = {
      {"single", [] { return standin::Row<float>({0.1f, -Inf, 3.5f}); }, {0.1f, -Inf, 3.5f}},
      {"int8", [] { return standin::Row<int8_t>({-128, 127}); }, {-128, 127}},
      {"uint8", [] { return standin::Row<uint8_t>({0, 255}); }, {0, 255}},
      {"int16", [] { return standin::Row<int16_t>({-32768, 32767}); }, {-32768, 32767}},
      {"uint16", [] { return standin::Row<uint16_t>({65535}); }, {65535}},
      {"int32", [] { return standin::Row<int32_t>({Int32Min, 2147483647}); },
       {-2147483648.0f, 2147483648.0f}},
      {"uint32", [] { return standin::Row<uint32_t>({4294967295u}); }, {4294967296.0f}},
      {"int64", [=] { return standin::Row<int64_t>({doubleRoundingCase, -5}); },
       {std::ldexp(1.0f, 60), -5}},
      {"uint64", [] { return standin::Row<uint64_t>({std::numeric_limits<uint64_t>::max()}); },
       {std::ldexp(1.0f, 64)}},
      {"logical", [] { return standin::Row<bool>({true, false, true}); }, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    const Array argument = c.build();
    ASSERT_EQ(RefusedSampleKind(argument.get()), nullptr) << c.className;
    EXPECT_EQ(Samples(ToSampleBuffer(argument.get())), c.expected) << c.className;
  }
}

// 2^31 elements narrow to Int32Min and 2^32 - 1 to -1. Both orientations are tried, as the count
// must come from all elements whichever extent is the large one.
TEST(ToSampleBuffer, NeverAllocatesForACountThatNarrowsToANegativeValue) {
  for (const std::size_t count : {std::size_t{1} << 31, (std::size_t{1} << 32) - 1}) {
    EXPECT_THROW(ToSampleBuffer(standin::HugeDouble(1, count).get()), std::bad_alloc)
        << "1 x " << count;
    EXPECT_THROW(ToSampleBuffer(standin::HugeDouble(count, 1).get()), std::bad_alloc)
        << count << " x 1";
  }
}

// Narrowing keeps the low 32 bits, so 2^32 + 2 elements count as 2. The byte size is four per
// sample, 2147483647 giving 8589934588, and a negative count saturates to the largest uint64_t.
TEST(SampleCounts, NarrowLikeATwosComplementConversionAndSizeSaturating) {
  const struct {
    uint64_t elements;
    int32_t count;
  } narrowing[] = {{0, 0},
                   {5, 5},
                   {2147483647, 2147483647},
                   {2147483648u, Int32Min},
                   {4294967295u, -1},
                   {(uint64_t{1} << 32) + 2, 2}};
  for (const auto& c : narrowing) {
    EXPECT_EQ(NarrowSampleCount(c.elements), c.count) << c.elements;
  }
  const struct {
    int32_t count;
    uint64_t bytes;
  } sizes[] = {{0, 0},
               {5, 20},
               {2147483647, 8589934588u},
               {-1, std::numeric_limits<uint64_t>::max()},
               {Int32Min, std::numeric_limits<uint64_t>::max()}};
  for (const auto& c : sizes) {
    EXPECT_EQ(SaturatingSampleBytes(c.count), c.bytes) << c.count;
  }
  // The saturated size for -1 is one that no allocation can meet, hence std::bad_alloc rather than
  // a small buffer.
  EXPECT_THROW(SampleBuffer(-1), std::bad_alloc);
  EXPECT_EQ(SampleBuffer(0).Data(), nullptr);
}

TEST(RefusedSampleKind, NamesEveryArgumentThatIsNotRealFullNumericOrLogical) {
  struct Case {
    std::function<Array()> build;
    const char* kind;
  } cases[] = {
      {[] { return standin::ComplexRow({1, 2}); }, "a complex array"},
      {[] { return standin::SparseRow({0, 2}); }, "a sparse array"},
      {[] { return standin::SparseLogicalRow({true, false}); }, "a sparse array"},
      {[] { return standin::CharRow("abc"); }, "a char array"},
      {[] { return standin::CellRow(2); }, "a cell array"},
      {[] { return standin::StructRow(1); }, "a struct array"},
      {[] { return standin::FunctionHandle(); }, "a function handle"},
      {[] { return standin::ClassObject(); }, "an object or array of another class"},
  };
  for (const Case& c : cases) {
    // The array is a temporary destroyed at the end of this statement, so the returned text must
    // not live inside it.
    const char* kind = RefusedSampleKind(c.build().get());
    ASSERT_NE(kind, nullptr) << c.kind;
    EXPECT_STREQ(kind, c.kind);
  }
  // Having no elements is no ground for refusal by kind: a 0 x 3 array is still real, full and
  // double.
  EXPECT_EQ(RefusedSampleKind(standin::EmptyDouble(0, 3).get()), nullptr);
}

TEST(ToHostValue, TurnsOnlyExactNoValueIntoTheHostsNaN) {
  const double hostNaN = mxGetNaN();
  EXPECT_EQ(BitsOf(ToHostValue(NoValue)), BitsOf(hostNaN));

  // Exponent bits all set and a nonzero fraction make this a quiet NaN, and its low bits mark it
  // so that a replacement can be noticed.
  uint32_t payloadBits = 0x7FC01234u;  // a NaN already in a result
  float payloadNaN;
  std::memcpy(&payloadNaN, &payloadBits, sizeof payloadNaN);
  // The nearest singles on either side of NoValue, and its negation, show that the match is exact
  // equality and not a threshold or a magnitude.
  const float kept[] = {std::nextafter(NoValue, 0.0f), std::nextafter(NoValue, -Inf),
                        -NoValue, 0.0f, -0.0f, Inf, -Inf,
                        std::numeric_limits<float>::denorm_min(), 0.1f, payloadNaN};
  for (const float value : kept) {
    EXPECT_EQ(BitsOf(ToHostValue(value)), BitsOf(static_cast<double>(value))) << value;
  }
  // The loop would also pass if the marked NaN happened to widen to the host's own pattern; this
  // shows that the two differ, so the NaN was really kept.
  EXPECT_NE(BitsOf(ToHostValue(payloadNaN)), BitsOf(hostNaN));
}

}  // namespace

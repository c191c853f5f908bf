/*
 * Turns host arrays into the plug-in's own buffers and numbers, and float results back into host
 * doubles. WithElements picks an element rule by class, and each converter loops with that rule,
 * going through double before storing its own type. WithElements looks at the class alone, so
 * sample arguments must first pass RefusedSampleKind, which also turns away sparse and complex
 * data.
 */
#include "frontends/mex/host/HostConversion.h"

#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "engines/base/NoValue.h"

static_assert(std::numeric_limits<float>::is_iec559 &&
                  std::numeric_limits<double>::is_iec559,
              "sample conversion relies on IEEE rounding to nearest");

namespace {

// How the host's double() reads one element of each accepted class. Logical
// has its own rule because some hosts store it in the same type as uint8.
template <typename T>
struct NumericElement {
  using Stored = T;
  static double ToDouble(T value) { return static_cast<double>(value); }
};
struct LogicalElement {
  using Stored = mxLogical;
  // Any nonzero logical reads as exactly 1.0, whatever is stored.
  static double ToDouble(mxLogical value) { return value ? 1.0 : 0.0; }
};

template <typename Element>
void ConvertSamples(const void* data, SampleBuffer& buffer) {
  const auto* elements = static_cast<const typename Element::Stored*>(data);
  float* samples = buffer.Data();
  for (int32_t i = 0; i < buffer.Count(); ++i) {
    // A 64-bit integer is rounded twice here, to double and then to single: 2^60 + 2^36 + 1 first
    // becomes 2^60 + 2^36, a tie that goes to the even 2^60, where rounding once would give 2^60 +
    // 2^37.
    samples[i] = static_cast<float>(Element::ToDouble(elements[i]));
  }
}

// Calls visit(element, data) with the element rule of the argument's class
// and its data; false, without calling, for a class RefusedSampleKind turns
// away. Only double data is read through mxGetPr: a host may refuse it for
// other classes, or hand out their bytes as if they were doubles.
template <typename Visit>
bool WithElements(const mxArray* argument, Visit&& visit) {
  const mxClassID classId = mxGetClassID(argument);
  if (classId == mxDOUBLE_CLASS) {
    visit(NumericElement<double>{}, static_cast<const void*>(mxGetPr(argument)));
    return true;
  }
  switch (classId) {
    case mxSINGLE_CLASS: visit(NumericElement<float>{}, mxGetData(argument)); break;
    case mxLOGICAL_CLASS: visit(LogicalElement{}, mxGetData(argument)); break;
    case mxINT8_CLASS: visit(NumericElement<int8_t>{}, mxGetData(argument)); break;
    case mxUINT8_CLASS: visit(NumericElement<uint8_t>{}, mxGetData(argument)); break;
    case mxINT16_CLASS: visit(NumericElement<int16_t>{}, mxGetData(argument)); break;
    case mxUINT16_CLASS: visit(NumericElement<uint16_t>{}, mxGetData(argument)); break;
    case mxINT32_CLASS: visit(NumericElement<int32_t>{}, mxGetData(argument)); break;
    case mxUINT32_CLASS: visit(NumericElement<uint32_t>{}, mxGetData(argument)); break;
    case mxINT64_CLASS: visit(NumericElement<int64_t>{}, mxGetData(argument)); break;
    case mxUINT64_CLASS: visit(NumericElement<uint64_t>{}, mxGetData(argument)); break;
    default: return false;
  }
  return true;
}

}  // namespace

// Truncates toward zero: -3.7 gives -3. NaN, infinities and values out of range give the smallest
// int32_t, so a caller that rejects negative numbers rejects these too. The range test must
// precede the cast, which is undefined for a double that does not fit.
int32_t ReadIntegerArgument(const mxArray* argument) {
  const double value = mxGetScalar(argument);
  // Every double strictly inside these bounds truncates into the 32-bit
  // range; NaN fails both comparisons.
  if (value > -2147483649.0 && value < 2147483648.0) {
    return static_cast<int32_t>(value);
  }
  return std::numeric_limits<int32_t>::min();
}

const char* RefusedSampleKind(const mxArray* argument) {
  switch (mxGetClassID(argument)) {
    case mxDOUBLE_CLASS: case mxSINGLE_CLASS: case mxLOGICAL_CLASS:
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxINT16_CLASS:
    case mxUINT16_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS:
    case mxINT64_CLASS: case mxUINT64_CLASS:
      break;
    case mxCHAR_CLASS: return "a char array";
    case mxCELL_CLASS: return "a cell array";
    case mxSTRUCT_CLASS: return "a struct array";
    case mxFUNCTION_CLASS: return "a function handle";
    default: return "an object or array of another class";
  }
  // Sparse and complex arrays report an ordinary class such as double, so the switch lets them
  // through and they need tests of their own.
  if (mxIsSparse(argument)) return "a sparse array";
  if (mxIsComplex(argument)) return "a complex array";
  return nullptr;
}

std::string RefusedSampleShape(const mxArray* argument) {
  // Any array without elements is accepted, whatever its other dimensions, such as 0 x 5.
  if (mxGetNumberOfElements(argument) == 0) return {};
  const std::size_t dimensionCount = mxGetNumberOfDimensions(argument);
  // The dimension count matters because mxGetN multiplies together all dimensions after the first:
  // a 1 x 3 x 4 array has M = 1 and N = 12 yet is no vector. It is described as "a 1 x 3 x 4
  // array".
  if (dimensionCount == 2 && (mxGetM(argument) == 1 || mxGetN(argument) == 1)) {
    return {};
  }
  const mwSize* sizes = mxGetDimensions(argument);
  std::string shape = "a ";
  for (std::size_t d = 0; d < dimensionCount; ++d) {
    if (d > 0) shape += " x ";
    shape += std::to_string(static_cast<unsigned long long>(sizes[d]));
  }
  return shape + (dimensionCount == 2 ? " matrix" : " array");
}

SampleBuffer ToSampleBuffer(const mxArray* argument) {
  SampleBuffer buffer(NarrowSampleCount(mxGetNumberOfElements(argument)));
  if (buffer.Count() <= 0) return buffer;
  const bool converted = WithElements(argument, [&](auto element, const void* data) {
    ConvertSamples<decltype(element)>(data, buffer);
  });
  // The explicit move is needed because a conditional expression does not move a local by itself.
  // A class without an element rule gives an empty buffer, never one left unfilled.
  return converted ? std::move(buffer) : SampleBuffer();
}

namespace {

// Transposes a channels x samples matrix. With C = 2 and N = 3, the first sample of channel 1 is
// read from in[1] and written to out[3]. Both sizes must fit in int32_t, and the rows must lie one
// after another, since all are written through the pointer to row 0.
template <typename Sample>
ChannelRowsOf<Sample> ToRows(const mxArray* argument) {
  const std::size_t C = mxGetM(argument), N = mxGetN(argument);
  ChannelRowsOf<Sample> rows(static_cast<int32_t>(C), static_cast<int32_t>(N));
  // An empty matrix keeps its channel and sample counts, and row 0 is not asked for.
  if (C == 0 || N == 0) return rows;
  Sample* out = rows.Row(0);
  WithElements(argument, [&](auto element, const void* data) {
    using Element = decltype(element);
    const auto* in = static_cast<const typename Element::Stored*>(data);
    // Read in the host's column-major order, written one row per channel.
    for (std::size_t n = 0; n < N; ++n)
      for (std::size_t c = 0; c < C; ++c)
        out[c * N + n] = static_cast<Sample>(Element::ToDouble(in[n * C + c]));
  });
  return rows;
}

}  // namespace

ChannelRows ToChannelRows(const mxArray* argument) { return ToRows<float>(argument); }

DoubleChannelRows ToDoubleChannelRows(const mxArray* argument) {
  return ToRows<double>(argument);
}

// Flattens in the host's column-major order: the matrix [1 2; 3 4] comes out as 1, 3, 2, 4.
std::vector<double> ToDoubles(const mxArray* argument) {
  std::vector<double> values(mxGetNumberOfElements(argument));
  if (values.empty()) return values;
  WithElements(argument, [&](auto element, const void* data) {
    using Element = decltype(element);
    const auto* in = static_cast<const typename Element::Stored*>(data);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = Element::ToDouble(in[i]);
  });
  return values;
}

// The NaN handed on is the host's own, from mxGetNaN.
double ToHostValue(float value) { return PublishedValue(value, mxGetNaN()); }

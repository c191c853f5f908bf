#pragma once

// Builders for the argument arrays a test passes to a gateway, and a reader
// for the result it stores. Arrays are owned by the test.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "frontends/standin/StandinHost.h"

namespace standin {

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// The class a host gives an array of C++ element type T.
template <typename T>
constexpr mxClassID ClassOf() {
  if constexpr (std::is_same_v<T, double>) return mxDOUBLE_CLASS;
  else if constexpr (std::is_same_v<T, float>) return mxSINGLE_CLASS;
  else if constexpr (std::is_same_v<T, bool>) return mxLOGICAL_CLASS;
  else if constexpr (std::is_same_v<T, int8_t>) return mxINT8_CLASS;
  else if constexpr (std::is_same_v<T, uint8_t>) return mxUINT8_CLASS;
  else if constexpr (std::is_same_v<T, int16_t>) return mxINT16_CLASS;
  else if constexpr (std::is_same_v<T, uint16_t>) return mxUINT16_CLASS;
  else if constexpr (std::is_same_v<T, int32_t>) return mxINT32_CLASS;
  else if constexpr (std::is_same_v<T, uint32_t>) return mxUINT32_CLASS;
  else if constexpr (std::is_same_v<T, int64_t>) return mxINT64_CLASS;
  else {
    static_assert(std::is_same_v<T, uint64_t>, "not a host element type");
    return mxUINT64_CLASS;
  }
}

// A full real array of the given sizes (two or more; trailing 1s beyond the
// second are dropped, as the host does), its elements of the class's type
// copied from `elements` (column-major).
Array NumericArray(mxClassID classId, std::vector<std::size_t> sizes,
                   const void* elements);

template <typename T>
Array Shaped(std::vector<std::size_t> sizes, const std::vector<T>& values) {
  std::size_t count = 1;
  for (const std::size_t size : sizes) count *= size;
  if (values.size() != count) {
    throw std::invalid_argument("element count does not match the shape");
  }
  if constexpr (std::is_same_v<T, bool>) {
    // std::vector<bool> stores no bool array to copy from.
    std::unique_ptr<bool[]> copy(new bool[values.size()]);
    for (std::size_t i = 0; i < values.size(); ++i) copy[i] = values[i];
    return NumericArray(ClassOf<T>(), std::move(sizes), copy.get());
  } else {
    return NumericArray(ClassOf<T>(), std::move(sizes), values.data());
  }
}
template <typename T>
Array Matrix(std::size_t rows, std::size_t columns, const std::vector<T>& values) {
  return Shaped({rows, columns}, values);
}
template <typename T>
Array Row(const std::vector<T>& values) {
  return Matrix(1, values.size(), values);
}
template <typename T>
Array Column(const std::vector<T>& values) {
  return Matrix(values.size(), 1, values);
}
inline Array Scalar(double value) { return Matrix<double>(1, 1, {value}); }

// A double array with no elements, e.g. 0 x 5 (five columns, no data).
inline Array EmptyDouble(std::size_t rows, std::size_t columns) {
  return Matrix<double>(rows, columns, {});
}

// Arrays of the kinds the gateways refuse.
// A complex row with real parts `real`; no routine the gateways call reads
// the imaginary parts, so they are not stored.
Array ComplexRow(const std::vector<double>& real);
Array SparseRow(const std::vector<double>& values);
Array SparseLogicalRow(const std::vector<bool>& values);
Array CharRow(const std::string& text);
Array CellRow(std::size_t cells);
Array StructRow(std::size_t elements);
Array FunctionHandle();
Array ClassObject();

// A `rows` x `columns` double array that claims more elements than a test
// can store; it holds no data, so reading any element is a fault.
Array HugeDouble(std::size_t rows, std::size_t columns);

// Reading a result matrix (Columns gives the host's N of any array).
std::size_t Rows(const mxArray* array);
std::size_t Columns(const mxArray* array);
double At(const mxArray* array, std::size_t row, std::size_t column);

}  // namespace standin

#pragma once

// Builders for the argument arrays a test passes to a gateway, and a reader
// for the result it stores. Arrays are owned by the test.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "StandinHost.h"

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

// A full real array of `rows` x `columns` elements of the class's type,
// copied from `elements` (column-major).
Array NumericArray(mxClassID classId, std::size_t rows, std::size_t columns,
                   const void* elements);

template <typename T>
Array Matrix(std::size_t rows, std::size_t columns, const std::vector<T>& values) {
  if (values.size() != rows * columns) {
    throw std::invalid_argument("element count does not match the shape");
  }
  if constexpr (std::is_same_v<T, bool>) {
    // std::vector<bool> stores no bool array to copy from.
    std::unique_ptr<bool[]> copy(new bool[values.size()]);
    for (std::size_t i = 0; i < values.size(); ++i) copy[i] = values[i];
    return NumericArray(ClassOf<T>(), rows, columns, copy.get());
  } else {
    return NumericArray(ClassOf<T>(), rows, columns, values.data());
  }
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

// A 1 x `columns` double row that claims more columns than a test can store;
// it holds no data, so reading any element is a fault.
Array HugeDoubleRow(std::size_t columns);

// Reading a result matrix.
std::size_t Rows(const mxArray* array);
std::size_t Columns(const mxArray* array);
double At(const mxArray* array, std::size_t row, std::size_t column);

}  // namespace standin

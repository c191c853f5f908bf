/*
 * Builds host arrays directly from their fields, without host creation calls, and reads results
 * back. Numeric builders copy their elements into byte storage; the others set only class and
 * shape. The complex and sparse variants are ordinary full rows with a flag raised afterwards.
 */
#include "StandinArguments.h"

#include <cstring>

#include "StandinArray.h"

namespace standin {
namespace {

// Allocates no element bytes; NumericArray adds them, while HugeDoubleRow relies on their absence
// to claim any width.
Array NewArray(mxClassID classId, std::size_t rows, std::size_t columns) {
  Array array(new mxArray);
  array->classId = classId;
  array->rows = rows;
  array->columns = columns;
  return array;
}

}  // namespace

Array NumericArray(mxClassID classId, std::size_t rows, std::size_t columns,
                   const void* elements) {
  Array array = NewArray(classId, rows, columns);
  array->data.resize(rows * columns * StandinElementSize(classId));
  if (!array->data.empty()) {
    std::memcpy(array->data.data(), elements, array->data.size());
  }
  return array;
}

Array ComplexRow(const std::vector<double>& real) {
  Array array = Row(real);
  array->complex = true;
  return array;
}

Array SparseRow(const std::vector<double>& values) {
  Array array = Row(values);
  array->sparse = true;
  return array;
}

Array SparseLogicalRow(const std::vector<bool>& values) {
  Array array = Row(values);
  array->sparse = true;
  return array;
}

Array CharRow(const std::string& text) {
  // Copies straight from the string, which needs StandinElementSize to be one byte for this class.
  return NumericArray(mxCHAR_CLASS, 1, text.size(), text.data());
}

Array CellRow(std::size_t cells) { return NewArray(mxCELL_CLASS, 1, cells); }
Array StructRow(std::size_t elements) {
  return NewArray(mxSTRUCT_CLASS, 1, elements);
}
Array FunctionHandle() { return NewArray(mxFUNCTION_CLASS, 1, 1); }
Array ClassObject() { return NewArray(mxUNKNOWN_CLASS, 1, 1); }

Array HugeDoubleRow(std::size_t columns) {
  return NewArray(mxDOUBLE_CLASS, 1, columns);
}

std::size_t Rows(const mxArray* array) { return array->rows; }
std::size_t Columns(const mxArray* array) { return array->columns; }

double At(const mxArray* array, std::size_t row, std::size_t column) {
  // Checks the claimed shape, not the stored bytes, so a HugeDoubleRow passes.
  if (array->classId != mxDOUBLE_CLASS || row >= array->rows ||
      column >= array->columns) {
    throw std::out_of_range("no such element in the result");
  }
  double value;
  // Column-major: in a 2 x 3 matrix, row 1, column 2 is element 5, at byte 40.
  std::memcpy(&value,
              array->data.data() + (column * array->rows + row) * sizeof value,
              sizeof value);
  return value;
}

}  // namespace standin

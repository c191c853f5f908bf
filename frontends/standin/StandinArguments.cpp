/*
 * Builds the arrays that tests hand to gateways and reads elements back from double results. The
 * numeric builders end in NumericArray, which copies the elements; the others go straight to
 * NewArray and hold no data.
 */
#include "frontends/standin/StandinArguments.h"

#include <cstring>
#include <utility>

#include "frontends/standin/StandinArray.h"

namespace standin {
namespace {

Array NewArray(mxClassID classId, std::vector<std::size_t> sizes) {
  Array array(new mxArray);
  array->classId = classId;
  array->dimensions = StandinShape(std::move(sizes));
  return array;
}

}  // namespace

// A 0 x 5 array needs no bytes, and the copy is then skipped because the source pointer may be
// null, which memcpy does not allow.
Array NumericArray(mxClassID classId, std::vector<std::size_t> sizes,
                   const void* elements) {
  Array array = NewArray(classId, std::move(sizes));
  array->data.resize(StandinElementCount(array.get()) * StandinElementSize(classId));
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

// The zeros stay in the data; only the flag marks the array as sparse.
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

// Character elements take one byte here, so the text is copied as it is, without a terminating
// null.
Array CharRow(const std::string& text) {
  return NumericArray(mxCHAR_CLASS, {1, text.size()}, text.data());
}

Array CellRow(std::size_t cells) { return NewArray(mxCELL_CLASS, {1, cells}); }
Array StructRow(std::size_t elements) {
  return NewArray(mxSTRUCT_CLASS, {1, elements});
}
Array FunctionHandle() { return NewArray(mxFUNCTION_CLASS, {1, 1}); }
Array ClassObject() { return NewArray(mxUNKNOWN_CLASS, {1, 1}); }

Array HugeDouble(std::size_t rows, std::size_t columns) {
  return NewArray(mxDOUBLE_CLASS, {rows, columns});
}

std::size_t Rows(const mxArray* array) { return array->dimensions[0]; }
std::size_t Columns(const mxArray* array) { return mxGetN(array); }

// The class is checked because the offset assumes 8-byte elements: with 3 rows, row 1 of column 2
// is element 7, at byte 56.
double At(const mxArray* array, std::size_t row, std::size_t column) {
  const std::size_t rows = Rows(array);
  if (array->classId != mxDOUBLE_CLASS || array->dimensions.size() != 2 ||
      row >= rows || column >= Columns(array)) {
    throw std::out_of_range("no such element in the result");
  }
  double value;
  std::memcpy(&value, array->data.data() + (column * rows + row) * sizeof value,
              sizeof value);
  return value;
}

}  // namespace standin

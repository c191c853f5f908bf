#pragma once

// Layout of the stand-in host's arrays; shared by the host routines and the
// builders, never seen by the gateways.

#include <cstddef>
#include <vector>

#include "frontends/standin/StandinHost.h"

struct mxArray {
  mxClassID classId = mxDOUBLE_CLASS;
  // The size along each dimension, as the host keeps it: at least two
  // entries, and no trailing 1 beyond the second (a 2 x 3 x 1 array is
  // 2 x 3). StandinShape() makes a list of sizes so.
  std::vector<mwSize> dimensions = {0, 0};
  bool complex = false;
  bool sparse = false;
  // Column-major elements of the class's own type (the real part for complex
  // arrays; all elements, zeros included, for sparse ones). Empty when the
  // array holds no element data (cells, structs, function handles, and the
  // arrays that claim more columns than any test could store).
  std::vector<unsigned char> data;
};

// `sizes` as the host would keep them: padded with 1 to two entries, trailing
// 1s beyond the second dropped.
inline std::vector<mwSize> StandinShape(std::vector<mwSize> sizes) {
  while (sizes.size() < 2) sizes.push_back(1);
  while (sizes.size() > 2 && sizes.back() == 1) sizes.pop_back();
  return sizes;
}

// The number of elements an array's dimensions make.
inline std::size_t StandinElementCount(const mxArray* array) {
  std::size_t count = 1;
  for (const mwSize size : array->dimensions) count *= size;
  return count;
}

// Bytes per element of a class that holds numbers; 0 for the other classes.
inline std::size_t StandinElementSize(mxClassID classId) {
  switch (classId) {
    case mxLOGICAL_CLASS: return sizeof(mxLogical);
    case mxCHAR_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    default: return 0;
  }
}

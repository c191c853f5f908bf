#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engines/base/Precision.h"
#include "runner/PairsData.h"

// The element types numpy arrays of samples may hold.
enum class SampleType {
  Float32, Float64, Bool,
  Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64
};

// Where one channel's samples are in a numpy array's memory: `count`
// elements of `type` in native byte order, element i at data + i * stride
// (any stride, negative too, any alignment).
struct RowSource {
  const char* data;
  int64_t count;
  int64_t stride;
  SampleType type;
};

// The channels as the runner reads them: rows in the precision of the run.
// A row already of the run's type (float32 in single precision, float64 in
// double precision) whose elements lie one after the other is read where it
// is; every other row is converted once into one block owned here, element
// by element as the hosts convert theirs: the value as a double, then in
// single precision rounded to single (to nearest). Needs no Python, so it
// runs without the GIL while the caller keeps the arrays alive.
class ChannelRows {
 public:
  // ownLengths: each channel keeps its own length (two separate signals);
  // otherwise every row must be as long as the first (a recording).
  // Throws std::invalid_argument for a row longer than the engines can
  // count (2^31 - 1 samples) or more channels than that; std::bad_alloc
  // when the block cannot be had.
  ChannelRows(const std::vector<RowSource>& sources, bool ownLengths, Precision precision);

  ChannelSamples View() const;

  // Bytes of the block the constructor would convert into, for the memory
  // check made before it; the counts are checked by the constructor.
  static uint64_t ConvertedBytes(const std::vector<RowSource>& sources, Precision precision);

 private:
  std::vector<const float*> singleRows;
  std::vector<const double*> doubleRows;
  std::vector<int32_t> counts;
  bool ownLengths;
  Precision precision;
  std::unique_ptr<float[]> singleConverted;
  std::unique_ptr<double[]> doubleConverted;
};

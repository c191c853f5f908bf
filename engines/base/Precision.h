#pragma once

// The arithmetic of a computation. Single is the reference arithmetic of the
// single-pair plug-ins: samples rounded to single precision, single-precision
// running sums. Double keeps the samples as doubles and every sum in double
// precision through BlockedSums, so results stay right on long recordings.
enum class Precision { Single, Double };

inline const char* PrecisionName(Precision precision) {
  return precision == Precision::Double ? "double" : "single";
}

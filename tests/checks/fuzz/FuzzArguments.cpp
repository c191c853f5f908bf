#include "tests/checks/fuzz/FuzzArguments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "frontends/standin/StandinArray.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Bulk content comes from a small generator seeded by the input, so that a
// few bytes can make a long signal; everything that steers the control flow
// is read from the input directly, where the fuzzer's mutations reach it.
class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state(seed) {}
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }  // [0, 1)
  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(Next() % static_cast<uint64_t>(high - low + 1));
  }

 private:
  uint64_t state;
};

// Element conversions of our own, free of undefined behaviour for any double:
// NaN becomes 0 and values out of range saturate, as the host's own
// conversions to integer classes do.
template <typename T>
T SaturatedInteger(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::nearbyint(value);
  // 2^63 and 2^64 are exact doubles; the lowest value of a signed type is a
  // power of two and exact too.
  const double above = std::ldexp(1.0, std::numeric_limits<T>::digits);
  const double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
  if (rounded >= above) return std::numeric_limits<T>::max();
  if (rounded <= lowest) return std::numeric_limits<T>::lowest();
  return static_cast<T>(rounded);
}

float SaturatedSingle(double value) {
  constexpr double largest = std::numeric_limits<float>::max();
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);  // NaN stays NaN; in range, rounded
}

template <typename T>
void Append(std::vector<unsigned char>& bytes, T value) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof raw);
  bytes.insert(bytes.end(), raw, raw + sizeof raw);
}

std::vector<unsigned char> ElementBytes(mxClassID classId, const std::vector<double>& values) {
  std::vector<unsigned char> bytes;
  for (const double v : values) {
    switch (classId) {
      case mxDOUBLE_CLASS: Append(bytes, v); break;
      case mxSINGLE_CLASS: Append(bytes, SaturatedSingle(v)); break;
      // A host's logical element is always exactly 0 or 1.
      case mxLOGICAL_CLASS: Append<mxLogical>(bytes, !std::isnan(v) && v != 0.0); break;
      case mxCHAR_CLASS: Append(bytes, SaturatedInteger<uint8_t>(v)); break;
      case mxINT8_CLASS: Append(bytes, SaturatedInteger<int8_t>(v)); break;
      case mxUINT8_CLASS: Append(bytes, SaturatedInteger<uint8_t>(v)); break;
      case mxINT16_CLASS: Append(bytes, SaturatedInteger<int16_t>(v)); break;
      case mxUINT16_CLASS: Append(bytes, SaturatedInteger<uint16_t>(v)); break;
      case mxINT32_CLASS: Append(bytes, SaturatedInteger<int32_t>(v)); break;
      case mxUINT32_CLASS: Append(bytes, SaturatedInteger<uint32_t>(v)); break;
      case mxINT64_CLASS: Append(bytes, SaturatedInteger<int64_t>(v)); break;
      case mxUINT64_CLASS: Append(bytes, SaturatedInteger<uint64_t>(v)); break;
      default: break;  // classes without element data
    }
  }
  return bytes;
}

struct Shape {
  std::size_t rows;
  std::size_t columns;
  std::size_t pages = 1;  // a third dimension
  std::size_t Elements() const { return rows * columns * pages; }
};

// The kinds of argument the host can pass, numeric or not.
enum class Kind {
  Double, Single, Logical, Char, Int8, Uint8, Int16, Uint16, Int32, Uint32,
  Int64, Uint64, Complex, Sparse, SparseLogical, Cell, Struct, Function, Object,
  HugeClaim,
};
constexpr Kind IntegerKinds[] = {Kind::Int8,  Kind::Uint8,  Kind::Int16, Kind::Uint16,
                                 Kind::Int32, Kind::Uint32, Kind::Int64, Kind::Uint64,
                                 Kind::Logical};
constexpr Kind RefusedKinds[] = {Kind::Complex, Kind::Sparse, Kind::SparseLogical, Kind::Char,
                                 Kind::Cell,    Kind::Struct, Kind::Function,      Kind::Object};

mxClassID ClassOf(Kind kind) {
  switch (kind) {
    case Kind::Double: case Kind::Complex: case Kind::Sparse: case Kind::HugeClaim:
      return mxDOUBLE_CLASS;
    case Kind::Single: return mxSINGLE_CLASS;
    case Kind::Logical: case Kind::SparseLogical: return mxLOGICAL_CLASS;
    case Kind::Char: return mxCHAR_CLASS;
    case Kind::Int8: return mxINT8_CLASS;
    case Kind::Uint8: return mxUINT8_CLASS;
    case Kind::Int16: return mxINT16_CLASS;
    case Kind::Uint16: return mxUINT16_CLASS;
    case Kind::Int32: return mxINT32_CLASS;
    case Kind::Uint32: return mxUINT32_CLASS;
    case Kind::Int64: return mxINT64_CLASS;
    case Kind::Uint64: return mxUINT64_CLASS;
    case Kind::Cell: return mxCELL_CLASS;
    case Kind::Struct: return mxSTRUCT_CLASS;
    case Kind::Function: return mxFUNCTION_CLASS;
    case Kind::Object: return mxUNKNOWN_CLASS;
  }
  return mxUNKNOWN_CLASS;
}

class Decoder {
 public:
  explicit Decoder(FuzzedDataProvider& input) : input(input), random(input.ConsumeIntegral<uint32_t>()) {
    trialLength = DrawTrialLength();
  }

  standin::Array Argument(ArgumentRole role) {
    switch (role) {
      case ArgumentRole::Parameter: return Parameter(ParameterValue());
      case ArgumentRole::Flag: return Parameter(FlagValue());
      case ArgumentRole::Mode:
        return Parameter(Percent() < 75 ? Pick({0.0, 1.0, 2.0, 3.0}) : FlagValue());
      case ArgumentRole::Samples: return Samples();
      case ArgumentRole::Signals: return Signals();
      case ArgumentRole::Pairs: return Pairs();
      case ArgumentRole::Threads: return Threads();
      case ArgumentRole::Unread: return AnyArgument();
    }
    return AnyArgument();
  }

 private:
  int Percent() { return input.ConsumeIntegralInRange(0, 99); }

  template <typename T, std::size_t N>
  T Pick(const T (&choices)[N]) {
    return choices[input.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
  }

  // The trial length the other parameters are drawn around: small ones make
  // many trials of a short signal; the large ones sit at the sizes where the
  // engines change how they work or what they can size.
  double DrawTrialLength() {
    if (Percent() < 75) return static_cast<double>(input.ConsumeIntegralInRange(1, 80));
    const double large[] = {
        128, 255, 256, 300, 511, 512, 1000, 1023, 1024, 1025,
        32768, 65536, 1048576, 1048577, 16777216, 16777217,
        1073741823, 1073741824, 1073741825, 2147483646, 2147483647};
    return Pick(large);
  }

  // Integer parameters: the boundaries around the trial length, signs, the
  // 32-bit limits, windows whose 2W+1 bins cannot be counted in 32 bits, and
  // values that are not integers at all.
  double ParameterValue() {
    const double T = trialLength;
    switch (input.ConsumeIntegralInRange(0, 13)) {
      case 0: return T;
      case 1: return T;
      case 2: return 1;
      case 3: return T + 1;
      case 4: return T - 1;
      case 5: return std::floor(T / 2);
      case 6: return static_cast<double>(input.ConsumeIntegralInRange<int64_t>(1, static_cast<int64_t>(T)));
      case 7: return static_cast<double>(input.ConsumeIntegralInRange(1, 9));
      case 8: return Pick({0.0, -0.0, -1.0, -T, -2.0});
      case 9: return Pick({1073741823.0, 1073741824.0, 1073741825.0, 2147483647.0,
                           -2147483648.0, 2147483648.0, -2147483649.0, 4294967296.0});
      case 10: return Pick({NaN, Inf, -Inf, 1e10, -1e10, 1e300, 4.9e-324, 1e-300});
      case 11: return T + Pick({0.5, 0.9, -0.5, 0.999999});
      case 12: return Pick({1.9, 2.9, -2.9, -0.9, 0.9});
      default: return static_cast<double>(input.ConsumeIntegral<int32_t>());
    }
  }

  double FlagValue() {
    return Pick({0.0, 1.0, 1.0, 0.0, 2.0, 3.0, 4.0, 7.0, -1.0, 1.9, 0.9, 2.5, 3.99, -0.0,
                 NaN, Inf, -Inf, 2147483647.0, -2147483648.0, 4294967297.0});
  }

  // Sample values a signal may hold besides ordinary ones.
  double SpecialValue() {
    return Pick({NaN, Inf, -Inf, -0.0, 0.0, 1e300, -1e300, 3.4e38, -3.4e38, 3.5e38, 1e20,
                 1e-40, -1e-45, 1e-50, 4.9e-324, 2147483647.0, -2147483648.0, 2147483648.0,
                 4294967295.0, 16777217.0, 0.1, -1e-8, 1e8, -100000000.0});
  }

  std::size_t SampleCount() {
    const auto T = static_cast<int64_t>(std::min<double>(trialLength, MaxElements));
    int64_t n;
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0: n = T * input.ConsumeIntegralInRange(1, 8); break;
      case 1: n = T * input.ConsumeIntegralInRange(1, 8) + Pick({-1, 1, 2}); break;
      case 2: n = input.ConsumeIntegralInRange(0, 16); break;
      case 3: n = T; break;
      default: n = input.ConsumeIntegralInRange<int64_t>(0, MaxElements); break;
    }
    return static_cast<std::size_t>(std::clamp<int64_t>(n, 0, MaxElements));
  }

  // A signal in one of a few styles, then a few special values sprinkled in.
  std::vector<double> SignalValues(std::size_t count) {
    std::vector<double> values(count);
    const std::vector<double> previous = lastSignal;
    switch (input.ConsumeIntegralInRange(0, 8)) {
      case 0:  // small integers: every square exact, so flat segments abound
        for (double& v : values) v = static_cast<double>(random.Between(-8, 8));
        break;
      case 1:
        for (double& v : values) v = 2 * random.Unit() - 1;
        break;
      case 2: {  // a ramp, perfectly correlated with itself at every lag
        const double step = Pick({1.0, -1.0, 0.5, 3.0, 1e-3});
        for (std::size_t i = 0; i < count; ++i) values[i] = step * static_cast<double>(i);
        break;
      }
      case 3: {
        const double constant = Pick({0.0, 1.0, 0.5, -3.0, 1e30});
        std::fill(values.begin(), values.end(), constant);
        break;
      }
      case 4: case 5: {  // the other signal, shifted: a planted lag
        const auto shift = input.ConsumeIntegralInRange<std::ptrdiff_t>(-3, 3);
        for (std::size_t i = 0; i < count; ++i) {
          const auto from = static_cast<std::ptrdiff_t>(i) + shift;
          values[i] = from >= 0 && static_cast<std::size_t>(from) < previous.size()
                          ? previous[static_cast<std::size_t>(from)]
                          : 2 * random.Unit() - 1;
        }
        break;
      }
      case 6:  // wide dynamic range, into the single-precision edges
        for (double& v : values)
          v = (2 * random.Unit() - 1) * std::ldexp(1.0, static_cast<int>(random.Between(-150, 130)));
        break;
      case 7:  // a slow wave under a fast one
        for (std::size_t i = 0; i < count; ++i)
          values[i] = std::sin(0.7 * static_cast<double>(i)) + 0.01 * static_cast<double>(i);
        break;
      default:
        for (double& v : values) v = static_cast<double>(random.Between(-100000, 100000)) / 7.0;
        break;
    }
    const int specials = Percent() < 60 ? 0 : input.ConsumeIntegralInRange(1, 4);
    for (int k = 0; k < specials && count > 0; ++k)
      values[input.ConsumeIntegralInRange<std::size_t>(0, count - 1)] = SpecialValue();
    lastSignal = values;
    return values;
  }

  Shape SampleShape(std::size_t count) {
    const int p = Percent();
    if (p < 72) return {1, count};
    if (p < 80) return {count, 1};
    if (p < 84) {
      const std::size_t rows = input.ConsumeIntegralInRange<std::size_t>(2, 4);
      return {rows, std::max<std::size_t>(count / rows, 1)};
    }
    if (p < 87) {  // three dimensions, a vector along the third among them
      const std::size_t pages = input.ConsumeIntegralInRange<std::size_t>(2, 4);
      const std::size_t rows = Pick({std::size_t{1}, std::size_t{2}});
      return {rows, std::max<std::size_t>(count / (rows * pages), 1), pages};
    }
    if (p < 91) return {0, count};
    if (p < 95) return {count, 0};
    if (p < 98) return {0, 0};
    return {1, 1};
  }

  standin::Array Build(Kind kind, Shape shape, const std::vector<double>& values) {
    if (kind == Kind::HugeClaim) {
      // More elements than any test could store, so it holds no data. As a
      // row or column the count narrows to a negative value, which must fail
      // as an allocation before any element is read; as a matrix it must be
      // refused without reading any.
      const uint64_t counts[] = {uint64_t{1} << 31, (uint64_t{1} << 31) + 1,
                                 (uint64_t{1} << 32) - 1, (uint64_t{1} << 33) + (uint64_t{1} << 31)};
      const uint64_t count = Pick(counts);
      switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0: return standin::HugeDouble(1, count);
        case 1: return standin::HugeDouble(count, 1);
        default: return standin::HugeDouble(2, count);
      }
    }
    const mxClassID classId = ClassOf(kind);
    std::vector<double> elements(values);
    elements.resize(shape.Elements(), 0.0);
    standin::Array array;
    if (StandinElementSize(classId) == 0) {
      array = kind == Kind::Cell     ? standin::CellRow(shape.columns)
              : kind == Kind::Struct ? standin::StructRow(shape.columns)
              : kind == Kind::Function ? standin::FunctionHandle()
                                       : standin::ClassObject();
    } else {
      const std::vector<unsigned char> bytes = ElementBytes(classId, elements);
      array = standin::NumericArray(classId, {shape.rows, shape.columns, shape.pages},
                                    bytes.data());
    }
    array->complex = kind == Kind::Complex;
    array->sparse = kind == Kind::Sparse || kind == Kind::SparseLogical;
    return array;
  }

  // A parameter is mostly a double scalar; otherwise another class or shape
  // holding the same first value, or something with no first value at all.
  standin::Array Parameter(double value) {
    const int p = Percent();
    if (p < 80) return standin::Scalar(value);
    if (p < 90) {
      const Kind kinds[] = {Kind::Single, Kind::Int32, Kind::Uint8, Kind::Int64, Kind::Logical,
                            Kind::Char,   Kind::Complex, Kind::Sparse, Kind::Double};
      const Shape shape = Pick({Shape{1, 1}, Shape{1, 3}, Shape{3, 1}, Shape{2, 2}});
      return Build(Pick(kinds), shape, {value, 1.0, 2.0, 3.0});
    }
    return AnyArgument();
  }

  standin::Array Samples() {
    const std::size_t count = SampleCount();
    const Shape shape = SampleShape(count);
    const std::vector<double> values = SignalValues(shape.Elements());
    return Build(SampleKind(), shape, values);
  }

  // The class of a signal argument: mostly converted ones, sometimes refused
  // or claiming more elements than a host can count.
  Kind SampleKind() {
    const int p = Percent();
    if (p < 70) return Kind::Double;
    if (p < 80) return Kind::Single;
    if (p < 89) return Pick(IntegerKinds);
    if (p < 97) return Pick(RefusedKinds);
    return Kind::HugeClaim;
  }

  // A draw from input that has run out gives its lowest value, so the
  // recordings, pairs and thread counts drawn below take ordinary choices
  // there: a matrix of two channels, every pair, two threads.
  std::size_t ChannelCount() {
    const int p = Percent();
    if (p < 56) return input.ConsumeIntegralInRange<std::size_t>(2, 4);
    if (p < 78) return input.ConsumeIntegralInRange<std::size_t>(5, 8);
    if (p < 88) return 1;
    if (p < 92) return 0;
    return input.ConsumeIntegralInRange<std::size_t>(9, MaxChannels);
  }

  // C channels of N samples, each row drawn as a signal is (so a row may be
  // the row before it shifted), stored column-major as a host stores a C x N
  // matrix; sometimes a shape no recording has.
  standin::Array Signals() {
    const std::size_t C = ChannelCount();
    const std::size_t N = std::min(SampleCount(), MaxElements / std::max<std::size_t>(C, 1));
    std::vector<double> values(C * N);
    for (std::size_t c = 0; c < C; ++c) {
      const std::vector<double> row = SignalValues(N);
      for (std::size_t n = 0; n < N; ++n) values[n * C + c] = row[n];
    }
    Shape shape{C, N};
    const int p = Percent();
    if (p >= 95) shape = {C, std::max<std::size_t>(N / 2, 1), 2};
    else if (p >= 92) shape = {0, 0};
    else if (p >= 90) shape = {1, 1};
    channels = shape.pages == 1 ? shape.rows : C;
    return Build(SampleKind(), shape, values);
  }

  double ChannelNumber() {
    const std::size_t last = std::max<std::size_t>(channels, 1);
    return static_cast<double>(input.ConsumeIntegralInRange<std::size_t>(1, last));
  }

  // Values no channel has, or has only after a conversion.
  double OddChannelNumber() {
    const double C = static_cast<double>(channels);
    return Pick({0.0, -0.0, -1.0, C + 1, C + 0.5, 1.5, 0.999999, NaN, Inf, -Inf, 2147483648.0,
                 4294967297.0, -2147483649.0, 1e300, 4.9e-324, 1 + 0x1p-52});
  }

  // Mostly P x 2 channel numbers of the recording before it; [] and other
  // empty arrays (every pair, or none); rows holding no channel; other
  // shapes and classes.
  standin::Array Pairs() {
    const int p = Percent();
    if (p < 10) return standin::EmptyDouble(0, 0);
    if (p < 14) return standin::EmptyDouble(0, 2);
    if (p < 18) {
      const Kind kinds[] = {Kind::Double, Kind::Single, Kind::Logical, Kind::Char, Kind::Int8,
                            Kind::Uint64, Kind::Complex, Kind::Sparse, Kind::Cell};
      const Kind kind = Pick(kinds);
      return Build(kind, Pick({Shape{1, 0}, Shape{0, 3}, Shape{0, 2}, Shape{2, 0}, Shape{0, 1}}),
                   {});
    }
    if (p < 21) return AnyArgument();
    const std::size_t P = Percent() < 85 ? input.ConsumeIntegralInRange<std::size_t>(1, 6)
                                         : input.ConsumeIntegralInRange<std::size_t>(7, MaxPairRows);
    const bool odd = Percent() >= 85;
    std::vector<double> values(2 * P);
    for (double& v : values) v = odd && Percent() >= 70 ? OddChannelNumber() : ChannelNumber();
    Shape shape{P, 2};
    const int q = Percent();
    if (q >= 96) shape = {P, 3};
    else if (q >= 92) shape = {2 * P, 1};
    else if (q >= 89) shape = {1, 2 * P};
    else if (q >= 87) shape = {P, 1, 2};
    else if (q >= 85) shape = {P, 2, 2};
    const int k = Percent();
    Kind kind = Kind::Double;
    if (k < 80) kind = Kind::Double;
    else if (k < 85) kind = Kind::Single;
    else if (k < 93) kind = Pick(IntegerKinds);
    else kind = Pick(RefusedKinds);
    return Build(kind, shape, values);
  }

  // Few threads, so that a case stays small: 0 (every core), 1, 2 and 3, or
  // values no thread count has.
  standin::Array Threads() {
    if (Percent() < 85) return Parameter(Pick({2.0, 0.0, 1.0, 3.0}));
    return Parameter(Pick({-1.0, -0.0, 0.5, 1.5, 2.9, NaN, Inf, -Inf, 1025.0, 2147483648.0,
                           -2147483649.0, 1e300, 4.9e-324}));
  }

  standin::Array AnyArgument() {
    const Kind kinds[] = {Kind::Double, Kind::Single, Kind::Logical, Kind::Char,   Kind::Int8,
                          Kind::Uint8,  Kind::Int16,  Kind::Uint16,  Kind::Int32,  Kind::Uint32,
                          Kind::Int64,  Kind::Uint64, Kind::Complex, Kind::Sparse, Kind::SparseLogical,
                          Kind::Cell,   Kind::Struct, Kind::Function, Kind::Object};
    const Kind kind = Pick(kinds);
    const Shape shape = Pick({Shape{1, 1}, Shape{0, 0}, Shape{1, 0}, Shape{0, 3}, Shape{1, 5},
                              Shape{4, 1}, Shape{2, 3}});
    std::vector<double> values;
    for (std::size_t i = 0; i < shape.Elements(); ++i)
      values.push_back(Percent() < 50 ? ParameterValue() : SpecialValue());
    return Build(kind, shape, values);
  }

  FuzzedDataProvider& input;
  SplitMix random;
  double trialLength = 1;
  std::vector<double> lastSignal;
  std::size_t channels = 0;  // rows of the last recording
};

}  // namespace

std::vector<standin::Array> DecodeArguments(FuzzedDataProvider& input,
                                            const std::vector<ArgumentRole>& roles) {
  const int count = input.ConsumeIntegralInRange(0, 99) < 80
                        ? static_cast<int>(roles.size())
                        : input.ConsumeIntegralInRange(0, 8);
  Decoder decoder(input);
  std::vector<standin::Array> arguments;
  for (int i = 0; i < count; ++i) {
    const auto position = static_cast<std::size_t>(i);
    arguments.push_back(
        decoder.Argument(position < roles.size() ? roles[position] : ArgumentRole::Unread));
  }
  return arguments;
}

#pragma once

// The z transform of double-precision coefficients and its inverse, written
// out as fixed sequences of additions, multiplications and divisions, so that
// every CPU and every instruction-set path gives the same bits. The C
// library's log, atanh and tanh may pick a different code path on a CPU with
// fused multiply-add; these never do, as long as the build neither contracts
// nor reassociates (-ffp-contract=off, no -ffast-math).
//
// FisherZDouble is a template over the value type: double in the plain loop,
// a GCC vector of doubles in the kernels, the same source for both. It uses
// only operators whose vector forms act lane by lane with the same rounding
// (+ - * /, comparisons and ?:) and the exact steps of FisherBits.
//
// Everything here has internal linkage: a kernel file built for a wider
// instruction set must never provide the copy other files link to.

#include <stdint.h>

namespace {

// The classic argument reduction of the logarithm with the minimax
// polynomial of 4.3BSD/fdlibm for log(1+f) = 2s + s R(s^2), s = f/(2+f),
// |s| <= 0.1716, error below 2^-58.45.
constexpr double FisherDoubleLg1 = 0x1.5555555555593p-1;  // 6.666666666666735130e-01
constexpr double FisherDoubleLg2 = 0x1.999999997fa04p-2;  // 3.999999999940941908e-01
constexpr double FisherDoubleLg3 = 0x1.2492494229359p-2;  // 2.857142874366239149e-01
constexpr double FisherDoubleLg4 = 0x1.c71c51d8e78afp-3;  // 2.222219843214978396e-01
constexpr double FisherDoubleLg5 = 0x1.7466496cb03dep-3;  // 1.818357216161805012e-01
constexpr double FisherDoubleLg6 = 0x1.39a09d078c69fp-3;  // 1.531383769920937332e-01
constexpr double FisherDoubleLg7 = 0x1.2f112df3e5244p-3;  // 1.479819860511658591e-01
// ln 2 = Ln2Hi + Ln2Lo; Ln2Hi has 21 trailing zero bits, so its multiples by
// integers below 2^21 are exact.
constexpr double FisherDoubleLn2Hi = 0x1.62e42fee00000p-1;
constexpr double FisherDoubleLn2Lo = 0x1.a39ef35793c76p-33;

// Where the reduction's exponent k steps up: the x = (1 + v)/(1 - v) of
// 2^(k - 1/2), as v = (x - 1)/(x + 1). Any nearby double would do; s then
// stays within the polynomial's range but for a few units of its last place.
constexpr double FisherDoubleSqrt2 = 1.4142135623730951;
constexpr double FisherDoubleStep(double x) { return (x - 1.0) / (x + 1.0); }
constexpr double FisherDoubleStep1 = FisherDoubleStep(FisherDoubleSqrt2);
constexpr double FisherDoubleStep2 = FisherDoubleStep(2.0 * FisherDoubleSqrt2);
constexpr double FisherDoubleStep3 = FisherDoubleStep(4.0 * FisherDoubleSqrt2);
constexpr double FisherDoubleStep4 = FisherDoubleStep(8.0 * FisherDoubleSqrt2);

// The steps that work on the representation, per value type: the magnitude
// of v, a magnitude m >= 0 given the sign of v (copysign), and 2^k for a
// small whole k >= 0. Exact, so the same bits for a double and for every
// lane of a vector, however each instruction set gets them; the kernels
// specialize this for their vector type before they use the transform.
template <class V>
struct FisherBits;

template <>
struct FisherBits<double> {
  static double Magnitude(double v) { return __builtin_fabs(v); }
  static double WithSignOf(double m, double v) { return __builtin_copysign(m, v); }
  static double PowerOfTwo(double k) { return __builtin_ldexp(1.0, static_cast<int>(k)); }
};

// What the transform of u / c needs of the divisor c: c split into a high
// part of 47 significant bits, whose products with the integers up to 17
// the reduction takes are exact, and the rest (exact, below 2^-46 c); and
// the steps of k for u rather than u / c.
struct FisherDoubleDivisor {
  double high;
  double low;
  double step[4];
};

inline FisherDoubleDivisor FisherDoubleDivisorOf(double c) {
  uint64_t bits;
  __builtin_memcpy(&bits, &c, sizeof bits);
  bits &= ~uint64_t{0x3f};
  double high;
  __builtin_memcpy(&high, &bits, sizeof high);
  return {high, c - high,
          {c * FisherDoubleStep1, c * FisherDoubleStep2, c * FisherDoubleStep3,
           c * FisherDoubleStep4}};
}

// atanh(u / c) = 0.5 ln((c + u)/(c - u)) for |u| <= 0.9 c, within 3 units of
// the last place of the exact value (2 for c = 1), without rounding u / c
// first. With a = |u| and
// x = (c + a)/(c - a) = 2^k m, m in [1/sqrt 2, sqrt 2), k = 0 ... 4:
//   atanh(a / c) = k ln2 / 2 + atanh(s),  s = (m - 1)/(m + 1)
//                = (a (K + 1) - c (K - 1)) / (c (K + 1) - a (K - 1)),  K = 2^k,
// one division. c (K - 1) = high (K - 1) + low (K - 1), the first exact and
// the second tiny, so the numerator rounds only at the small terms: for
// k >= 2 it is ((aK - high (K - 1)) + a) - low (K - 1), whose first
// difference is exact (aK and high (K - 1) lie within a factor of two of
// each other); for k = 1, where that does not hold everywhere and the
// result is smallest next to the ln2 / 2 it is made from, it is
// (3a - high) - low, whose difference is exact; for k = 0 it is 2a and the
// denominator exactly 2c, so s = a / c rounded once.
// atanh(s) = s + s R(s^2)/2, R(z)/2 = z P(z) with P of the halved
// coefficients (halving is exact), evaluated in pairs (Estrin's scheme):
// a shorter chain of dependent steps than Horner's for one more product.
template <class V>
inline V ScaledAtanhDouble(V u, const FisherDoubleDivisor& c) {
  const V zero = V{};
  const V one = zero + 1.0;
  const V a = FisherBits<V>::Magnitude(u);
  const auto k1 = a >= zero + c.step[0];
  const auto k2 = a >= zero + c.step[1];
  const auto k3 = a >= zero + c.step[2];
  const auto k4 = a >= zero + c.step[3];
  V k = k1 ? one : zero;
  k = k2 ? zero + 2.0 : k;
  k = k3 ? zero + 3.0 : k;
  k = k4 ? zero + 4.0 : k;
  const V K = FisherBits<V>::PowerOfTwo(k);
  const V below = K - one;
  const V above = K + one;
  const V highBelow = c.high * below;  // exact
  const V numerator = (k2 ? (a * K - highBelow) + a : a * above - highBelow) - c.low * below;
  const V denominator = (c.high * above - a * below) + c.low * above;
  const V s = numerator / denominator;
  const V z = s * s;
  const V w = z * z;
  const V w2 = w * w;
  const V p12 = 0.5 * FisherDoubleLg1 + z * (0.5 * FisherDoubleLg2);
  const V p34 = 0.5 * FisherDoubleLg3 + z * (0.5 * FisherDoubleLg4);
  const V p56 = 0.5 * FisherDoubleLg5 + z * (0.5 * FisherDoubleLg6);
  const V p567 = p56 + w * (0.5 * FisherDoubleLg7);
  // s R/2 = (s z) P(z), the product s z taken while P is evaluated.
  const V sHalfR = (s * z) * ((p12 + w * p34) + w2 * p567);
  const V high = k * (0.5 * FisherDoubleLn2Hi);  // exact
  const V low = k * (0.5 * FisherDoubleLn2Lo);
  const V magnitude = high + (s + (sHalfR + low));
  return FisherBits<V>::WithSignOf(magnitude, u);
}

// atanh(v) for |v| <= 0.9: the transform with c = 1.
template <class V>
inline V AtanhDouble(V v) {
  return ScaledAtanhDouble(v, FisherDoubleDivisorOf(1.0));
}

// The z term of a coefficient already clipped to -1 ... 1:
// 0.5 ln((v + 1)/(1 - v)) for v = coefficient / scale (FisherScale), with
// the division folded into the transform's own.
template <class V>
inline V FisherZDouble(V coefficient, const FisherDoubleDivisor& scale) {
  return ScaledAtanhDouble(coefficient, scale);
}
template <class V>
inline V FisherZDouble(V coefficient, double scale) {
  return ScaledAtanhDouble(coefficient, FisherDoubleDivisorOf(scale));
}

// expm1(x) for -2 <= x <= 45 (the range TanhDouble calls it with; outside it
// the conversion of k may overflow), within about one unit of the last
// place: x = k ln2 + r, |r| <= ln2/2, expm1(r) by its Taylor series to the
// 14th power (the next term is below 2^-56 of r), and
// expm1(x) = 2^k expm1(r) + (2^k - 1), both parts exact but the last sum.
inline double Expm1Double(double x) {
  constexpr double InvLn2 = 1.4426950408889634;
  const double k = __builtin_floor(x * InvLn2 + 0.5);
  const double high = x - k * FisherDoubleLn2Hi;  // exact for these k
  const double low = k * FisherDoubleLn2Lo;
  const double r = high - low;
  const double lost = (high - r) - low;  // what r leaves of high - low
  // 1/n! for n = 14 down to 2; every n! is exact in double.
  constexpr double Inverse[] = {
      1.0 / 87178291200.0, 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0,
      1.0 / 3628800.0,     1.0 / 362880.0,     1.0 / 40320.0,     1.0 / 5040.0,
      1.0 / 720.0,         1.0 / 120.0,        1.0 / 24.0,        1.0 / 6.0,
      1.0 / 2.0};
  double p = Inverse[0];
  for (int i = 1; i < 13; ++i) p = Inverse[i] + r * p;
  const double er = r + (r * r) * p;
  // expm1(r + lost) = expm1(r) + lost (1 + expm1(r)) to first order.
  const double e = er + (lost + lost * er);
  if (k == 0.0) return e;
  const double scaleK = __builtin_ldexp(1.0, static_cast<int>(k));
  return scaleK * e + (scaleK - 1.0);
}

// tanh(x) for any x, within a few units of the last place:
// -expm1(-2|x|) / (expm1(-2|x|) + 2) below 1, 1 - 2 / (expm1(2|x|) + 2)
// from 1 to 22, and 1 beyond (tanh 22 rounds to 1). NaN stays NaN.
inline double TanhDouble(double x) {
  if (!(x == x)) return x;
  const double a = x < 0.0 ? -x : x;
  double t;
  if (a > 22.0) {
    t = 1.0;
  } else if (a >= 1.0) {
    t = 1.0 - 2.0 / (Expm1Double(2.0 * a) + 2.0);
  } else if (a == 0.0) {
    return x;  // keeps the sign of zero
  } else {
    const double e = Expm1Double(-2.0 * a);
    t = -e / (e + 2.0);
  }
  return x < 0.0 ? -t : t;
}

}  // namespace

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
// (+ - * /, comparisons and ?:) and the sign-bit steps of FisherSign.
//
// Everything here has internal linkage: a kernel file built for a wider
// instruction set must never provide the copy other files link to.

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

// Where the reduction's exponent k steps up: the x = (1 + a)/(1 - a) of
// 2^(k - 1/2), as a = (x - 1)/(x + 1). Any nearby double would do; s then
// stays within the polynomial's range but for a few units of its last place.
constexpr double FisherDoubleSqrt2 = 1.4142135623730951;
constexpr double FisherDoubleStep(double x) { return (x - 1.0) / (x + 1.0); }
constexpr double FisherDoubleStep1 = FisherDoubleStep(FisherDoubleSqrt2);
constexpr double FisherDoubleStep2 = FisherDoubleStep(2.0 * FisherDoubleSqrt2);
constexpr double FisherDoubleStep3 = FisherDoubleStep(4.0 * FisherDoubleSqrt2);
constexpr double FisherDoubleStep4 = FisherDoubleStep(8.0 * FisherDoubleSqrt2);

// The two steps that touch the sign bit, per value type: the magnitude of v,
// and a magnitude m >= 0 given the sign of v (copysign). Bit operations, the
// same bits for a double and for every lane of a vector; the kernels
// specialize this for their vector type before they use AtanhDouble.
template <class V>
struct FisherSign;

template <>
struct FisherSign<double> {
  static double Magnitude(double v) { return __builtin_fabs(v); }
  static double WithSignOf(double m, double v) { return __builtin_copysign(m, v); }
};

// atanh(v) = 0.5 ln((1 + v)/(1 - v)) for |v| <= 0.9 (FisherScale keeps
// coefficients there), within 2 units of the last place. With a = |v| and
// x = (1 + a)/(1 - a) = 2^k m, m in [1/sqrt 2, sqrt 2), k = 0 ... 4:
//   atanh(a) = k ln2 / 2 + atanh(s),  s = (m - 1)/(m + 1)
//            = (a (K + 1) - (K - 1)) / ((K + 1) - a (K - 1)),  K = 2^k,
// one division instead of forming x. The numerator rounds once: for k >= 2
// as (aK - (K - 1)) + a, whose difference is exact (aK and K - 1 lie within
// a factor of two of each other); for k = 1, where that does not hold
// everywhere and the result is smallest next to the ln2 / 2 it is made
// from, as 3a - 1, whose difference is exact; for k = 0 it is 2a and the
// denominator 2, so s = a. atanh(s) = s + s R(s^2)/2, R/2 by Horner's rule
// with the halved coefficients (halving is exact, so this is R/2 to the
// bit).
template <class V>
inline V AtanhDouble(V v) {
  const V zero = V{};
  const V one = zero + 1.0;
  const V a = FisherSign<V>::Magnitude(v);
  const auto k1 = a >= zero + FisherDoubleStep1;
  const auto k2 = a >= zero + FisherDoubleStep2;
  const auto k3 = a >= zero + FisherDoubleStep3;
  const auto k4 = a >= zero + FisherDoubleStep4;
  V k = k1 ? one : zero;
  k = k2 ? zero + 2.0 : k;
  k = k3 ? zero + 3.0 : k;
  k = k4 ? zero + 4.0 : k;
  V K = k1 ? zero + 2.0 : one;
  K = k2 ? zero + 4.0 : K;
  K = k3 ? zero + 8.0 : K;
  K = k4 ? zero + 16.0 : K;
  const V below = K - one;
  const V above = K + one;
  const V numerator = k2 ? (a * K - below) + a : a * above - below;
  const V denominator = above - a * below;
  const V s = numerator / denominator;
  const V z = s * s;
  V halfR = zero + 0.5 * FisherDoubleLg7;
  halfR = 0.5 * FisherDoubleLg6 + z * halfR;
  halfR = 0.5 * FisherDoubleLg5 + z * halfR;
  halfR = 0.5 * FisherDoubleLg4 + z * halfR;
  halfR = 0.5 * FisherDoubleLg3 + z * halfR;
  halfR = 0.5 * FisherDoubleLg2 + z * halfR;
  halfR = 0.5 * FisherDoubleLg1 + z * halfR;
  halfR = z * halfR;
  const V high = k * (0.5 * FisherDoubleLn2Hi);  // exact
  const V low = k * (0.5 * FisherDoubleLn2Lo);
  const V magnitude = high + (s + (s * halfR + low));
  return FisherSign<V>::WithSignOf(magnitude, v);
}

// The z term of a coefficient already clipped to -1 ... 1: the coefficient
// is divided by `scale` (FisherScale), a division of its own as written, and
// transformed.
template <class V>
inline V FisherZDouble(V coefficient, double scale) {
  return AtanhDouble(coefficient / scale);
}

// expm1(x) for -2 <= x <= 45 (the range TanhDouble calls it with; outside it
// the conversion of k may overflow), within about one
// unit of the last place: x = k ln2 + r, |r| <= ln2/2, expm1(r) by its Taylor
// series to the 14th power (the next term is below 2^-56 of r), and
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

// The z transform alone, per path: nanoseconds per exact logarithm over the
// arguments (v + 1) / (1 - v) of coefficients spread over -1 ... 1, and per
// z term as the kernels compute them (quick, checked, recomputed exactly
// where needed), next to what a coefficient of the `lfp` workload costs in
// plain mode, so that the share of Fisher mode that is the transform's can
// be read off.
//
//   fisher_log_bench [--runs N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engines/scaled/FisherTransform.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/base/SimdPath.h"
#include "bench/Timings.h"

namespace {

// Arguments of 2^16 coefficients evenly over -1 ... 1: few enough to stay in
// the first-level cache, as a segment group's coefficients do.
std::vector<double> Arguments() {
  constexpr int Count = 1 << 16;
  std::vector<double> x(Count);
  for (int i = 0; i < Count; ++i) {
    const double u = -1.0 + 2.0 * (i + 0.5) / Count;
    const double v = u / ScaledCorrelogram::FisherScale;
    x[i] = (v + 1.0) / (1.0 - v);
  }
  return x;
}

// The coefficients themselves.
std::vector<float> Coefficients() {
  constexpr int Count = 1 << 16;
  std::vector<float> u(Count);
  for (int i = 0; i < Count; ++i) u[i] = static_cast<float>(-1.0 + 2.0 * (i + 0.5) / Count);
  return u;
}

// Best of `runs` of 16 calls of `pass` over `count` values.
template <class Pass>
double NanosecondsPerValue(Pass pass, size_t count, int runs) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int repeat = 0; repeat < 16; ++repeat) pass();
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - start).count() /
                      (16.0 * static_cast<double>(count));
    best = std::min(best, ns);
  }
  return best;
}

// The plain-mode time of one coefficient of the `lfp` workload on the path.
double NanosecondsPerCoefficient(SimdPath path, int runs) {
  const Workload& lfp = Workloads[1];
  const TwoChannels data = GenerateChannels(lfp);
  int32_t refused = 0;
  ScaledCorrelogram engine(lfp.segmentSize, lfp.window, lfp.trialLength, refused, path);
  Timings t;
  for (int r = 0; r < runs; ++r) t.ms.push_back(TimeCompute(engine, data, 0));
  int64_t coefficients = 0;
  engine.Compute(data.a.data(), static_cast<int32_t>(data.a.size()), data.b.data(),
                 static_cast<int32_t>(data.b.size()), 0);
  for (int32_t k = 0; k < engine.BinCount(); ++k) coefficients += engine.GetCoefficientCounts()[k];
  return t.Min() * 1e6 / static_cast<double>(coefficients);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  const std::vector<double> x = Arguments();
  const std::vector<float> u = Coefficients();
  std::vector<double> y(x.size());
  std::vector<float> z(u.size());
  std::printf("path    ns per exact log  ns per z term  ns per plain-mode lfp coefficient"
              "  log/coefficient  term/coefficient\n");
  for (const FisherBatchForm& c : FisherBatchForms) {
    if (!SimdPathSupported(c.path)) continue;
    const double log = NanosecondsPerValue(
        [&] { c.log(x.data(), y.data(), static_cast<int64_t>(x.size())); }, x.size(), runs);
    const double term = NanosecondsPerValue(
        [&] {
          c.terms(u.data(), z.data(), static_cast<int64_t>(u.size()),
                  ScaledCorrelogram::FisherScale);
        },
        u.size(), runs);
    const double coefficient = NanosecondsPerCoefficient(c.path, std::max(3, runs / 4));
    std::printf("%-7s %16.3f  %13.3f  %33.3f  %15.2f  %16.2f\n", SimdPathName(c.path), log,
                term, coefficient, log / coefficient, term / coefficient);
  }
  return 0;
}

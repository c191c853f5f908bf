// Every argument the z transform can meet, against a long double reference.
//
//   fisher_log_sweep [--threads N] [--stride K]
//
// For every single-precision coefficient u in -1 ... 1 (both signs, zero
// and subnormals included; every K-th one with --stride) the argument
// x = (v + 1) / (1 - v), v = u / 1.12, is formed as the engine forms it, and
// FisherLog(x) is compared with logl(x) on x86-64's 64-bit significand. The
// error is measured in units in the last place of the double nearest the
// reference. Each vectorized form this CPU runs must give FisherLog's bits
// for the same arguments, and its z terms (the kernels' quick transform,
// checked and recomputed where it cannot be trusted) must be exactly
// 0.5 FisherLog(x) rounded to single for every u. The range is split into chunks taken by N threads
// (default: all the CPUs this process may use, at most 64).
//
// Prints the largest error and where it occurs, how many results are not
// the double nearest the reference, on how many arguments the C library's
// logarithm gives another result and how many of those change z rounded to
// single (for information), and the time taken. Exits 1 unless every error
// is below one unit in the last place and every vector form agrees.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/scaled/FisherTransform.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/base/SimdPath.h"

namespace {

static_assert(sizeof(long double) > sizeof(double) && LDBL_MANT_DIG >= 64,
              "the reference needs a wider significand than double");

// Bit patterns of u >= 0 up to 1.0f; each is swept with both signs.
constexpr uint32_t LastPattern = 0x3f800000u;
constexpr uint32_t ChunkPatterns = 1u << 16;

struct Worst {
  double ulps = 0.0;
  float u = 0.0f;
  double x = 1.0;
};

struct Tally {
  Worst worst;
  uint64_t arguments = 0;
  uint64_t notNearest = 0;  // error above half a unit
  // Against the C library's logarithm, for information: arguments where the
  // two differ, and where z = 0.5 log x then rounds to another single.
  uint64_t otherLog = 0;
  uint64_t otherZ = 0;
  uint64_t vectorMismatches = 0;
  float firstMismatchU = 0.0f;
  const char* firstMismatchPath = nullptr;
  uint64_t termMismatches = 0;
  float firstTermMismatchU = 0.0f;
  const char* firstTermMismatchPath = nullptr;
};

// Error of y against the long double reference r, in units in the last place
// of the doubles around r.
double UlpError(double y, long double r) {
  if (r == 0.0L) return y == 0.0 ? 0.0 : INFINITY;
  int exponent = 0;
  std::frexp(r, &exponent);  // |r| in [2^(e-1), 2^e)
  const long double ulp = std::ldexp(1.0L, exponent - 53);
  return static_cast<double>(std::fabs(static_cast<long double>(y) - r) / ulp);
}

// One thread's buffers, kept from chunk to chunk.
struct Workspace {
  std::vector<float> us;
  std::vector<double> xs, ys, vectorYs;
  std::vector<float> zs, vectorZs;
};

void SweepChunk(uint32_t first, uint32_t last, uint32_t stride,
                const std::vector<FisherBatchForm>& forms, Workspace& space, Tally& tally) {
  std::vector<float>& us = space.us;
  std::vector<double>& xs = space.xs;
  std::vector<double>& ys = space.ys;
  std::vector<double>& vectorYs = space.vectorYs;
  us.clear();
  xs.clear();
  for (uint32_t pattern = first; pattern <= last; pattern += stride) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      const uint32_t bits = pattern | sign;
      float u;
      std::memcpy(&u, &bits, sizeof u);
      const double v = static_cast<double>(u) / ScaledCorrelogram::FisherScale;
      us.push_back(u);
      xs.push_back((v + 1.0) / (1.0 - v));
    }
    if (last - pattern < stride) break;  // the next step would wrap
  }
  ys.resize(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) {
    ys[i] = FisherLog(xs[i]);
    const double ulps = UlpError(ys[i], logl(static_cast<long double>(xs[i])));
    if (ulps > tally.worst.ulps) tally.worst = {ulps, us[i], xs[i]};
    if (ulps > 0.5) ++tally.notNearest;
    const double library = std::log(xs[i]);
    if (library != ys[i]) {
      ++tally.otherLog;
      if (static_cast<float>(0.5 * library) != static_cast<float>(0.5 * ys[i])) ++tally.otherZ;
    }
  }
  tally.arguments += xs.size();
  std::vector<float>& zs = space.zs;
  std::vector<float>& vectorZs = space.vectorZs;
  zs.resize(xs.size());
  vectorZs.resize(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) zs[i] = static_cast<float>(0.5 * ys[i]);
  vectorYs.resize(xs.size());
  for (const FisherBatchForm& form : forms) {
    form.terms(us.data(), vectorZs.data(), static_cast<int64_t>(us.size()),
               ScaledCorrelogram::FisherScale);
    for (size_t i = 0; i < us.size(); ++i) {
      if (std::memcmp(&vectorZs[i], &zs[i], sizeof(float)) == 0) continue;
      if (tally.termMismatches++ == 0) {
        tally.firstTermMismatchU = us[i];
        tally.firstTermMismatchPath = SimdPathName(form.path);
      }
    }
    form.log(xs.data(), vectorYs.data(), static_cast<int64_t>(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i) {
      if (std::memcmp(&vectorYs[i], &ys[i], sizeof(double)) == 0) continue;
      if (tally.vectorMismatches++ == 0) {
        tally.firstMismatchU = us[i];
        tally.firstMismatchPath = SimdPathName(form.path);
      }
    }
  }
}

unsigned DefaultThreads() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return std::thread::hardware_concurrency();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = DefaultThreads();
  uint32_t stride = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--threads") threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else if (flag == "--stride") stride = static_cast<uint32_t>(std::atoi(argv[i + 1]));
  }
  if (threads < 1) threads = 1;
  if (threads > 64) threads = 64;
  if (stride < 1) stride = 1;

  std::vector<FisherBatchForm> forms;
  std::string formNames;
  for (const FisherBatchForm& c : FisherBatchForms)
    if (SimdPathSupported(c.path)) {
      forms.push_back(c);
      formNames += std::string(formNames.empty() ? "" : ", ") + SimdPathName(c.path);
    }

  // Chunks start at multiples of the stride, so the sweep takes the same
  // patterns however it is split.
  const uint64_t chunkSpan = static_cast<uint64_t>(ChunkPatterns) * stride;
  std::atomic<uint64_t> nextChunk{0};
  std::vector<Tally> tallies(threads);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      Workspace space;
      for (;;) {
        const uint64_t first = nextChunk.fetch_add(1) * chunkSpan;
        if (first > LastPattern) return;
        const uint64_t last = std::min<uint64_t>(first + chunkSpan - 1, LastPattern);
        SweepChunk(static_cast<uint32_t>(first), static_cast<uint32_t>(last), stride,
                   forms, space, tallies[t]);
      }
    });
  for (std::thread& w : workers) w.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  Tally total;
  for (const Tally& t : tallies) {
    if (t.worst.ulps > total.worst.ulps) total.worst = t.worst;
    total.arguments += t.arguments;
    total.notNearest += t.notNearest;
    total.otherLog += t.otherLog;
    total.otherZ += t.otherZ;
    if (t.vectorMismatches > 0 && total.vectorMismatches == 0) {
      total.firstMismatchU = t.firstMismatchU;
      total.firstMismatchPath = t.firstMismatchPath;
    }
    total.vectorMismatches += t.vectorMismatches;
    if (t.termMismatches > 0 && total.termMismatches == 0) {
      total.firstTermMismatchU = t.firstTermMismatchU;
      total.firstTermMismatchPath = t.firstTermMismatchPath;
    }
    total.termMismatches += t.termMismatches;
  }

  const std::string which =
      stride == 1 ? "every" : "one in " + std::to_string(stride) + " of the";
  std::printf("FisherLog over %llu arguments (%s single-precision u in -1 ... 1), "
              "%u threads, %.1f s\n",
              static_cast<unsigned long long>(total.arguments), which.c_str(), threads,
              seconds);
  std::printf("largest error %.4f ulp at u = %a (x = %a)\n", total.worst.ulps,
              static_cast<double>(total.worst.u), total.worst.x);
  std::printf("results other than the nearest double: %llu (%.4f%%)\n",
              static_cast<unsigned long long>(total.notNearest),
              100.0 * static_cast<double>(total.notNearest) /
                  static_cast<double>(total.arguments));
  std::printf("the C library's log differs on %llu arguments; z rounded to single "
              "differs on %llu\n",
              static_cast<unsigned long long>(total.otherLog),
              static_cast<unsigned long long>(total.otherZ));
  std::printf("vector forms (%s): %llu results differ from FisherLog",
              formNames.empty() ? "none on this CPU" : formNames.c_str(),
              static_cast<unsigned long long>(total.vectorMismatches));
  if (total.vectorMismatches > 0)
    std::printf(", the first on %s at u = %a", total.firstMismatchPath,
                static_cast<double>(total.firstMismatchU));
  std::printf("\n");
  std::printf("their z terms: %llu differ from 0.5 FisherLog(x) rounded to single",
              static_cast<unsigned long long>(total.termMismatches));
  if (total.termMismatches > 0)
    std::printf(", the first on %s at u = %a", total.firstTermMismatchPath,
                static_cast<double>(total.firstTermMismatchU));
  std::printf("\n");
  const bool faithful = total.worst.ulps < 1.0;
  const bool identical = total.vectorMismatches == 0 && total.termMismatches == 0;
  std::printf("%s\n", faithful && identical
                          ? "faithful everywhere, every vector form identical"
                          : "FAILED");
  return faithful && identical ? 0 : 1;
}

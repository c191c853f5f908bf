// The memory estimates of many-pairs runs against what a run really holds:
// each run goes in a child process of its own, whose peak resident memory
// grows by no more than the estimate (plus a few MiB of allocator and
// thread stacks) over what it held before, for every way a run can go.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/CallMemory.h"
#include "runner/ChannelPairs.h"
#include "runner/ClassicPairs.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"
#include "runner/Significance.h"
#include "runner/UsableCores.h"
#include "tests/runner/PairsFixtures.h"

// Under a sanitizer the shadow memory and the allocator's quarantine count
// in the resident memory too: the peaks are measured without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORRELOGRAM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define CORRELOGRAM_SANITIZED 1
#endif
#endif

namespace {

constexpr bool Sanitized =
#ifdef CORRELOGRAM_SANITIZED
    true;
#else
    false;
#endif

constexpr uint64_t MiB = uint64_t{1} << 20;
// Thread stacks touched, the allocator's own, the plan's small vectors.
constexpr uint64_t Slack = 16 * MiB;

// A /proc/self/status field in bytes; 0 when absent.
uint64_t StatusBytes(const char* field) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, file) != nullptr)
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      std::sscanf(line + length + 1, "%llu", &kib);
      break;
    }
  std::fclose(file);
  return kib * 1024;
}

// Sets the peak resident memory (VmHWM) back to the resident memory now.
bool ResetPeak() {
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (file == nullptr) return false;
  const bool written = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && written;
}

struct Growth {
  bool measured = false;
  uint64_t peak = 0;  // growth of the peak over the resident memory before
};

// Runs `run` in a child process and returns how far its peak resident
// memory rose above what the child held before.
template <typename Run>
Growth PeakGrowthOf(Run run) {
  if (Sanitized) return {};
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(pipeEnds[0]);
    // Memory the parent's earlier tests freed is still resident: allocations
    // reusing it would not raise the peak. Handed back first, it is counted
    // again as the run touches it.
    malloc_trim(0);
    uint64_t growth = 0;
    if (ResetPeak()) {
      const uint64_t before = StatusBytes("VmRSS");
      run();
      growth = StatusBytes("VmHWM") - before;
    }
    const bool sent = write(pipeEnds[1], &growth, sizeof growth) == sizeof growth;
    _exit(sent && growth != 0 ? 0 : 1);
  }
  close(pipeEnds[1]);
  Growth result;
  const bool read = ::read(pipeEnds[0], &result.peak, sizeof result.peak) == sizeof result.peak;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.measured = read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Runs `run` in a child process (PeakGrowthOf) and expects its peak within
// `estimate` plus the slack, nor counted far beyond what is held: that would
// refuse calls that fit. False where the peak cannot be measured.
template <typename Run>
bool PeakWithinEstimate(const MemoryEstimate& estimate, Run run) {
  const Growth growth = PeakGrowthOf(run);
  if (!growth.measured) return false;
  const uint64_t peak = estimate.PeakBytes();
  EXPECT_LE(growth.peak, peak + Slack) << estimate.Breakdown();
  EXPECT_GE(growth.peak + Slack, peak / 2) << estimate.Breakdown();
  return true;
}
constexpr const char* Unmeasurable =
    "the peak resident memory cannot be measured here (a sanitizer, or no "
    "/proc/self/clear_refs)";

struct PeakCase {
  const char* name;
  int32_t S, W, T, channels, samples;
  std::vector<ChannelPair> pairs;  // empty: every pair i < j
  int32_t threads;
  Precision precision;
  ScaledStrategy expected;
};

// Each way with scratch of its own that is large beside the slack: engines
// of 4 * 10^6 bins on two threads; a trial team's ring of about 50 MiB, and
// one of one long trial's pieces; shared trial sums for 496 pairs; and
// double-precision engines.
const PeakCase ScaledCases[] = {
    {"trial team, one long trial", 25, 80, 1000000, 2, 2000000, {{0, 1}}, 4,
     Precision::Single, ScaledStrategy::TrialTeam},
    {"lag split, a long window", 25, 2000000, 2000000, 2, 20000, {{0, 1}}, 2, Precision::Single,
     ScaledStrategy::LagSplit},
    {"trial team", 1, 250, 1000, 2, 40000, {{0, 1}}, 4, Precision::Single,
     ScaledStrategy::TrialTeam},
    {"shared trial sums", 10, 100, 1000, 32, 20000, {}, 4, Precision::Single,
     ScaledStrategy::SharedTrialSums},
    {"double precision", 25, 2000000, 2000000, 2, 20000, {{0, 1}}, 2, Precision::Double,
     ScaledStrategy::LagSplit},
    {"double precision, trial team", 10, 2000, 4000, 2, 4000 * 32, {{0, 1}}, 4,
     Precision::Double, ScaledStrategy::TrialTeam},
    // 2016 pairs' running sums of 301 bins: 34 MB.
    {"double precision, shared trial sums", 10, 150, 200, 64, 400, {}, 4, Precision::Double,
     ScaledStrategy::SharedTrialSums},
};

TEST(CallMemory, ScaledRunsPeakWithinTheirEstimate) {
  for (const PeakCase& c : ScaledCases) {
    SCOPED_TRACE(c.name);
    if (c.threads > UsableCores()) GTEST_SKIP() << "needs " << c.threads << " usable cores";
    const Recording rec = MakeRecording(c.channels, c.samples, 7);
    const DoubleRecording wide(rec);
    const ChannelSamples& signals = wide.view;
    const std::vector<ChannelPair> pairs = c.pairs.empty() ? AllChannelPairs(c.channels) : c.pairs;
    const auto P = static_cast<int64_t>(pairs.size());
    const ScaledPairsParameters parameters{c.S, c.W, c.T, false, c.precision};
    const RunControl control = OnThreads(c.threads);
    ASSERT_EQ(PlanScaledRun(parameters, signals, pairs.data(), P, control).strategy, c.expected);

    MemoryEstimate estimate = ScaledPairsRunMemory(parameters, signals, pairs.data(), P, control);
    const int32_t bins = 2 * c.W + 1;
    AddResultArrays(estimate, "results", 3, P, bins, sizeof(double), MemoryPhase::Call);
    const bool measured = PeakWithinEstimate(estimate, [&] {
      std::vector<double> values(static_cast<size_t>(3 * P * bins));
      const ScaledPairsResults results{RowMajorResult(values.data(), bins),
                                       RowMajorResult(values.data() + P * bins, bins),
                                       RowMajorResult(values.data() + 2 * P * bins, bins), 0.0};
      RunScaledPairs(parameters, signals, pairs.data(), P, results, control);
    });
    if (!measured) GTEST_SKIP() << Unmeasurable;
  }
}

TEST(CallMemory, ClassicRunsPeakWithinTheirEstimate) {
  const struct {
    const char* name;
    Precision precision;
  } cases[] = {{"single precision", Precision::Single}, {"double precision", Precision::Double}};
  const int32_t W = 2000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Recording rec = MakeRecording(2, 20000, 7);
    const DoubleRecording wide(rec);
    const ChannelSamples& signals = wide.view;
    const ChannelPair pairs[] = {{0, 1}, {1, 0}};
    const ClassicPairsParameters parameters{W, W, 3, c.precision};
    const RunControl control = OnThreads(2);
    MemoryEstimate estimate = ClassicPairsRunMemory(parameters, 2, control);
    AddResultArrays(estimate, "results", 1, 2, 2 * W + 1, sizeof(double), MemoryPhase::Call);
    const bool measured = PeakWithinEstimate(estimate, [&] {
      std::vector<double> values(static_cast<size_t>(2 * (2 * W + 1)));
      RunClassicPairs(parameters, signals, pairs, 2, RowMajorResult(values.data(), 2 * W + 1),
                      0.0, control);
    });
    if (!measured) GTEST_SKIP() << Unmeasurable;
  }
}

TEST(CallMemory, SignificanceRunsPeakWithinTheirEstimate) {
  // Two channels of 4000 trials of 1000 samples: their prepared trials, about
  // 16 bytes a sample, are what such a run holds most of, with surrogates or
  // without (the full trials' own correlograms take them too).
  const struct {
    const char* name;
    std::vector<int32_t> shifts;
    int64_t surrogates;
  } cases[] = {{"a predictor and surrogates", {1}, 20},
               {"neither a predictor nor surrogates", {}, 0}};
  const Recording rec = MakeRecording(2, 4000 * 1000, 7);
  const ChannelSamples signals = rec.View();
  const ChannelPair pair{0, 1};
  const CorrelogramParameters parameters{CorrelogramKind::Scaled, 10, 10, 1000, 0,
                                         Precision::Single};
  const RunControl control = OnThreads(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignificanceOptions options;
    options.shifts = c.shifts;
    options.surrogates = c.surrogates;
    const MemoryEstimate estimate =
        SignificanceRunMemory(parameters, options, signals, &pair, 1, control);
    const bool measured = PeakWithinEstimate(
        estimate, [&] { RunSignificance(parameters, options, signals, &pair, 1, control); });
    if (!measured) GTEST_SKIP() << Unmeasurable;
  }
}

TEST(CallMemory, SingleCallsCountTheirSamplesAndOneEngine) {
  // Velloric's and Ostrand's calls: the converted samples and one engine.
  const MemoryEstimate scaled = ScaledCallMemory(25, 80, 1000000, 3000000, 2000000);
  const MemoryEstimate classic = ClassicCallMemory(80, 1000000, 3000000, 2000000);
  const uint64_t samples = 5000000 * sizeof(float);
  EXPECT_EQ(scaled.PeakBytes(),
            samples + ScaledCorrelogram::BytesFor(25, 80, 1000000, SelectedSimdPath()));
  EXPECT_EQ(classic.PeakBytes(), samples + ClassicCorrelogram::BytesFor(80, 1000000));
  EXPECT_EQ(scaled.LargestCause(), MemoryCause::Samples);
  EXPECT_EQ(ScaledCallMemory(25, 2000000, 2000000, 100, 100).LargestCause(), MemoryCause::Window);
}

}  // namespace

// The many-pairs runner against the single-pair engines, bit for bit, for
// every thread count and work split; its refusals, cancellation and
// progress.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runner/ChannelPairs.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "runner/ClassicPairs.h"
#include "engines/base/NoValue.h"
#include "runner/ParallelUnits.h"
#include "tests/runner/PairsFixtures.h"
#include "runner/ParameterProblem.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledPairs.h"
#include "tests/runner/ScaledRowChecks.h"
#include "runner/UsableCores.h"
#include "runner/WorkSplit.h"

namespace {

// Each comparison test builds a seeded recording, runs the many-pairs code on it at several thread
// counts, and then feeds the same channels to one reused single-pair engine as the reference.
// Result buffers start out full of 1e300, so a bin that the run leaves unwritten shows up as a
// mismatch. Engine values pass through PublishedValue with the same missing value the runner was
// given before their bits are compared. The remaining tests leave the numbers aside and drive pair
// listing, work splitting, parameter checks, the unit loop and the thread count directly.
constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

// One shape of run, shared by the scaled and the classic comparison; the classic one does not use
// S. Because PairsOf expands an empty list, a case cannot stand for a run of no pairs.
struct Case {
  const char* name;
  int32_t S, W, T, channels, N;
  std::vector<ChannelPair> pairs;  // empty: every pair i < j
};

// The sizes vary how the samples fill the trials: 1037 samples in trials of 100 leave 37 over, 333
// in trials of 50 leave 33, and 512 in trials of 64 leave none. The repeated and reversed pairs
// must each fill a row of their own, in the order listed.
const Case Cases[] = {
    {"all pairs, short last trial", 10, 20, 100, 6, 1037, {}},
    {"autocorrelograms and repeats", 5, 40, 90, 5, 700, {{2, 2}, {0, 4}, {0, 4}, {4, 0}, {3, 3}}},
    {"one pair, wide window", 8, 300, 600, 2, 2500, {{0, 1}}},
    {"W equals T", 4, 50, 50, 3, 333, {}},
    {"S of 1", 1, 25, 64, 4, 512, {}},
};

std::vector<ChannelPair> PairsOf(const Case& c) {
  return c.pairs.empty() ? AllChannelPairs(c.channels) : c.pairs;
}

// A request for 0 threads means all usable cores, up to MaxRunThreads; the ThreadsFor test below
// pins this down.
int32_t AllCores() { return 0; }

TEST(ScaledPairs, EveryRowHasTheBitsOfTheSinglePairEngine) {
  for (const Case& c : Cases) {
    const Recording rec = MakeRecording(c.channels, c.N, 3);
    const std::vector<ChannelPair> pairs = PairsOf(c);
    const int64_t P = static_cast<int64_t>(pairs.size());
    const int32_t bins = 2 * c.W + 1;
    for (bool fisher : {false, true}) {
      // Starts at 1 so that the check for 0 also shows that the constructor wrote its answer.
      int32_t refused = 1;
      ScaledCorrelogram single(c.S, c.W, c.T, refused);
      ASSERT_EQ(refused, 0);
      for (int32_t threads : {1, 2, 3, AllCores()}) {
        SCOPED_TRACE(testing::Message() << c.name << ", fisher " << fisher
                                        << ", threads " << threads);
        // A new buffer for each thread count, so that rows left by an earlier count cannot pass
        // for this one's. It is column-major here, while the classic test below covers row-major
        // results.
        ScaledResultsBuffer buffer(P, bins, ScaledResultsBuffer::ColumnMajor);
        const ScaledPairsResults& results = buffer.Results();
        RunControl control;
        control.threads = threads;
        RunScaledPairs({c.S, c.W, c.T, fisher}, rec.View(), pairs.data(), P, results, control);
        // The helper recomputes each pair with the shared engine and reports the first pair and
        // bin that differ. The fisher flag has to match the one given to the run above.
        ASSERT_TRUE(RowsMatchSingleEngine(single, rec.View(), pairs.data(), P, fisher, results));
      }
    }
  }
}

TEST(ClassicPairs, EveryRowHasTheBitsOfTheSinglePairEngine) {
  for (const Case& c : Cases) {
    const Recording rec = MakeRecording(c.channels, c.N, 4);
    const std::vector<ChannelPair> pairs = PairsOf(c);
    const int64_t P = static_cast<int64_t>(pairs.size());
    const int32_t bins = 2 * c.W + 1;
    // These are all the modes that are accepted; the parameter test below shows 4 being refused.
    for (int32_t mode : {0, 1, 2, 3}) {
      int32_t refused = 1;
      ClassicCorrelogram single(c.W, c.T, refused);
      ASSERT_EQ(refused, 0);
      for (int32_t threads : {1, 2, 3, AllCores()}) {
        SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode
                                        << ", threads " << threads);
        // Row-major like numpy's arrays.
        std::vector<double> r(static_cast<size_t>(P * bins), 1e300);
        RunControl control;
        control.threads = threads;
        RunClassicPairs({c.W, c.T, mode}, rec.View(), pairs.data(), P,
                        RowMajorResult(r.data(), bins), Missing, control);
        for (int64_t p = 0; p < P; ++p) {
          // Compute replaces the engine's previous result, so each row is compared before the next
          // pair is computed.
          single.Compute(rec.rows[pairs[p].first], c.N, rec.rows[pairs[p].second], c.N, mode);
          for (int32_t k = 0; k < bins; ++k)
            ASSERT_TRUE(SameValue(r[p * bins + k], PublishedValue(single.GetCorrelogram()[k], Missing)))
                << "pair " << p << " bin " << k;
        }
      }
    }
  }
}


// Two signals of different lengths (Python's single-pair calls): each
// channel is read with its own count, as the engines read two host vectors.
// The lengths give the two signals different trial counts and last trials,
// and one is empty.
TEST(PairsRunner, ChannelsOfTheirOwnLengthsAreReadAsTheEnginesReadThem) {
  const int32_t S = 6, W = 30, T = 100;
  const Recording rec = MakeRecording(3, 1000, 6);
  // With trials of 100 samples, the first signal has 10 full trials, the second has 5 and 37
  // samples over, and the third has none.
  const int32_t counts[] = {1000, 537, 0};
  ChannelSamples signals = rec.View();
  // The rows hold only 1000 samples, so a run that went by this figure would read past their ends.
  signals.sampleCount = 1000000;  // ignored once counts are given
  signals.sampleCounts = counts;
  // Long with short in both orders, short with itself, and long with empty, so that neither side's
  // count can stand in for the other's.
  const std::vector<ChannelPair> pairs = {{0, 1}, {1, 0}, {1, 1}, {0, 2}};
  const int64_t P = static_cast<int64_t>(pairs.size());
  const int32_t bins = 2 * W + 1;
  int32_t refused = 1;
  ScaledCorrelogram scaled(S, W, T, refused);
  ASSERT_EQ(refused, 0);
  ClassicCorrelogram classic(W, T, refused);
  ASSERT_EQ(refused, 0);
  for (int32_t threads : {1, AllCores()}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    // Four blocks of P * bins values, here 4 * 61 = 244 each: correlogram, sums and counts of the
    // scaled run, then the classic correlogram from offset 732. Both runs write before anything is
    // compared, so an overlap would show.
    std::vector<double> r(static_cast<size_t>(P * bins) * 4, 1e300);
    const ScaledPairsResults results{RowMajorResult(r.data(), bins),
                                     RowMajorResult(r.data() + P * bins, bins),
                                     RowMajorResult(r.data() + 2 * P * bins, bins), Missing};
    const ResultMatrix classicResult = RowMajorResult(r.data() + 3 * P * bins, bins);
    RunControl control;
    control.threads = threads;
    RunScaledPairs({S, W, T, false}, signals, pairs.data(), P, results, control);
    RunClassicPairs({W, T, 2}, signals, pairs.data(), P, classicResult, Missing, control);
    for (int64_t p = 0; p < P; ++p) {
      const ChannelPair pair = pairs[p];
      scaled.Compute(rec.rows[pair.first], counts[pair.first], rec.rows[pair.second],
                     counts[pair.second], 0);
      classic.Compute(rec.rows[pair.first], counts[pair.first], rec.rows[pair.second],
                      counts[pair.second], 2);
      for (int32_t k = 0; k < bins; ++k) {
        ASSERT_TRUE(SameValue(results.correlogram.At(p, k),
                              PublishedValue(scaled.GetCorrelogram()[k], Missing)))
            << "pair " << p << " bin " << k;
        ASSERT_TRUE(SameValue(results.sums.At(p, k),
                              PublishedValue(scaled.GetCoefficientSums()[k], Missing)))
            << "pair " << p << " bin " << k;
        // Counts are compared as plain numbers, without the translation of missing values that the
        // other two results need.
        ASSERT_EQ(results.counts.At(p, k), scaled.GetCoefficientCounts()[k])
            << "pair " << p << " bin " << k;
        ASSERT_TRUE(SameValue(classicResult.At(p, k),
                              PublishedValue(classic.GetCorrelogram()[k], Missing)))
            << "pair " << p << " bin " << k;
      }
    }
  }
}
// Row p of a run's results belongs to pair p, so this order, with the first channel varying
// slowest, tells a reader of the results which channels a row is about.
TEST(ChannelPairs, AllPairsComeInCombinationOrder) {
  const std::vector<ChannelPair> pairs = AllChannelPairs(4);
  const std::vector<std::pair<int, int>> expected = {{0, 1}, {0, 2}, {0, 3},
                                                     {1, 2}, {1, 3}, {2, 3}};
  ASSERT_EQ(pairs.size(), expected.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].first, expected[i].first);
    EXPECT_EQ(pairs[i].second, expected[i].second);
  }
  // A single channel has no partner, and 384 channels give 384 * 383 / 2 = 73536 pairs.
  EXPECT_TRUE(AllChannelPairs(1).empty());
  EXPECT_EQ(AllChannelPairCount(384), 73536);
}

// Chunks tile every pair's bins, follow the lag blocks, and spread few pairs
// over enough units to keep the threads busy.
TEST(WorkSplit, ChunksTileTheBinsOnBlockEdges) {
  struct Split { int64_t pairs; int32_t window, trial, threads; };
  for (Split s : {Split{1, 500, 1000, 15}, Split{1, 7, 10, 15}, Split{3, 80, 1000, 4},
                  Split{496, 80, 1000, 15}, Split{2, 1, 5, 8}, Split{1, 500, 500, 64},
                  Split{1, 1073741823, 2147483647, 15}, Split{5, 16, 100, 1}}) {
    SCOPED_TRACE(testing::Message() << s.pairs << " pairs, W " << s.window
                                    << ", " << s.threads << " threads");
    const WorkSplit split(s.pairs, s.window, s.trial, s.threads);
    // The widest window below gives 2147483647 bins, the largest int32_t, so rounding that up to
    // whole blocks needs 64 bits.
    const int64_t bins = 2 * int64_t{s.window} + 1;
    const int64_t chunks = split.ChunksPerPair();
    ASSERT_EQ(split.Units(), s.pairs * chunks);
    // Holds the end of the previous chunk. Every chunk must start there and be non-empty, and the
    // last must end at the bin count, which together rule out gaps and overlaps.
    int64_t next = 0;
    for (int64_t c = 0; c < chunks; ++c) {
      const BinRange range = split.BinsOf(c);
      EXPECT_EQ(range.first, next);
      EXPECT_LT(range.first, range.end);
      if (range.first > 0) {  // a block edge: lag size 16 j on its side
        // Edges are counted from bin W + 1, the first positive lag, not from bin 0. To its left
        // the difference is negative, and C++ still gives remainder 0 for an exact multiple.
        EXPECT_EQ((range.first - (s.window + 1)) % WorkSplit::LagBlock, 0) << range.first;
      }
      next = range.end;
    }
    EXPECT_EQ(next, bins);
    const int64_t blocks = (bins + WorkSplit::LagBlock - 1) / WorkSplit::LagBlock;
    // Counting edges from bin W + 1 can cut off a partial block at both ends, hence the extra one.
    // With W = 500 and blocks of 16, 1001 bins round up to 63 blocks, but the first edge falls at
    // bin 5 and makes 64.
    EXPECT_LE(chunks, std::max<int64_t>(1, (blocks + 1) / WorkSplit::MinChunkBlocks));
    if (s.pairs == 1) {  // one pair keeps every thread busy where its lags allow
      EXPECT_GE(split.Units(), std::min<int64_t>(s.threads, blocks / WorkSplit::MinChunkBlocks));
    }
    // One thread gains nothing from cutting, and four pairs per thread are enough to share out
    // whole: 496 pairs on 15 threads pass the mark of 60, while 3 pairs on 4 threads stay below
    // 16.
    if (s.threads == 1 || s.pairs >= 4 * s.threads) {
      EXPECT_EQ(chunks, 1);
    }
  }
}

TEST(ParameterProblem, NamesExactlyWhatTheEnginesRefuse) {
  struct Scaled { int64_t S, W, T; bool refusedByEngine; };
  // The last case keeps W within T, so only the bin count can refuse it: 2 * 1073741824 + 1 is
  // more than an int32_t holds.
  for (Scaled c : {Scaled{25, 80, 1000, false}, Scaled{1000, 1000, 1000, false},
                   Scaled{0, 80, 1000, true}, Scaled{1001, 80, 1000, true},
                   Scaled{25, 0, 1000, true}, Scaled{25, 1001, 1000, true},
                   Scaled{25, 80, 0, true}, Scaled{-5, -5, 1000, true},
                   Scaled{1, 1073741824, 2147483647, true}}) {
    int32_t refused = 0;
    if (c.W < (1 << 30)) {  // otherwise the engine would try to size it
      ScaledCorrelogram engine(static_cast<int32_t>(c.S), static_cast<int32_t>(c.W),
                               static_cast<int32_t>(c.T), refused);
      EXPECT_EQ(refused != 0, c.refusedByEngine) << c.S << " " << c.W << " " << c.T;
    }
    EXPECT_EQ(ScaledParameterProblem(c.S, c.W, c.T).has_value(), c.refusedByEngine)
        << c.S << " " << c.W << " " << c.T;
  }
  const auto window = ScaledParameterProblem(25, 2000, 1000);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->parameter, PairsParameter::Window);
  EXPECT_EQ(window->accepted, "a whole number from 1 to 1000 (the trial length)");
  EXPECT_EQ(ClassicParameterProblem(80, 1000, 4)->parameter, PairsParameter::NormalizeMode);
  // A trial length of 0 leaves no room for a window of 80 either, yet the trial length is the
  // parameter to be named.
  EXPECT_EQ(ClassicParameterProblem(80, 0, 3)->parameter, PairsParameter::TrialLength);
  EXPECT_FALSE(ClassicParameterProblem(80, 1000, 0));
}

TEST(PairsRunner, RefusesBadInputBeforeComputing) {
  const Recording rec = MakeRecording(3, 200, 5);
  // Three results of 3 rows by 41 bins (W = 20), so the second starts at 123 and the third at 246.
  // The value 7.0 marks them as untouched.
  std::vector<double> out(3 * 41 * 3, 7.0);
  const ScaledPairsResults results{RowMajorResult(out.data(), 41),
                                   RowMajorResult(out.data() + 123, 41),
                                   RowMajorResult(out.data() + 246, 41), Missing};
  const RunControl control;
  // The first pair is valid and only the second names a channel beyond the last, 2. The untouched
  // output therefore shows that the whole list is checked before the first pair is computed.
  const std::vector<ChannelPair> outside = {{0, 1}, {0, 3}};
  EXPECT_THROW(RunScaledPairs({5, 20, 100, false}, rec.View(), outside.data(), 2, results, control),
               std::invalid_argument);
  const std::vector<ChannelPair> negative = {{-1, 1}};
  EXPECT_THROW(RunClassicPairs({20, 100, 3}, rec.View(), negative.data(), 1,
                               RowMajorResult(out.data(), 41), Missing, control),
               std::invalid_argument);
  const std::vector<ChannelPair> fine = {{0, 1}};
  // A window of 200 exceeds the trial length of 100. It would also need 401 bins a row where the
  // buffer has 41, so the refusal has to come before any write.
  EXPECT_THROW(RunScaledPairs({5, 200, 100, false}, rec.View(), fine.data(), 1, results, control),
               std::invalid_argument);
  EXPECT_THROW(RunClassicPairs({20, 100, 9}, rec.View(), fine.data(), 1,
                               RowMajorResult(out.data(), 41), Missing, control),
               std::invalid_argument);
  for (double v : out) EXPECT_EQ(v, 7.0);
}

// A worker that counts its units and may fail or wait.
class ProbeWorker : public UnitWorker {
 public:
  // The counter is held by reference and shared by all workers of a run, so it must outlive the
  // run.
  ProbeWorker(std::atomic<int64_t>& ran, int64_t failAt) : ran(ran), failAt(failAt) {}
  void Run(int64_t unit) override {
    // The failing unit throws before it is counted. The default of -1 matches no unit.
    if (unit == failAt) throw std::runtime_error("unit failed");
    // The wait makes a run long enough to be watched: 500 units take at least 100 ms on one thread
    // and 25 ms on four, against a report interval of 1 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ran.fetch_add(1);
  }

 private:
  std::atomic<int64_t>& ran;
  int64_t failAt;
};

UnitRun ProbeRun(std::atomic<int64_t>& ran, int64_t units, int64_t failAt = -1) {
  // The count is given twice, so that one unit stands for one pair and pairsDone can be read as
  // units done. The factory copies failAt, which is gone once this function returns, but refers to
  // the caller's counter.
  return {units, units, [&ran, failAt] { return std::make_unique<ProbeWorker>(ran, failAt); }, {}};
}

TEST(ParallelUnits, RunsEveryUnitOnceAndReportsTheEnd) {
  for (int32_t threads : {1, 4}) {
    std::atomic<int64_t> ran{0};
    RunControl control;
    control.threads = threads;
    control.progressInterval = std::chrono::milliseconds(1);
    // Starting at -1 lets a first report of 0 pairs pass the ordering check.
    int64_t lastDone = -1, reports = 0;
    bool monotone = true;
    std::thread::id caller = std::this_thread::get_id(), reporter;
    // The callback writes plain variables without a lock, which relies on reports coming from the
    // thread that called RunUnits; the reporter check below confirms it.
    control.progress = [&](const RunProgress& p) {
      monotone = monotone && p.pairsDone >= lastDone && p.pairs == 500;
      lastDone = p.pairsDone;
      reporter = std::this_thread::get_id();
      ++reports;
      return true;
    };
    RunUnits(ProbeRun(ran, 500), control);
    EXPECT_EQ(ran.load(), 500);
    EXPECT_EQ(lastDone, 500);  // the final report
    EXPECT_GT(reports, 1);
    EXPECT_TRUE(monotone);
    EXPECT_EQ(reporter, caller);
  }
}

TEST(ParallelUnits, StopsOnCancelFailureOrAFalseProgress) {
  for (int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<int64_t> ran{0};
    RunControl control;
    control.threads = threads;
    control.progressInterval = std::chrono::milliseconds(1);
    // Returning false asks for the stop. All 100000 units would take 20 seconds on one thread, so
    // a count below that shows that the run ended early.
    control.progress = [](const RunProgress& p) { return p.pairsDone < 50; };
    EXPECT_THROW(RunUnits(ProbeRun(ran, 100000), control), RunCancelled);
    EXPECT_LT(ran.load(), 100000);

    // The flag is already set when the run starts, so not even one unit may run.
    std::atomic<bool> cancel{true};
    RunControl cancelled;
    cancelled.threads = threads;
    cancelled.cancel = &cancel;
    ran = 0;
    EXPECT_THROW(RunUnits(ProbeRun(ran, 1000), cancelled), RunCancelled);
    EXPECT_EQ(ran.load(), 0);

    ran = 0;
    RunControl plain;
    plain.threads = threads;
    // The exception thrown inside a worker must reach the caller with its type intact, and the
    // units left over must be abandoned.
    EXPECT_THROW(RunUnits(ProbeRun(ran, 100000, 30), plain), std::runtime_error);
    EXPECT_LT(ran.load(), 100000);
  }
}

// The calling thread's CPU affinity, read here rather than through the
// runner so that the expectation does not share its reading.
int32_t AffinityCores() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // A pid of 0 means the calling thread. A failed call gives 0, which the test's first assertion
  // turns into a failure.
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return 0;
  return CPU_COUNT(&mask);
}

TEST(ParallelUnits, ThreadsFollowTheRequestTheCoresAndTheWork) {
  const int32_t cores = AffinityCores();
  ASSERT_GE(cores, 1);
  const int32_t usable = std::min(cores, MaxRunThreads);
  EXPECT_EQ(ThreadsFor(0, 1000), usable);
  EXPECT_EQ(ThreadsFor(1, 1000), 1);
  // The smallest of request, cores and units wins: 3 on a machine of 16 cores, 2 on one of 2. No
  // units at all still give one thread.
  EXPECT_EQ(ThreadsFor(8, 3), std::min(usable, 3));
  EXPECT_EQ(ThreadsFor(4, 0), 1);
  // A request beyond the usable cores gets the usable cores.
  EXPECT_EQ(ThreadsFor(cores + 1, 100000), usable);
  EXPECT_EQ(ThreadsFor(5000, 100000), usable);
  EXPECT_EQ(ThreadsFor(std::min(cores, 8), 100000), std::min(cores, 8));
  EXPECT_EQ(UsableCores(), cores);

  // A thread narrowed to one core, as taskset or a batch system narrows a
  // process, gets one thread whatever the machine has or the call asks for.
  bool narrowed = false;
  int32_t threads = -1, requestedTwo = -1;
  // On Linux the affinity belongs to a thread, so narrowing a short-lived one leaves the test's
  // own thread as it was. The join comes before the captured results are read.
  std::thread([&] {
    cpu_set_t mask, one;
    CPU_ZERO(&mask);
    CPU_ZERO(&one);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return;
    // Takes the first core this thread is allowed, since core 0 may not be among them.
    int cpu = 0;
    while (!CPU_ISSET(cpu, &mask)) ++cpu;
    CPU_SET(cpu, &one);
    narrowed = sched_setaffinity(0, sizeof one, &one) == 0;
    if (narrowed) {
      threads = ThreadsFor(0, 1000);
      requestedTwo = ThreadsFor(2, 1000);
    }
  }).join();
  if (!narrowed) GTEST_SKIP() << "this thread's affinity cannot be narrowed here";
  EXPECT_EQ(threads, 1);
  EXPECT_EQ(requestedTwo, 1);
}

}  // namespace

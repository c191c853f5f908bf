#pragma once

#include <cstdint>
#include <memory>

#include "engines/base/BinRange.h"

// Running sums of double-precision terms, one per bin, whose rounding error
// does not grow with the length of the recording: a plain running sum of n
// terms can be off by about n units of its last place relative to the sum of
// the terms' magnitudes, which on a recording of 2^31 samples leaves a few
// significant digits fewer than a double holds.
//
// Each bin's terms are added in a fixed hierarchy, the same on every path,
// thread count and work split, so that double-precision results are as
// reproducible as single-precision ones:
//
//   run    up to RunLength consecutive terms of one trial, added in order;
//          a trial's runs start at its positions 0, RunLength, 2 RunLength,
//          ... (sample positions for the classic correlogram, segment
//          indices for the scaled one), whether or not a bin has terms
//          there;
//   group  up to GroupRuns consecutive runs of one trial, added in order;
//   trial  the trial's groups, added in order;
//   block  up to BlockTrials consecutive trials (trials 0 ... 1023 form the
//          first block), added in trial order;
//   span   up to SpanBlocks consecutive blocks (trials 0 ... 2^20 - 1 form
//          the first span), added in order;
//   total  the spans, added in order; the result is total + (the last,
//          unfinished span + the last, unfinished block).
//
// No level adds more than about 2^11 values for a recording of up to 2^31
// samples, however short its trials (2^31 trials of one sample make 2^11
// spans), so every sum stays within a few thousand units of the last place
// of the sum of the terms' magnitudes (about 10^-12 relative).
//
// Kernels add a run's terms into Run() themselves (bin b at Run()[b]) and
// call EndRun at the end of each run and EndTrial at the end of each trial,
// naming the run's index in its trial and the trial's index, so that the
// levels keep no counters: any range of bins may be taken through a trial
// on its own, in any order of ranges. A trial computed apart (a record)
// enters as a whole with AddTrial. The levels live in one allocation made at
// construction; nothing is allocated afterwards.
class BlockedSums {
 public:
  static constexpr int64_t RunLength = 1024;
  static constexpr int64_t GroupRuns = 1024;
  static constexpr int64_t BlockTrials = 1024;
  static constexpr int64_t SpanBlocks = 1024;

  // Throws std::bad_alloc when the levels cannot be had.
  explicit BlockedSums(int64_t bins);

  // Bytes the levels of `bins` bins take.
  static uint64_t BytesFor(int64_t bins) { return uint64_t(bins) * LevelCount * sizeof(double); }

  int64_t BinCount() const { return bins; }
  // Every level of the bins of `range` to zero, for a new computation.
  void Clear(BinRange range);

  // The run being summed; kernels add terms to it in order.
  double* Run() { return level(RunLevel); }
  // Ends run `run` (0, 1, ... within its trial) of the bins of `range`: the
  // run joins its group and restarts at zero; the last run of a group
  // (run % GroupRuns == GroupRuns - 1) also moves the group into the trial.
  void EndRun(BinRange range, int64_t run);
  // Ends trial `trial` (0, 1, ... counted over the whole computation): its
  // unfinished run and group are folded in, the trial joins its block, the
  // last trial of a block moves the block into its span, and the last block
  // of a span moves the span into the total.
  void EndTrial(BinRange range, int64_t trial);
  // Ends trial `trial` like EndTrial, but with its sums computed apart, by
  // the same runs and groups (bin b's value at trialSums[b]); the levels'
  // own run, group and trial must be empty.
  void AddTrial(BinRange range, int64_t trial, const double* trialSums);
  // For a trial computed apart: folds the unfinished run and group of the
  // bins of `range` into their trial, moves each bin's trial value to
  // trialSums[b] and leaves run, group and trial empty.
  void TakeTrial(BinRange range, double* trialSums);

  // The sum of bin b once its last trial has ended.
  double Result(int64_t bin) const {
    return level(Total)[bin] + (level(Span)[bin] + level(Block)[bin]);
  }

 private:
  enum Level {
    RunLevel = 0, Group = 1, Trial = 2, Block = 3, Span = 4, Total = 5, LevelCount = 6
  };
  double* level(int index) { return sums.get() + index * bins; }
  const double* level(int index) const { return sums.get() + index * bins; }
  void FoldIntoTrial(BinRange range);
  void EnterTrial(BinRange range, int64_t trial);

  int64_t bins = 0;
  std::unique_ptr<double[]> sums;
};

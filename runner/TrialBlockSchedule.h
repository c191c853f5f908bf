#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The order of a run with shared trial sums (SharedTrialSums.h): the trials
// in blocks, each block's channel trials prepared (one unit per channel and
// trial), then added by every adder (one unit per adder: a pair, or a range
// of a pair's bins, taking the block's trials in order), and last one unit
// per adder making its results. Units are taken in the order
//   prepare 0, prepare 1, add 0, prepare 2, add 1, ..., add n-1, finish.
// Adding block k starts once block k is prepared, while block k-1 may still
// be added; preparing block k once its buffer's last block has been added.
// An adder adds its blocks in order: a unit waits, seldom, for the adder's
// previous block. Making the results waits for everything before.
class TrialBlockSchedule {
 public:
  enum class Kind { Prepare, Add, Finish };
  // What one unit does: its kind, its block, and its index within the
  // phase (channel slot * TrialsOf(block) + trial for Prepare, the adder
  // otherwise).
  struct Step {
    Kind kind;
    int64_t block;
    int64_t index;
  };

  TrialBlockSchedule(int64_t fullTrials, int64_t trialsPerBlock, int64_t blockBuffers,
                     int64_t channels, int64_t adders);

  int64_t Units() const { return starts.back(); }
  int64_t UnitsBefore(int64_t unit) const;
  Step StepOf(int64_t unit) const;
  int64_t TrialsOf(int64_t block) const;
  // The buffer of prepared trials block `block` is kept in.
  int64_t BufferOf(int64_t block) const { return block % blockBuffers; }

  // Until `adder` has added `block` blocks: the unit adding the last of
  // them was taken before this one, by a thread that finishes it unless the
  // run stops first. False when it does.
  bool WaitForBlocks(int64_t adder, int64_t block, const std::function<bool()>& stopping) const;
  void Added(int64_t adder, int64_t block) { blocksAdded[adder].store(block + 1); }

 private:
  struct Phase {
    Kind kind;
    int64_t block;
    int64_t start;
  };
  size_t PhaseOf(int64_t unit) const;

  const int64_t fullTrials;
  const int64_t trialsPerBlock;
  const int64_t blockBuffers;
  std::unique_ptr<std::atomic<int64_t>[]> blocksAdded;  // per adder
  std::vector<Phase> phases;
  std::vector<int64_t> starts;       // first unit of each phase, then Units()
  std::vector<int64_t> prepareEnds;  // per block: units up to its preparing's end
  std::vector<int64_t> addEnds;      // ... and its adding's
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/base/SimdPath.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "runner/WorkSplit.h"

// The ways a scaled many-pairs run can go. All give every row the bits of
// the single-pair engine; they differ in how often each trial's segment sums
// are prepared.
enum class ScaledStrategy {
  // Units of one range of one pair's lags (WorkSplit), each on the thread's
  // own engine. Always possible; a pair cut into several ranges prepares
  // its trials once per range.
  LagSplit,
  // The pairs one after another, each pair's full trials shared out among
  // the threads (ScaledTrialTeam.h): each trial prepared once.
  TrialTeam,
  // Each channel's full trials prepared once for all the pairs it takes
  // part in (SharedTrialSums.h).
  SharedTrialSums,
};

const char* ScaledStrategyName(ScaledStrategy strategy);

// The sizes of a trial team run; `trialsPerPair` 0 where there can be none
// (no records for these sizes, or pairs with different numbers of full
// trials). The team shares out pieces of full trials (the engine's full
// pieces: one per trial unless trials are long), and "trials" here count
// those pieces.
struct ScaledTrialTeamPlan {
  int64_t trialsPerPair = 0;  // full pieces of every pair
  int64_t slots = 0;          // of the ring the records are published in
  int64_t buffers = 0;        // records in the pool
  uint64_t ringBytes = 0;     // of all the buffers

  bool Possible() const { return trialsPerPair > 0; }
};

// The sizes of a run with shared trial sums; `fullTrials` 0 where there
// can be none (channels of their own lengths, no prepared trials for these
// sizes, or no full trial). As in a trial team, "trials" count the engine's
// full pieces (one per trial unless trials are long).
struct SharedTrialSumsPlan {
  int64_t fullTrials = 0;         // full pieces of every channel
  int64_t preparedLength = 0;     // doubles of one prepared channel trial
  // What adds each block: a pair with all its bins in single precision; in
  // double precision the units of the lag split, ranges of a pair's bins.
  int64_t adders = 0;
  std::vector<int32_t> slotOf;    // channel -> its place in a block, -1 unused
  std::vector<int32_t> channels;  // the channels used, in their places
  int64_t trialsPerBlock = 0;
  // Prepared blocks held at once: while the pairs add one block, the next is
  // ready and the one after it is being prepared, so no thread waits for the
  // slowest at the end of a block.
  int64_t blockBuffers = 0;
  uint64_t blockBytes = 0;    // one block's prepared trials, all channels
  uint64_t runningBytes = 0;  // every pair's running sums and counts, every adder's progress

  bool Possible() const { return fullTrials > 0; }
  uint64_t Bytes() const { return static_cast<uint64_t>(blockBuffers) * blockBytes + runningBytes; }
};

// What a plan reads of the machine besides the run's request: the path the
// run's engines take, and (only when the choice depends on it) the memory
// available now.
struct ScaledRunMachine {
  SimdPath path;
  uint64_t (*availableBytes)();  // 0 when unknown

  // SelectedSimdPath() and AvailableMemoryBytes.
  static ScaledRunMachine Now();
};

// How one scaled many-pairs run goes, decided once before anything is
// computed: the strategy, the threads, and every size the strategies work
// with. The sizes of each strategy are filled wherever it is possible, also
// when another one is chosen.
struct ScaledRunPlan {
  ScaledStrategy strategy = ScaledStrategy::LagSplit;
  // Why, in a few words, for anyone looking into a run's speed.
  std::string reason;
  // The threads the run works on: what the run control asks for, within
  // the usable cores. A lag split of fewer units starts one per unit.
  int32_t threads = 1;
  int32_t bins = 0;  // 2W+1
  // The engines' sizes; the run's engines are all made on engine.path.
  ScaledCorrelogram::Sizes engine{SimdPath::Plain, 0, 0};
  // The lag split's units. Its chunks per pair also decide whether a team
  // is worth it: one range per pair prepares nothing twice.
  WorkSplit split{0, 1, 1, 1};
  ScaledTrialTeamPlan team;
  SharedTrialSumsPlan shared;
  // What the chosen strategy holds besides the threads' engines.
  uint64_t memoryBytes = 0;
};

// The plan of a run of these pairs, whose channel numbers were checked to
// lie within the recording, with the parameters checked too.
ScaledRunPlan PlanScaledRun(const ScaledPairsParameters& parameters,
                            const ChannelSamples& signals, const ChannelPair* pairs,
                            int64_t pairCount, const RunControl& control,
                            const ScaledRunMachine& machine = ScaledRunMachine::Now());

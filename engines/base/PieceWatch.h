#pragma once

#include <cstdint>

// An engine's Compute works in pieces: its trials, and a long trial in
// pieces of its own (ranges of samples or of lags). Between pieces it tells
// a PieceWatch how far it has come and asks whether to go on, so that a
// caller can stop a long computation (a host's Ctrl-C, a cancelled run) and
// count its progress without a thread of its own. Nothing computed, nor the
// order in which it is computed, depends on the watch.

// How far one Compute has come.
struct PieceProgress {
  int64_t trialsDone;  // trials finished
  int64_t trials;      // trials the Compute goes through
  double ofTrial;      // share of the trial under way done, 0 ... 1

  double Share() const {
    if (trials <= 0) return 1.0;
    const double share = (static_cast<double>(trialsDone) + ofTrial) / static_cast<double>(trials);
    return share < 1.0 ? share : 1.0;
  }
};

class PieceWatch {
 public:
  // Called on the engine's thread between two pieces. False stops the
  // Compute: its results are then left without values.
  virtual bool Continue(const PieceProgress& progress) = 0;

 protected:
  ~PieceWatch() = default;
};

// The work of one piece, counted in samples times lags (a product, or a
// segment's sample, at one lag): milliseconds. A trial of less work is one
// piece; a costlier one is watched within too, in pieces of about this much
// where the engine's loops allow.
constexpr int64_t PieceWork = int64_t{1} << 22;

// One Compute's side of the watch: the engines' loops ask it between
// pieces and end once it says Stopped().
class WatchedPieces {
 public:
  void Start(PieceWatch* watch, int64_t trials) {
    this->watch = watch;
    this->trials = trials;
    stopped = false;
  }
  // After trial `trial` (counted from 0) is done.
  bool TrialDone(int64_t trial) { return Ask(trial + 1, 0.0); }
  // Within trial `trial`, `ofTrial` of it done.
  bool Within(int64_t trial, double ofTrial) { return Ask(trial, ofTrial); }
  bool Stopped() const { return stopped; }

 private:
  bool Ask(int64_t trialsDone, double ofTrial) {
    if (watch != nullptr && !stopped && !watch->Continue({trialsDone, trials, ofTrial}))
      stopped = true;
    return !stopped;
  }

  PieceWatch* watch = nullptr;
  int64_t trials = 0;
  bool stopped = false;
};

// Requests beyond what the machine can back must fail as std::bad_alloc
// before anything is touched, not succeed under overcommit and get the host
// session killed later.
#include "engines/base/MemoryBudget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engines/base/MemoryEstimate.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/scaled/ScaledCorrelogram.h"

namespace {

// Checks the memory guards from both ends. Requests go to EnsureMemoryFor and to engine
// constructors, which must throw std::bad_alloc for what exceeds three quarters of the available
// memory. Estimates add up a call's pieces by phase and cause, and RequireMemoryFor turns a peak
// over the budget into a MemoryRefused that names the largest cause. Tests that need exact figures
// set the available memory through an environment variable, and the others read the machine's own
// figure and skip where it can't decide the outcome.
TEST(MemoryBudget, FailsOnlyWhatTheSystemCannotBack) {
  EXPECT_NO_THROW(EnsureMemoryFor(1 << 20));
  const uint64_t available = AvailableMemoryBytes();
  if (available == 0) GTEST_SKIP() << "the system does not say how much is available";
  EXPECT_THROW(EnsureMemoryFor(available), std::bad_alloc);
  EXPECT_NO_THROW(EnsureMemoryFor(available / 2));
}

TEST(MemoryBudget, EnginesRefuseToHoldMoreThanTheMachineHas) {
  constexpr int32_t Largest = 1073741823;  // the largest accepted window
  // Twelve bytes for each of the 2W+1 bins: 2147483647 bins, the most an int32_t can count, make
  // 25769803764 bytes, just under 24 GiB.
  const uint64_t engineBytes = (2 * uint64_t{Largest} + 1) * 12;
  const uint64_t available = AvailableMemoryBytes();
  if (available == 0 || engineBytes <= available / 4 * 3)
    GTEST_SKIP() << "this machine could back the largest window";
  int32_t refused = -1;
  EXPECT_THROW(ScaledCorrelogram(1, Largest, Largest, refused), std::bad_alloc);
  EXPECT_THROW(ClassicCorrelogram(Largest, Largest, refused), std::bad_alloc);
}

}  // namespace

namespace {

// Sets CORRELOGRAM_AVAILABLE_MEMORY for one test, and unsets it after.
class AvailableMemory {
 public:
  // Replaces a value already set. The destructor removes the variable and restores nothing, so an
  // object nested inside another's lifetime would end the outer one's figure too.
  explicit AvailableMemory(const char* value) { setenv("CORRELOGRAM_AVAILABLE_MEMORY", value, 1); }
  ~AvailableMemory() { unsetenv("CORRELOGRAM_AVAILABLE_MEMORY"); }
};

constexpr uint64_t MiB = uint64_t{1} << 20;

TEST(MemoryBudget, TheEnvironmentMayStandInForTheSystemsFigure) {
  // Suffixes count in powers of 1024 in either case: 64K is 65536 and 2g is 2147483648. An unknown
  // suffix, a minus sign or a number past 64 bits makes the whole text count as unset.
  const struct {
    const char* text;
    uint64_t bytes;  // 0: not a figure, the system's counts
  } cases[] = {{"1000", 1000},        {"64K", 64 << 10}, {"3M", 3 * MiB},
               {"2g", uint64_t{2} << 30}, {"12x", 0},       {"-5", 0},
               {"", 0},               {"99999999999999999999", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const AvailableMemory set(c.text);
    const MemoryBudget budget = CurrentMemoryBudget();
    EXPECT_EQ(budget.fromEnvironment, c.bytes != 0);
    if (c.bytes != 0) {
      EXPECT_EQ(budget.available, c.bytes);
      // A quarter stays free: 1000 bytes available leave a budget of 750.
      EXPECT_EQ(budget.budget, c.bytes - c.bytes / 4);
    }
  }
  // Set, it checks requests of every size.
  const AvailableMemory set("4K");
  // The budget of 4096 bytes is 3072, and the limit itself is still allowed; one byte more is
  // refused.
  EXPECT_NO_THROW(EnsureMemoryFor(3 << 10));
  EXPECT_THROW(EnsureMemoryFor((3 << 10) + 1), std::bad_alloc);
}

TEST(MemoryEstimate, ThePeakIsTheCallsPiecesAndTheLargerPhase) {
  MemoryEstimate estimate;
  estimate.Add("results", 100 * MiB, MemoryCause::Window, MemoryPhase::Call);
  estimate.Add("engines", 30 * MiB, MemoryCause::TrialLength, MemoryPhase::Run);
  estimate.Add("samples", 20 * MiB, MemoryCause::Samples, MemoryPhase::Run);
  EXPECT_EQ(estimate.PeakBytes(), 150 * MiB);
  estimate.Add("copies", 40 * MiB, MemoryCause::Pairs, MemoryPhase::Finish);
  EXPECT_EQ(estimate.PeakBytes(), 150 * MiB);  // the run's 50 MiB are more
  estimate.Add("copies", 20 * MiB, MemoryCause::Pairs, MemoryPhase::Finish);
  EXPECT_EQ(estimate.PeakBytes(), 160 * MiB);  // now the finish's 60 MiB
  EXPECT_EQ(estimate.LargestCause(), MemoryCause::Window);
  // Only the pieces alive at the peak are listed: the run's engines and samples drop out, and the
  // two entries named copies merge into one.
  EXPECT_EQ(estimate.Breakdown(), "results 100.0 MiB, copies 60.0 MiB");
  // Absurd requests stay absurdly large.
  estimate.Add("more", SaturatingProduct(uint64_t{1} << 40, uint64_t{1} << 40),
               MemoryCause::Pairs, MemoryPhase::Call);
  // The product of 2^80 saturates, and adding it to the other pieces must saturate too instead of
  // wrapping to a small peak that would pass.
  EXPECT_EQ(estimate.PeakBytes(), UINT64_MAX);
  EXPECT_EQ(estimate.LargestCause(), MemoryCause::Pairs);
}

TEST(MemoryEstimate, ResultsAreCausedByTheLargerOfWindowAndPairs) {
  MemoryEstimate window, pairs;
  AddResultArrays(window, "results", 3, 10, 1001, 8, MemoryPhase::Call);
  AddResultArrays(pairs, "results", 3, 5000, 1001, 8, MemoryPhase::Call);
  EXPECT_EQ(window.PeakBytes(), 3u * 10 * 1001 * 8);
  // 10 is less than 1001, so the window is to blame; 5000 is more, so the pairs are.
  EXPECT_EQ(window.LargestCause(), MemoryCause::Window);
  EXPECT_EQ(pairs.LargestCause(), MemoryCause::Pairs);
}

TEST(MemoryEstimate, ACallBeyondTheBudgetIsRefusedNamingItsCause) {
  MemoryEstimate estimate;
  // The phase is left to its default. Either way these 6 MiB join the 2 MiB held for the whole
  // call, for a peak of 8 MiB.
  estimate.Add("the engines", 6 * MiB, MemoryCause::TrialLength);
  estimate.Add("the results", 2 * MiB, MemoryCause::Window, MemoryPhase::Call);
  {
    const AvailableMemory set("8M");  // a budget of 6 MiB
    try {
      RequireMemoryFor(estimate);
      ADD_FAILURE() << "not refused";
    } catch (const MemoryRefused& refused) {
      EXPECT_EQ(refused.Cause(), MemoryCause::TrialLength);
      EXPECT_EQ(refused.MessageNaming("T = 5"),
                "out of memory for T = 5: the call would hold 8.0 MiB at its peak (the engines "
                "6.0 MiB, the results 2.0 MiB), more than the 6.0 MiB it may take (three "
                "quarters of the 8.0 MiB available by CORRELOGRAM_AVAILABLE_MEMORY)");
    }
  }
  const AvailableMemory set("11M");  // a budget of 8.25 MiB
  EXPECT_NO_THROW(RequireMemoryFor(estimate));
}

}  // namespace

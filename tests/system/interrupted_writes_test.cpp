// Longer runs: QDATA_KILLS=1000 QDATA_FAULTS=200 scripts/test -L system

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "platform/files.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

// Writes numbered texts to a list of stores, ends or disturbs the session at a chosen disk change
// or read, then starts again and compares what the stores read back. A number fixes both id and
// text, so a check needs nothing but the number. An undisturbed session under a counting
// FaultInjector first tells how many points there are to strike; each trial then picks one and
// writes numbers not used before in its folder. How strict a check is depends on whether the write
// was known to be finished before the end came.
Text Id(int number) { return "id" + Dvn::IntToString(number); }
// The length varies with the number, from no filler to 1800 characters: 8 gives "text 8" and 300
// more, since 8 % 7 is 1.
Text TextOf(int number) { return "text " + Dvn::IntToString(number) + std::string(number % 7 * 300, 'x'); }

class InterruptedWritesTest : public AllStoresTest {
 protected:
  static constexpr int kPerBatch = 4;

  InterruptedWritesTest() { logging::SetMinLogLevel(logging::kError); }

  // Gives, per store, those whose write said that they are stored.
  std::multimap<const StoreProbe*, int> WriteBatch(int first) {
    std::multimap<const StoreProbe*, int> promised;
    for (int number = first; number < first + kPerBatch; ++number) {
      for (const StoreProbe& store : stores) {
        if (store.write(Id(number), TextOf(number)) && store.writesAtOnce) promised.emplace(&store, number);
      }
    }
    // Without this wait a caller could count a batch as committed while workers still had it to
    // write.
    WaitForWorkers();
    return promised;
  }

  void ExpectStored(int number) {
    for (const StoreProbe& store : stores) EXPECT_EQ(store.read(Id(number)), TextOf(number)) << store.name;
  }
  void ExpectStoredUnlessInWAL(int number) {
    for (const StoreProbe& store : stores) {
      if (RawDB(store.files.front()).Value("pragma journal_mode") == "wal") {
        // A missing text passes, as value_or puts the expected one in its place; a cut or altered
        // text still fails.
        EXPECT_EQ(store.read(Id(number)).value_or(TextOf(number)), TextOf(number)) << store.name;
      } else {
        EXPECT_EQ(store.read(Id(number)), TextOf(number)) << store.name;
      }
    }
  }
  void ExpectWholeOrMissing(int number) {
    for (const StoreProbe& store : stores)
      EXPECT_EQ(store.read(Id(number)).value_or(TextOf(number)), TextOf(number)) << store.name;
  }

  std::mt19937 random{20'240'229};
};

TEST_F(InterruptedWritesTest, AKilledProcessOrAPowerCutLosesNothingThatWasCommitted) {
  constexpr int kBatches = 3;
  constexpr int kKillsPerFolder = 25;
  // A shared mapping stays common to a process and its forks, so progress noted by a session that
  // is then killed can still be read here.
  const std::shared_ptr<void> shared(
      mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0),
      [](void* memory) { munmap(memory, sizeof(int)); });
  volatile int& committedEnd = *static_cast<int*>(shared.get());
  const auto session = [&](int first) {
    StartAll();
    for (int batch = 0; batch < kBatches; ++batch, first += kPerBatch) {
      WriteBatch(first);
      committedEnd = first + kPerBatch;
    }
    Stop();
  };

  // The first start makes many more changes than the later ones.
  int64_t changes[2];
  for (const int later : {0, 1}) {
    const FaultInjector counter;
    session(later * kBatches * kPerBatch);
    changes[later] = counter.Changes();
  }

  for (const Fault end : {Fault::kKill, Fault::kPowerCut}) {
    TrialRunner runner;
    std::vector<int> committed;
    for (int trial = 0, first = 0; trial < Trials("QDATA_KILLS", 12);
         ++trial, first += kBatches * kPerBatch) {
      const bool later = trial % kKillsPerFolder != 0;
      // Gives 0 to changes - 1, so the count must not be zero.
      const int64_t at = random() % changes[later];
      runner.Run("trial " + std::to_string(trial) +
                     (end == Fault::kKill ? ", killed at " : ", power cut at ") + std::to_string(at),
                 [&] {
                   if (!later) {
                     ASSERT_TRUE(dvn_fs_rmdirs(DataDir()) && Dvn::CFileName(DataDir()).CreateFolders());
                     committed.clear();
                   }
                   // The second kind of end begins again at number 0 while this still holds a late
                   // number, which would make unwritten texts count as committed.
                   committedEnd = first;
                   ASSERT_TRUE(RunAndEnd(end, at, [&] { session(first); }));
                   // A power cut may take the last commits of a file in WAL mode, those of this session.
                   std::vector<int> cut;
                   for (int number = first; number < committedEnd; ++number)
                     (end == Fault::kPowerCut ? cut : committed).push_back(number);

                   StartAll();
                   for (const int number : committed) ExpectStored(number);
                   for (const int number : cut) ExpectStoredUnlessInWAL(number);
                   // With first at 12 and an end in the second batch, committedEnd is 16: 12 to 15
                   // were committed, and 16 to 23 may be whole or missing.
                   for (int number = committedEnd; number < first + kBatches * kPerBatch; ++number)
                     ExpectWholeOrMissing(number);
                   // What was there is there from now on.
                   for (const int number : cut) {
                     // A number that some store lost joins no list, so later trials in this folder
                     // do not ask for it.
                     if (std::ranges::all_of(stores, [&](const StoreProbe& store) {
                           return store.read(Id(number)) == TextOf(number);
                         }))
                       committed.push_back(number);
                   }
                   Stop();
                   ExpectSoundFiles();
                   ExpectNothingSetAside();
                 });
    }
  }
}

// One test for each kind of fault, so that the long runs spread them over the cores.
class AFailingDiskTest : public InterruptedWritesTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(AFailingDiskTest, CostsOnlyTheWritesThatItRefused) {
  // With the start and the stop, since a store that takes a failing disk for a damaged file would delete it.
  const auto session = [&](int first) {
    StartAll();
    const auto promised = WriteBatch(first);
    for (const StoreProbe& store : stores) store.heartBeat();
    Stop();
    return promised;
  };
  // Numbers 0 to 7 are written with no fault, and every trial must find them again.
  session(0);
  session(kPerBatch);
  int first = 2 * kPerBatch;

  const Fault fault = GetParam();
  TrialRunner runner;
  // Built in place because an empty optional would count nothing.
  std::optional<FaultInjector> injector(std::in_place);
  session(first += kPerBatch);
  const int64_t points = StrikesReads(fault) ? injector->Reads() : injector->Changes();
  const int trials = Trials("QDATA_FAULTS", 3);
  for (int trial = 0; trial < trials; ++trial) {
    // Spreads the trials evenly, each at a random place in its own share: with 90 points and 3
    // trials, trial 1 drawing 30 strikes at (90 + 30) / 3 = 40, within 30 to 59.
    const int64_t at = (trial * points + random() % points) / trials;
    runner.Run("fault " + std::to_string(static_cast<int>(fault)) + " at " + std::to_string(at), [&] {
      injector.emplace(fault, at);
      const auto promised = session(first += kPerBatch);
      // The fault must be lifted before the restart, or the checks themselves would meet it.
      injector.reset();

      StartAll();
      for (int number = 0; number < 2 * kPerBatch; ++number) ExpectStored(number);
      for (const auto& [store, number] : promised)
        EXPECT_EQ(store->read(Id(number)), TextOf(number)) << store->name;
      for (int number = first; number < first + kPerBatch; ++number) ExpectWholeOrMissing(number);
      Stop();
      ExpectSoundFiles();
      ExpectNothingSetAside();
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Each, AFailingDiskTest, ::testing::ValuesIn(kDiskFaults), [](const auto& info) {
  return "Fault" + std::to_string(static_cast<int>(info.param));
});

}  // namespace
}  // namespace qoro_data::test

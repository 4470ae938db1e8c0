// Longer runs: QDATA_KILLS=1000 QDATA_FAULTS=200 scripts/test -L system

#include <sys/mman.h>

#include <atomic>
#include <random>

#include "platform/files.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

Text Id(int number) { return "id" + Dvn::IntToString(number); }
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
    WaitForWorkers();
    return promised;
  }

  void ExpectStored(int number) {
    for (const StoreProbe& store : stores) EXPECT_EQ(store.read(Id(number)), TextOf(number)) << store.name;
  }
  void ExpectWholeOrMissing(int number) {
    for (const StoreProbe& store : stores)
      EXPECT_EQ(store.read(Id(number)).value_or(TextOf(number)), TextOf(number)) << store.name;
  }

  std::mt19937 random{20'240'229};
};

TEST_F(InterruptedWritesTest, AKilledProcessLosesNothingThatWasCommitted) {
  constexpr int kBatches = 3;
  constexpr int kKillsPerFolder = 25;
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

  std::vector<int> committed;
  for (int trial = 0, first = 0; trial < Trials("QDATA_KILLS", 12) && !HasFailure();
       ++trial, first += kBatches * kPerBatch) {
    const bool later = trial % kKillsPerFolder != 0;
    if (!later) {
      ASSERT_TRUE(dvn_fs_rmdirs(DataDir()) && Dvn::CFileName(DataDir()).CreateFolders());
      committed.clear();
    }
    const int64_t at = random() % changes[later];
    SCOPED_TRACE("trial " + std::to_string(trial) + ", killed at " + std::to_string(at));
    committedEnd = first;
    ASSERT_TRUE(RunAndKill(at, [&] { session(first); }));
    for (int number = first; number < committedEnd; ++number) committed.push_back(number);

    StartAll();
    for (const int number : committed) ExpectStored(number);
    for (int number = committedEnd; number < first + kBatches * kPerBatch; ++number)
      ExpectWholeOrMissing(number);
    Stop();
    ExpectSoundFiles();
  }
}

TEST_F(InterruptedWritesTest, AFailingDiskCostsOnlyTheWritesThatItRefused) {
  // With the start and the stop, since a store that takes a failing disk for a damaged file would delete it.
  const auto session = [&](int first) {
    StartAll();
    const auto promised = WriteBatch(first);
    for (const StoreProbe& store : stores) store.heartBeat();
    Stop();
    return promised;
  };
  session(0);
  session(kPerBatch);
  int first = 2 * kPerBatch;

  for (const Fault fault : kDiskFaults) {
    std::optional<FaultInjector> injector(std::in_place);
    session(first += kPerBatch);
    const int64_t points = StrikesReads(fault) ? injector->Reads() : injector->Changes();
    const int trials = Trials("QDATA_FAULTS", 3);
    for (int trial = 0; trial < trials && !HasFailure(); ++trial) {
      const int64_t at = (trial * points + random() % points) / trials;
      SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at " + std::to_string(at));
      injector.emplace(fault, at);
      const auto promised = session(first += kPerBatch);
      injector.reset();

      StartAll();
      for (int number = 0; number < 2 * kPerBatch; ++number) ExpectStored(number);
      for (const auto& [store, number] : promised)
        EXPECT_EQ(store->read(Id(number)), TextOf(number)) << store->name;
      for (int number = first; number < first + kPerBatch; ++number) ExpectWholeOrMissing(number);
      Stop();
      ExpectSoundFiles();
    }
  }
}

}  // namespace
}  // namespace qoro_data::test

// Longer runs: QDATA_FAULTS=200 scripts/test -L system

#include <random>

#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

Text Id(int number) { return "id" + Dvn::IntToString(number); }
// The number is a word of its own, which finds just this text.
Text TextOf(int number) {
  return "text w" + Dvn::IntToString(number) + " " + std::string(number % 5 * 400, 'x');
}

class FailedStatementsTest : public AllStoresTest {
 protected:
  static constexpr int kPerBatch = 4;

  FailedStatementsTest() { logging::SetMinLogLevel(logging::kError); }

  // Gives, per store, those whose write said that they are stored.
  std::multimap<const StoreProbe*, int> Session(int first) {
    StartAll();
    std::multimap<const StoreProbe*, int> promised;
    for (int number = first; number < first + kPerBatch; ++number) {
      for (const StoreProbe& store : stores) {
        if (store.write(Id(number), TextOf(number)) && store.writesAtOnce) promised.emplace(&store, number);
      }
    }
    HeartBeatAll();
    Stop();
    return promised;
  }

  // Search finds a text only where reading does, and reading gives it whole or not at all.
  void ExpectFoundOnlyWhereStored(const StoreProbe& store, int number) {
    const std::optional<Text> text = store.read(Id(number));
    EXPECT_EQ(text.value_or(TextOf(number)), TextOf(number)) << store.name << " " << number;
    hits = 0;
    store.search("w" + Dvn::IntToString(number));
    WaitForWorkers();
    EXPECT_LE(hits.load(), text ? 1u : 0u) << store.name << " " << number;
  }

  std::mt19937 random{20'261'229};
};

TEST_F(FailedStatementsTest, ABatchUnderOneFailedReadOrWriteKeepsWhatItPromisedAndFindsOnlyWhatIsStored) {
  Session(0);
  int first = kPerBatch;
  TrialRunner runner;
  for (const Fault fault : {Fault::kOneReadError, Fault::kOneIOError}) {
    std::optional<FaultInjector> injector(std::in_place);
    Session(first += kPerBatch);
    const int64_t points = StrikesReads(fault) ? injector->Reads() : injector->Changes();
    injector.reset();
    const int trials = Trials("QDATA_FAULTS", 3);
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = (trial * points + random() % points) / trials;
      runner.Run("fault " + std::to_string(static_cast<int>(fault)) + " at " + std::to_string(at), [&] {
        injector.emplace(fault, at);
        const auto promised = Session(first += kPerBatch);
        injector.reset();

        StartAll();
        for (const auto& [store, number] : promised)
          EXPECT_EQ(store->read(Id(number)), TextOf(number)) << store->name;
        for (const StoreProbe& store : stores) {
          for (int number = first; number < first + kPerBatch; ++number)
            ExpectFoundOnlyWhereStored(store, number);
          for (int number = 0; number < kPerBatch; ++number)
            EXPECT_EQ(store.read(Id(number)), TextOf(number)) << store.name;
        }
        Stop();
        ExpectSoundFiles();
        ExpectNothingSetAside();
      });
    }
  }
}

// Each insert into the mail table then fails through its index's trigger, until the index is made again.
TEST_F(FailedStatementsTest, MailKeepsWhatItHeldAndStoresAgainOnceItsDamagedIndexIsMadeAgain) {
  Session(0);
  StoreProbe& mail = Store("mail");
  for (const char* table : {"qoro_mail_index_segdir", "qoro_mail_index_docsize"})
    DamageTable(mail.files.front(), table);

  StartAll();
  // The first write meets the damage, which the heart beat then repairs.
  mail.write(Id(kPerBatch), TextOf(kPerBatch));
  HeartBeatAll();
  for (int number = kPerBatch + 1; number < 3 * kPerBatch; ++number) mail.write(Id(number), TextOf(number));
  WaitForWorkers();
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted);
    if (restarted) {
      Stop();
      StartAll();
    }
    for (int number = 0; number < 3 * kPerBatch; ++number) {
      if (number == kPerBatch) continue;
      EXPECT_EQ(mail.read(Id(number)), TextOf(number)) << number;
      hits = 0;
      mail.search("w" + Dvn::IntToString(number));
      WaitForWorkers();
      EXPECT_EQ(hits.load(), 1u) << number;
    }
  }
  Stop();
  ExpectSoundFiles();
  ExpectNothingSetAside();
}

}  // namespace
}  // namespace qoro_data::test

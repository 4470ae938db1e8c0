// Longer runs: QDATA_FAULTS=200 scripts/test -L system

#include <filesystem>
#include <random>

#include "qdata/calendar/calendar_data.h"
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

  // Search finds a text only where reading does, and reading gives it whole or not at all. The stores that
  // index what they keep find it wherever reading does; the phone's index is the host's copy, which the
  // host fills.
  void ExpectFoundOnlyWhereStored(const StoreProbe& store, int number) {
    const std::optional<Text> text = store.read(Id(number));
    EXPECT_EQ(text.value_or(TextOf(number)), TextOf(number)) << store.name << " " << number;
    hits = 0;
    store.search("w" + Dvn::IntToString(number));
    WaitForWorkers();
    constexpr std::string_view kIndexWhatTheyKeep[] = {"chat", "mail", "calendar"};
    if (std::ranges::find(kIndexWhatTheyKeep, store.name) == std::end(kIndexWhatTheyKeep)) {
      EXPECT_LE(hits.load(), text ? 1u : 0u) << store.name << " " << number;
    } else {
      EXPECT_EQ(hits.load(), text ? 1u : 0u) << store.name << " " << number;
    }
  }

  std::mt19937 random{20'261'229};
};

TEST_F(FailedStatementsTest, ABatchUnderOneFailedReadOrWriteKeepsWhatItPromisedAndFindsOnlyWhatIsStored) {
  Session(0);
  int first = kPerBatch;
  TrialRunner runner;
  for (const Fault fault :
       {Fault::kOneReadError, Fault::kOneIOError, Fault::kOneShortRead, Fault::kOneCipherFailure}) {
    std::optional<FaultInjector> injector(std::in_place);
    Session(first += kPerBatch);
    const int64_t points = FaultInjector::Points(fault);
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

// A queued write that meets a failed cipher, or damage that the repair mends, runs again in its place: a
// later write of the same row, in a batch of its own, stays the last, also when the store is closed before
// its heart beat.
TEST_F(FailedStatementsTest, KeptWritesRunAgainInTheirPlaceAndSurviveACloseBeforeTheHeartBeat) {
  constexpr std::string_view kKeeping[] = {"mail"};
  using Promised = std::map<std::pair<const StoreProbe*, int>, Text>;
  std::optional<FaultInjector> injector;
  // Gives what each write that answered true left as the row's last text. The fault, if any, strikes among
  // the writes and the close.
  const auto session = [&](int first, Fault fault = Fault::kNone, int64_t at = 0) {
    StartAll();
    injector.emplace(fault, at);
    Promised promised;
    for (const char* again : {"", " again"}) {
      for (int number = first; number < first + kPerBatch; ++number) {
        for (const std::string_view name : kKeeping) {
          StoreProbe& store = Store(name);
          const Text text = TextOf(number) + again;
          if (store.write(Id(number), text)) promised[{&store, number}] = text;
        }
      }
      // The next write sends the batch, as a host's does once it is due.
      clock.Advance(std::chrono::seconds(15));
    }
    Stop();
    return promised;
  };
  const auto expectPromised = [&](const Promised& promised) {
    StartAll();
    for (const auto& [row, text] : promised)
      EXPECT_EQ(row.first->read(Id(row.second)), text) << row.first->name;
    Stop();
    ExpectNothingSetAside();
  };

  int first = 0;
  session(first);
  const int64_t points = FaultInjector::Points(Fault::kOneCipherFailure);
  injector.reset();
  ASSERT_GT(points, 0);
  TrialRunner runner;
  const int trials = Trials("QDATA_FAULTS", 3);
  for (int trial = 0; trial < trials; ++trial) {
    const int64_t at = (trial * points + random() % points) / trials;
    runner.Run("cipher failure at " + std::to_string(at), [&] {
      const Promised promised = session(first += kPerBatch, Fault::kOneCipherFailure, at);
      injector.reset();
      expectPromised(promised);
    });
  }
  runner.Run("damaged index", [&] {
    DamageTable(Store("mail").files.front(), "qoro_mail_index_segdir");
    const Promised promised = session(first += kPerBatch);
    injector.reset();
    expectPromised(promised);
  });
}

// Each insert into the mail table then fails through its index's trigger, until the index is made again.
TEST_F(FailedStatementsTest, MailKeepsWhatItHeldAndStoresAgainOnceItsDamagedIndexIsMadeAgain) {
  Session(0);
  StoreProbe& mail = Store("mail");
  for (const char* table : {"qoro_mail_index_segdir", "qoro_mail_index_docsize"})
    DamageTable(mail.files.front(), table);

  StartAll();
  // The first write meets the damage, which the heart beats then repair: the first sends the repair of the
  // index to the worker, and the second opens the file again.
  mail.write(Id(kPerBatch), TextOf(kPerBatch));
  HeartBeatAll();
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

// Calendar files in the clear, as an older version left them, converted while the process is killed.
TEST_F(FailedStatementsTest, APlainCalendarFileKeepsEveryRecordWhenItsConversionIsKilledAtAnyStep) {
  namespace fs = std::filesystem;
  StoreProbe& calendar = Store("calendar");
  const DBFile file = calendar.files.front();
  StartAll();
  for (int number = 0; number < kPerBatch; ++number) ASSERT_TRUE(calendar.write(Id(number), TextOf(number)));
  Stop();
  ASSERT_TRUE(ExportDatabaseOver(file, {file.path}));
  ASSERT_TRUE(IsPlainDatabase(file.path));
  // Another one whose last commit lies in its log.
  const DBFile calls = calendar.files.back();
  const AutoCall_s logged{"only in the log", 1, 2, 0, 3};
  ASSERT_TRUE(ExportDatabaseOver(calls, {calls.path}));
  RawDB({calls.path}).Rows("pragma journal_mode=wal;");
  const std::string before = ReadFile(calls.path);
  std::string log;
  {
    RawDB plain({calls.path});
    plain.Rows("pragma wal_autocheckpoint=0;");
    plain.Run("insert into qoro_calendar_auto_call_table values ('only in the log', 1, 2, 0, 3);");
    log = ReadFile(calls.path + "-wal");
  }
  WriteFile(calls.path, before);
  WriteFile(calls.path + "-wal", log);
  fs::copy(DataDir().str(), folder.Path("old").str(), fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("old").str(), DataDir().str(), fs::copy_options::recursive);
  };

  // The module and the calendar alone, so that the points are those of the conversion.
  const auto start = [&] {
    ASSERT_TRUE(StartModule());
    calendar.open();
  };
  std::vector<int64_t> points;
  int64_t changes = 0;
  {
    const FaultInjector counter;
    start();
    Stop();
    points = FaultInjector::NameChanges();
    changes = FaultInjector::Changes();
  }
  ASSERT_GT(changes, 0);
  const int trials = Trials("QDATA_KILLS", 3);
  for (int trial = 0; trial < trials; ++trial)
    points.push_back((trial * changes + random() % changes) / trials);

  TrialRunner runner;
  for (const int64_t at : points) {
    runner.Run("killed at " + std::to_string(at) + " of " + std::to_string(changes), [&] {
      restore();
      ASSERT_TRUE(RunAndKill(at, [&] {
        start();
        Stop();
      }));
      start();
      for (int number = 0; number < kPerBatch; ++number) {
        EXPECT_EQ(calendar.read(Id(number)), TextOf(number)) << number;
        hits = 0;
        calendar.search("w" + Dvn::IntToString(number));
        WaitForWorkers();
        EXPECT_EQ(hits.load(), 1u) << number;
      }
      AutoCall_s call;
      EXPECT_TRUE(client().GetCalendarDBData()->GetAutoCall(logged.event_id, &call));
      EXPECT_EQ(call, logged);
      Stop();
      EXPECT_FALSE(IsPlainDatabase(file.path));
      EXPECT_FALSE(IsPlainDatabase(calls.path));
      ExpectNothingSetAside();
    });
  }
}

}  // namespace
}  // namespace qoro_data::test

// Longer runs: QDATA_KILLS=1000 QDATA_FAULTS=200 scripts/test -L system

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/files.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "support/file_checks.h"
#include "system/all_stores.h"
#include "system/faults.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;

class KeysAndPhoneTest : public AllStoresTest {
 protected:
  KeysAndPhoneTest() { logging::SetMinLogLevel(logging::kError); }

  static Text KeyFile() { return Dvn::GetKeyFolder() + "/randomkey"; }

  // The stores whose files the module keys with its own key.
  std::vector<StoreProbe*> KeyedStores() {
    return {&Store("properties"), &Store("meeting"), &Store("calendar")};
  }

  void StartKeyedStores() {
    StartModule();
    for (StoreProbe* store : KeyedStores()) store->open();
    WaitForWorkers();
  }

  // Every file of those stores that is there opens under the key that a start reads now.
  void ExpectKeyedFilesOpen() {
    const SecretText key = ReadFile(KeyFile());
    EXPECT_EQ(key.GetLength(), 44u);
    for (StoreProbe* store : KeyedStores()) {
      for (const DBFile& file : store->files) {
        if (!FileHasData(file.path)) continue;
        EXPECT_EQ(RawDB({file.path, key}).Value("pragma integrity_check"), "ok") << file.path;
      }
    }
  }

  // Gives at most `trials` of `points`, spread over them.
  static std::vector<int64_t> Spread(const std::vector<int64_t>& points, int trials) {
    if (static_cast<int>(points.size()) <= trials) return points;
    std::vector<int64_t> chosen;
    for (int trial = 0; trial < trials; ++trial) chosen.push_back(points[trial * points.size() / trials]);
    return chosen;
  }

  // Text messages in one session that the store lists, where the host's refill looks for them.
  ISipCallDataManager& PhoneStore() { return *client().GetSipCallDataStorage(); }
  IQoroPBXData& PhoneIndex() { return *client().GetPBXData(); }
  void StartPhone() {
    StartModule();
    Store("phone").open();
    WaitForWorkers();
  }
  void WriteText(const Text& id) {
    qSipMessageSessionItemData session;
    session.session_id = "s";
    ASSERT_TRUE(PhoneStore().AddMessageSession(session));
    qSipMessageItemData message;
    message.message_id = id;
    message.session_id = "s";
    message.msg_text = "wiped words";
    ASSERT_TRUE(PhoneStore().GetMessageTableOfSession("s")->AddMessage(&message));
    // It may be closed, or not take it.
    PhoneIndex().AddMessageItem(&message);
  }
  // The refill that the index asks for, then a search checked against the store.
  void ExpectFoundAsStored() {
    if (PhoneIndex().IsIndexDBNewlyCreated()) {
      ASSERT_TRUE(PhoneIndex().MigrateMsgDataForLocalSearchIndex());
    }
    RecordList<qSipMessageItemData> stored;
    PhoneStore().GetMessageTableOfSession("s")->QueryAllMessages(stored);
    hits = 0;
    Store("phone").search("wiped");
    WaitForWorkers();
    EXPECT_EQ(hits.load(), stored.size());
  }

  std::mt19937 random{20'261'229};
};

TEST_F(KeysAndPhoneTest, TheKeyOutlivesAPowerCutAtItsCreationAndAfterARenameCutShort) {
  int folders = 0;
  // A key folder whose parents are missing; or one in place, with a key renamed into it that a process
  // ended before syncing: its draft may come back.
  const auto layOut = [&](bool cutShort) {
    ASSERT_TRUE(dvn_fs_rmdirs(DataDir()) && Dvn::CFileName(DataDir()).CreateFolders());
    Dvn::SetKeyFolder(folder.Path("keys" + std::to_string(++folders) + "/a/b"));
    if (cutShort) fs::create_directories(Dvn::GetKeyFolder().str());
  };
  const auto session = [&](bool cutShort) {
    if (cutShort) {
      WriteFile(KeyFile() + ".new", "q2K7Rj0w1cJ8Yy3X5v4uTtS6aZbNm9LpOoIiEeHhGg0=");
      ASSERT_EQ(rename((KeyFile() + ".new").c_str(), KeyFile().c_str()), 0);
    }
    StartKeyedStores();
    for (StoreProbe* store : KeyedStores()) store->write("id", "text");
    WaitForWorkers();
    Stop();
  };

  int64_t changes = 0;
  {
    layOut(false);
    const FaultInjector counter;
    session(false);
    changes = counter.Changes();
  }
  TrialRunner runner;
  for (const bool cutShort : {false, true}) {
    for (int trial = 0; trial < Trials("QDATA_KILLS", 4); ++trial) {
      const int64_t at = (trial * changes + random() % changes) / Trials("QDATA_KILLS", 4);
      runner.Run((cutShort ? "renamed key, power cut at " : "new key, power cut at ") + std::to_string(at),
                 [&] {
                   layOut(cutShort);
                   ASSERT_TRUE(RunAndEnd(Fault::kPowerCut, at, [&] { session(cutShort); }));
                   StartKeyedStores();
                   Stop();
                   ExpectKeyedFilesOpen();
                   ExpectNothingSetAside();
                 });
    }
  }
}

TEST_F(KeysAndPhoneTest, AJournalThatTheSystemRefusesAtTheOpenSetsNothingAside) {
  StartKeyedStores();
  for (StoreProbe* store : {&Store("properties"), &Store("meeting")}) ASSERT_TRUE(store->write("id", "text"));
  Stop();
  for (StoreProbe* store : {&Store("properties"), &Store("meeting")}) LeaveHotJournal(store->files.front());

  SetOpenFailsHook([](const char* path) { return std::string_view(path).ends_with("-journal"); });
  StartKeyedStores();
  Stop();
  SetOpenFailsHook(nullptr);
  ExpectNothingSetAside();

  StartKeyedStores();
  for (StoreProbe* store : {&Store("properties"), &Store("meeting")}) EXPECT_EQ(store->read("id"), "text");
  Stop();
  ExpectNothingSetAside();
}

// The phone store's carry-overs, killed at each rename and unlink, and the next start.
TEST_F(KeysAndPhoneTest, APhoneCarryOverKilledAtEachRenameOrUnlinkKeepsTheHistory) {
  constexpr int kItems = 5;
  StoreProbe& phone = Store("phone");
  StartModule();
  phone.open();
  for (int i = 0; i < kItems; ++i) ASSERT_TRUE(phone.write("id" + Dvn::IntToString(i), "text"));
  Stop();
  const DBFile current = phone.files.front();
  const DBFile kept{DataPath("kept"), current.key};
  ASSERT_TRUE(MoveDatabase(current.path, kept.path));
  RemoveDatabase(phone.files.back().path);

  const struct {
    const char* older;
    const char* newer;
  } roads[] = {{"qoro.sip.enc.db", "qoro.sip.enc2.db"}, {"qoro.sip.enc2.db", "qoro.sip.enc3.db"}};
  for (const auto& road : roads) {
    const bool toEnc3 = road.newer == std::string_view("qoro.sip.enc3.db");
    SipDBInitInfo keys = PhoneKeys(kSipMainDB);
    if (!toEnc3) keys.enc3KeyInfo = {};
    const SecretText olderKey = toEnc3 ? keys.enc2KeyInfo->key : keys.encKeyInfo->key;
    const auto layOut = [&] {
      for (const char* name :
           {"qoro.sip.enc.db", "qoro.sip.enc2.db", "qoro.sip.enc3.db", "qoro.sip.enc3.db.rekeyed"})
        RemoveDatabase(PhoneFile(name));
      ASSERT_TRUE(ExportDatabase(kept, {PhoneFile(road.older), olderKey}));
    };
    const auto start = [&] {
      StartModule();
      SecretText keyInUse;
      client().GetSipCallDataStorage()->Initialize(keys, keyInUse);
      Stop();
    };

    std::vector<int64_t> points;
    {
      layOut();
      const FaultInjector counter;
      start();
      points = FaultInjector::NameChanges();
    }
    TrialRunner runner;
    for (const int64_t at : Spread(points, Trials("QDATA_KILLS", 4))) {
      runner.Run(std::string(road.older) + ", killed at " + std::to_string(at), [&] {
        layOut();
        ASSERT_TRUE(RunAndKill(at, start));
        StartModule();
        // With both generations there, a phrase that opens neither deletes none.
        if (FileHasData(PhoneFile(road.older)) && FileHasData(PhoneFile(road.newer))) {
          EXPECT_FALSE(client().GetSipCallDataStorage()->InitializeWithFinalPhrase(kJid, "another phrase"));
          EXPECT_TRUE(FileHasData(PhoneFile(road.older)) && FileHasData(PhoneFile(road.newer)));
        }
        SecretText keyInUse;
        ASSERT_TRUE(client().GetSipCallDataStorage()->Initialize(keys, keyInUse));
        for (int i = 0; i < kItems; ++i) EXPECT_EQ(phone.read("id" + Dvn::IntToString(i)), "text") << i;
        Stop();
        EXPECT_FALSE(FileExists(PhoneFile(road.older)));
        ExpectNothingSetAside();
      });
    }
  }
}

// A damaged main file and a ClearAll, each with a search checked against the store.
TEST_F(KeysAndPhoneTest, APhoneSearchFindsWhatTheStoreHasAfterADamagedFileOrAClearAll) {
  StoreProbe& phone = Store("phone");
  const auto found = [&](const Text& keyword) {
    hits = 0;
    phone.search(keyword);
    WaitForWorkers();
    return hits.load();
  };
  const auto fill = [&] {
    ASSERT_TRUE(phone.write("id1", "wiped words"));
    WaitForWorkers();
    ASSERT_EQ(found("wiped"), 1u);
  };
  StartModule();
  phone.open();
  fill();
  ASSERT_TRUE(client().GetSipCallDataStorage()->ClearAll());
  EXPECT_EQ(phone.read("id1"), std::nullopt);
  EXPECT_EQ(found("wiped"), 0u);

  fill();
  Stop();
  WriteFile(phone.files.front().path, std::string(8192, 'x'));
  StartModule();
  phone.open();
  EXPECT_EQ(phone.read("id1"), std::nullopt);
  EXPECT_EQ(found("wiped"), 0u);
  Stop();
}

// A ClearAll killed, or cut short by a power failure, at each of its changes; then a start, and the refill
// that the index asks for.
TEST_F(KeysAndPhoneTest, APhoneClearAllEndedAtAnyChangeLeavesASearchThatFindsWhatTheStoreHas) {
  constexpr int kItems = 3;
  StoreProbe& phone = Store("phone");
  const auto storage = [&] { return client().GetSipCallDataStorage(); };
  const auto start = [&] {
    StartModule();
    phone.open();
    WaitForWorkers();
  };
  // In a session that the store lists, where the host's refill looks for them.
  const auto layOut = [&] {
    for (const DBFile& file : phone.files) RemoveDatabase(file.path);
    start();
    qSipMessageSessionItemData session;
    session.session_id = "s";
    ASSERT_TRUE(storage()->AddMessageSession(session));
    for (int i = 0; i < kItems; ++i) {
      qSipMessageItemData message;
      message.message_id = "id" + Dvn::IntToString(i);
      message.session_id = "s";
      message.msg_text = "wiped words";
      ASSERT_TRUE(storage()->GetMessageTableOfSession("s")->AddMessage(&message));
      ASSERT_TRUE(client().GetPBXData()->AddMessageItem(&message));
    }
    WaitForWorkers();
    Stop();
  };
  const auto clearAll = [&] {
    client().GetSipCallDataStorage()->ClearAll();
    WaitForWorkers();
  };

  int64_t opened = 0;
  int64_t cleared = 0;
  {
    layOut();
    const FaultInjector counter;
    start();
    opened = FaultInjector::Changes();
    clearAll();
    cleared = FaultInjector::Changes();
    Stop();
  }
  ASSERT_GT(cleared, opened);
  std::vector<int64_t> points;
  for (int64_t at = opened; at < cleared; ++at) points.push_back(at);

  TrialRunner runner;
  for (const Fault end : {Fault::kKill, Fault::kPowerCut}) {
    for (const int64_t at : Spread(points, Trials("QDATA_KILLS", 4))) {
      runner.Run((end == Fault::kKill ? "killed at " : "power cut at ") + std::to_string(at), [&] {
        layOut();
        ASSERT_TRUE(RunAndEnd(end, at, [&] {
          start();
          clearAll();
          Stop();
        }));
        start();
        if (client().GetPBXData()->IsIndexDBNewlyCreated()) {
          ASSERT_TRUE(client().GetPBXData()->MigrateMsgDataForLocalSearchIndex());
        }
        RecordList<qSipMessageItemData> stored;
        ASSERT_TRUE(storage()->GetMessageTableOfSession("s")->QueryAllMessages(stored));
        hits = 0;
        phone.search("wiped");
        WaitForWorkers();
        EXPECT_EQ(hits.load(), stored.size());
        Stop();
      });
    }
  }
}

// A ClearAll while another process reads the index or holds its write lock, with texts queued for the index
// or not; then the other process lets go, and a start.
TEST_F(KeysAndPhoneTest, APhoneClearAllBesideAnotherProcessLeavesASearchThatFindsWhatTheStoreHas) {
  const DBFile index = Store("phone").files.back();
  TrialRunner runner;
  for (const char* hold : {"begin; select count(*) from sms_msg_cache_table;", "begin immediate;"}) {
    for (const bool queued : {false, true}) {
      runner.Run(std::string(hold) + (queued ? " with a text queued" : ""), [&] {
        for (const DBFile& file : Store("phone").files) RemoveDatabase(file.path);
        StartPhone();
        WriteText("id0");
        WriteText("id1");
        WaitForWorkers();
        Stop();

        OtherProcess other(index, hold);
        ASSERT_TRUE(other.Holds());
        StartPhone();
        if (queued) WriteText("id2");
        const bool cleared = PhoneStore().ClearAll();
        RecordList<qSipMessageItemData> stored;
        PhoneStore().GetMessageTableOfSession("s")->QueryAllMessages(stored);
        EXPECT_EQ(stored.size(), cleared ? 0u : queued ? 3u : 2u);
        other.LetGo();
        // What the lock refused past the worker's wait runs at the next heart beat, and what came behind it.
        clock.Advance(std::chrono::minutes(1));
        PhoneIndex().HeartBeat();
        WaitForWorkers();
        {
          SCOPED_TRACE("once the other process let go");
          ExpectFoundAsStored();
        }
        Stop();
        StartPhone();
        SCOPED_TRACE("at the next start");
        ExpectFoundAsStored();
        Stop();
      });
    }
  }
}

// One look that fails at each look of the index's Init at its files; the index opens at the next Init, heart
// beat or start, with texts written before and after.
TEST_F(KeysAndPhoneTest, OneFailedLookAtEachLookOfThePhoneIndexInitLeavesASearchThatFindsWhatTheStoreHas) {
  const auto initIndex = [&] { PhoneIndex().Init(PhoneKeys(kSipIndexDB)); };
  const auto startStore = [&] {
    StartModule();
    SecretText keyInUse;
    ASSERT_TRUE(PhoneStore().Initialize(PhoneKeys(kSipMainDB), keyInUse));
  };
  const auto layOut = [&] {
    for (const DBFile& file : Store("phone").files) RemoveDatabase(file.path);
    StartPhone();
    WriteText("id");
    WaitForWorkers();
    Stop();
  };
  layOut();
  std::vector<int64_t> points;
  {
    startStore();
    const FaultInjector counter;
    initIndex();
    points = FaultInjector::StatsOf(".sip.index.");
    WaitForWorkers();
    Stop();
  }
  ASSERT_FALSE(points.empty());

  TrialRunner runner;
  for (const int64_t at : Spread(points, Trials("QDATA_FAULTS", 4))) {
    for (const char* next : {"Init", "heart beat", "start"}) {
      runner.Run("look " + std::to_string(at) + ", opened at the next " + next, [&] {
        layOut();
        startStore();
        {
          const FaultInjector injector(Fault::kOneStatError, at);
          initIndex();
          WaitForWorkers();
        }
        WriteText("before");
        if (next == std::string_view("Init")) {
          initIndex();
        } else if (next == std::string_view("heart beat")) {
          clock.Advance(std::chrono::minutes(1));
          PhoneIndex().HeartBeat();
        } else {
          Stop();
          StartPhone();
        }
        EXPECT_TRUE(PhoneIndex().IsIndexDBReady());
        WriteText("after");
        WaitForWorkers();
        ExpectFoundAsStored();
        Stop();
        StartPhone();
        ExpectFoundAsStored();
        Stop();
      });
    }
  }
}

// An index that asks for its refill as it opens beside another process's write lock, after a ClearAll beside
// a reader let go of its rows: a refill that the lock refuses leaves it asking, and the one that the host
// makes after the lock stores the store's texts, also for the next start.
TEST_F(KeysAndPhoneTest, APhoneIndexAsksForItsRefillUntilOneIsStoredBesideAnotherProcessWriteLock) {
  const DBFile index = Store("phone").files.back();
  const auto found = [&] {
    hits = 0;
    Store("phone").search("wiped");
    WaitForWorkers();
    return hits.load();
  };
  StartPhone();
  WriteText("id0");
  WriteText("id1");
  WaitForWorkers();
  ExpectFoundAsStored();
  Stop();
  {
    OtherProcess reader(index, "begin; select count(*) from sqlite_master;");
    ASSERT_TRUE(reader.Holds());
    StartPhone();
    EXPECT_FALSE(PhoneStore().ClearAll());
    ASSERT_TRUE(PhoneIndex().IsIndexDBNewlyCreated());
    reader.LetGo();
    Stop();
  }

  OtherProcess writer(index, "begin immediate;");
  ASSERT_TRUE(writer.Holds());
  StartPhone();
  ASSERT_TRUE(PhoneIndex().IsIndexDBNewlyCreated());
  EXPECT_FALSE(PhoneStore().ClearAll());
  ASSERT_TRUE(PhoneIndex().IsIndexDBNewlyCreated());
  ASSERT_TRUE(PhoneIndex().MigrateMsgDataForLocalSearchIndex());
  WaitForWorkers();
  EXPECT_TRUE(PhoneIndex().IsIndexDBNewlyCreated());
  writer.LetGo();

  // The refill that the lock refused past the worker's wait runs at the heart beat, where it waited; one that
  // it refused at its start asks again.
  clock.Advance(std::chrono::minutes(1));
  PhoneIndex().HeartBeat();
  WaitForWorkers();
  if (PhoneIndex().IsIndexDBNewlyCreated()) {
    ASSERT_TRUE(PhoneIndex().MigrateMsgDataForLocalSearchIndex());
    WaitForWorkers();
  }
  EXPECT_FALSE(PhoneIndex().IsIndexDBNewlyCreated());
  EXPECT_EQ(found(), 2u);
  Stop();
  StartPhone();
  EXPECT_FALSE(PhoneIndex().IsIndexDBNewlyCreated());
  EXPECT_EQ(found(), 2u);
  Stop();
}

}  // namespace
}  // namespace qoro_data::test

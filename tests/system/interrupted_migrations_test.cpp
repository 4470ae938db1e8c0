// Longer runs: QDATA_KILLS=1000 QDATA_FAULTS=200 scripts/test -L system

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>

#include "platform/files.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kItems = 5;

class InterruptedMigrationsTest;

struct Migration {
  const char* name;
  // Leaves the files of an older client, with the items in `stores`.
  void (InterruptedMigrationsTest::*layOut)();
  // What a host does at every start. It stops at a step that reports a failure.
  void (InterruptedMigrationsTest::*start)();
  std::vector<const char*> stores;
  // A finished migration leaves none of the chat files that it read, but these, in the account's folder.
  bool leavesNoOldChatFiles = false;
  std::vector<std::string> mayStay = {};
};

std::ostream& operator<<(std::ostream& out, const Migration& migration) { return out << migration.name; }

class InterruptedMigrationsTest : public AllStoresTest,
                                  public ::testing::WithParamInterface<Migration>,
                                  IEncDBCallBack {
 public:
  void PlainAppDatabase() {
    Fill();
    const DBFile file = KeyedFile("qorous.enc.db");
    ASSERT_TRUE(ExportDatabaseOver(file, {file.path}));
  }
  void LegacyAppDatabase() {
    PlainAppDatabase();
    ASSERT_TRUE(MoveDatabase(DataPath("qorous.enc.db"), DataPath("qorous.db")));
  }
  void StartApp() { StartModule(); }

  void PlainChat() { OldChat({}); }
  void OldKeyChat() { OldChat("old key"); }
  void LargePlainChat() {
    PlainChat();
    IMTableMgrInitParam plain = std::exchange(params, OldParams({}));
    fs::resize_file(ChatDBFile(".sync").path.str(), 100 << 20);
    params = plain;
  }
  void EncryptChat() {
    StartModule();
    NoteDecisionBegins();
    if (chat().NeedToEncryptDB(params)) {
      NoteDecisionEnds();
      chat().Init(OldParams({}));
      uint32_t inPlace = 0;
      encryptedFiles_ = 0;
      if (!chat().GenDBEncCtx(params, this, &inPlace, nullptr)) return;
      WaitForWorkers();
      if (!inPlace &&
          (encryptedFiles_ != 3 || !chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone)))
        return;
      chat().Uninit();
      if (chat().NeedToEncryptDB(params)) return;
    }
    OpenAndCleanUp();
  }
  void MigrateRecentChat() {
    StartModule();
    NoteDecisionBegins();
    IMTableMgrInitParam checked = params;
    if (chat().CheckLegacyDBFileSizes(checked) && !chat().GenEncContactDB(checked)) return;
    chat().GenEncSyncOnlyDB(checked);
    if (chat().CheckAsynFrequentDBFileSizes(checked) && !chat().MigrateDataToEncDB(checked)) return;
    OpenAndCleanUp();
  }

  // Key mode 0 until a start has begun in it, then 1: the host takes the road of the recent history from
  // whatever the first start left, plain files or those of the former key. Without partitions, which no road
  // carries over.
  void EncryptChatThenChangeKeyMode() {
    const bool first = !FileExists(DataPath("key mode"));
    WriteFile(DataPath("key mode"), "1");
    params.oldKey = params.key;
    params.keyMode = first ? 0 : 1;
    params.enablePartitionDB = 0;
    if (first) {
      EncryptChat();
    } else {
      MigrateRecentChat();
    }
    params.keyMode = 1;
  }

  void OlderChatTables() {
    params.enablePartitionDB = 0;
    Fill();
    RawDB db = OpenMessageDB();
    for (const std::string& table : db.Rows("select name from sqlite_master where name like 'msg_t_%'")) {
      for (const std::string& column :
           db.Rows("select name from pragma_table_info('" + table + "') where cid >= 18")) {
        db.Run("alter table " + table + " drop column " + column);
      }
    }
    db.Run("alter table qoro_mm_session drop column lastMsgDraftTime");
  }
  void UpgradeChat() {
    StartModule();
    chat().Init(params);
    for (int i = 0; i < kItems; ++i) {
      MMMessageItem_s message = RichMessage(Id(i), "");
      chat().QueryMessage(Text(message.sessionID), "only to have the table checked", message, true);
    }
    WaitForWorkers();
  }

  void FirstPhoneGeneration() { OldPhone("qoro.sip.enc.db", PhoneKeys(kSipMainDB).encKeyInfo->key); }
  void SecondPhoneGeneration() { OldPhone("qoro.sip.enc2.db", PhoneKeys(kSipMainDB).enc2KeyInfo->key); }
  void FormerPhoneKey() {
    OldPhone("qoro.sip.enc3.db", "former key");
    WriteFile(DataPath("key tag"), "former");
  }
  // The host notes the tag of the key in use, and offers the next one until that is noted.
  void StartPhone() {
    StartModule();
    SipDBInitInfo keys = PhoneKeys(kSipMainDB);
    keys.enc3KeyInfo->onKeyApplied = [this](const Text& tag) {
      return WriteFile(DataPath("key tag"), tag), true;
    };
    if (ReadFile(DataPath("key tag")) == "former") {
      keys.enc3NextKeyInfo = std::make_shared<SipDBKeyInfoEx>(*keys.enc3KeyInfo);
      keys.enc3KeyInfo->key = "former key";
      keys.enc3KeyInfo->keyTag = "former";
    }
    SecretText keyInUse;
    client().GetSipCallDataStorage()->Initialize(keys, keyInUse);
  }

 protected:
  void SetUp() override {
    logging::SetMinLogLevel(logging::kError);
    (this->*GetParam().layOut)();
    fs::rename(DataDir().str(), folder.Path("old").str());
    RestoreOldFiles();
    const FaultInjector counter;
    Run();
    changes = counter.Changes();
    reads = counter.Reads();
    ExpectNextStartToFinish();
  }

  void RestoreOldFiles() {
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("old").str(), DataDir().str(), fs::copy_options::recursive);
  }
  void Run() {
    (this->*GetParam().start)();
    Stop();
  }
  void ExpectNextStartToFinish() {
    (this->*GetParam().start)();
    for (const char* store : GetParam().stores) {
      for (int i = 0; i < kItems; ++i) EXPECT_EQ(Store(store).read(Id(i)), "text") << store << " " << i;
    }
    Stop();
    if (GetParam().leavesNoOldChatFiles) ExpectNoOldChatFiles();
  }
  // The plain files, their copies for the background and those of the old key: all but the current form.
  void ExpectNoOldChatFiles() {
    for (const auto& entry : fs::directory_iterator((DataDir() + kJid).str())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".db") && !name.ends_with(".encks.db") && entry.file_size() > 0 &&
          std::ranges::find(GetParam().mayStay, name) == GetParam().mayStay.end()) {
        ADD_FAILURE() << "left behind: " << name;
      }
    }
  }
  // The file operations from the host's first step for the store to the end of the decision: the opening of
  // the store with its clean-up, or the first step of the work that it decided on. Hosts that do not note
  // them have the whole start.
  struct Window {
    int64_t begin = 0;
    std::optional<int64_t> end;
  };
  void NoteDecisionBegins() {
    window_.begin = StrikesReads(second_) ? FaultInjector::Reads() : FaultInjector::Changes();
  }
  void NoteDecisionEnds() {
    if (!window_.end) window_.end = StrikesReads(second_) ? FaultInjector::Reads() : FaultInjector::Changes();
  }

  // After a run that `first` interrupted at `at`, the next start meets `second` at one of its operations, in
  // the `stretch`th of `stretches` of its window, or of all of it, and the start after that finishes.
  void StrikeTwice(Fault first, int64_t at, Fault second, bool window, int stretch, int stretches) {
    RestoreOldFiles();
    if (first == Fault::kKill || first == Fault::kPowerCut) {
      ASSERT_TRUE(RunAndEnd(first, at, [this] { Run(); }));
    } else {
      const FaultInjector injector(first, at);
      Run();
    }
    fs::remove_all(folder.Path("interrupted").str());
    fs::copy(DataDir().str(), folder.Path("interrupted").str(), fs::copy_options::recursive);
    second_ = second;
    window_ = {};
    int64_t points = 0;
    {
      const FaultInjector counter;
      Run();
      points = StrikesReads(second) ? counter.Reads() : counter.Changes();
    }
    const int64_t begin = window && window_.end ? window_.begin : 0;
    const int64_t end = window && window_.end ? *window_.end : points;
    if (end <= begin) return;
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("interrupted").str(), DataDir().str(), fs::copy_options::recursive);
    const int64_t at2 = begin + Point(stretch, stretches, end - begin);
    SCOPED_TRACE("then at " + std::to_string(at2) + " of " + std::to_string(points));
    {
      const FaultInjector injector(second, at2);
      Run();
    }
    ExpectNextStartToFinish();
    ExpectNothingSetAside();
  }

  // Spread over all points, at random within each stretch.
  int64_t Point(int trial, int trials, int64_t points) {
    return (trial * points + random_() % points) / trials;
  }

  int64_t changes = 0;
  int64_t reads = 0;
  std::mt19937 random_{19'700'101};
  Fault second_ = Fault::kNone;
  Window window_;

 private:
  static Text Id(int number) { return "id" + Dvn::IntToString(number); }

  void Fill() {
    StartModule();
    if (GetParam().stores.front() == std::string_view("chat")) chat().Init(params);
    for (const char* store : GetParam().stores) {
      if (store == std::string_view("phone")) Store(store).open();
      for (int i = 0; i < kItems; ++i) {
        ASSERT_TRUE(Store(store).write(Id(i), "text"));
        chat().AddSession({.sessionID = RichMessage(Id(i), "").sessionID, .lastUpdateTime = 1});
      }
    }
    Stop();
  }

  IMTableMgrInitParam OldParams(const SecretText& key) const {
    return {.secondaryId = kJid, .idKind = 1, .encrypted = !key.IsEmpty(), .key = key};
  }
  void OldChat(const SecretText& key) {
    const IMTableMgrInitParam current = std::exchange(params, OldParams(key));
    Fill();
    params = current;
    params.oldKey = key;
    params.keyMode = 1;
  }
  void OpenAndCleanUp() {
    chat().Init(params);
    NoteDecisionEnds();
    HeartBeat();
  }

  void OldPhone(const Text& name, const SecretText& key) {
    Fill();
    const DBFile current = Store("phone").files.front();
    ASSERT_TRUE(MoveDatabase(current.path, DataPath("moved")));
    ASSERT_TRUE(ExportDatabase({DataPath("moved"), current.key}, {PhoneFile(name), key}));
  }

  void OnContactDBEncrypted(const Text& /*id*/, int result) override { encryptedFiles_ += result; }
  void OnAsynDBEncrypted(const Text& /*id*/, int result) override { encryptedFiles_ += result; }
  void OnSyncDBEncrypted(const Text& /*id*/, int result) override { encryptedFiles_ += result; }

  int encryptedFiles_ = 0;
};

TEST_P(InterruptedMigrationsTest, GoesOnAfterAKillOrAPowerCut) {
  const int trials = Trials("QDATA_KILLS", 4);
  for (const Fault end : {Fault::kKill, Fault::kPowerCut}) {
    TrialRunner runner;
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = Point(trial, trials, changes);
      runner.Run((end == Fault::kKill ? "killed at " : "power cut at ") + std::to_string(at) + " of " +
                     std::to_string(changes),
                 [&] {
                   RestoreOldFiles();
                   ASSERT_TRUE(RunAndEnd(end, at, [this] { Run(); }));
                   ExpectNextStartToFinish();
                   ExpectNothingSetAside();
                 });
    }
  }
}

TEST_P(InterruptedMigrationsTest, GoesOnWhenTheDiskWorksAgain) {
  const int trials = Trials("QDATA_FAULTS", 2);
  TrialRunner runner;
  for (const Fault fault : kDiskFaults) {
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = Point(trial, trials, StrikesReads(fault) ? reads : changes);
      runner.Run("fault " + std::to_string(static_cast<int>(fault)) + " at " + std::to_string(at), [&] {
        RestoreOldFiles();
        {
          const FaultInjector injector(fault, at);
          Run();
        }
        ExpectNextStartToFinish();
        ExpectNothingSetAside();
      });
    }
  }
}

// Both the decision and the clean-up of the start after an interrupted one are struck, at a point spread
// over that start's reads or writes: a failed read must not pass for a finished copy, nor a failed write
// leave a half of one.
TEST_P(InterruptedMigrationsTest, GoesOnAfterAnInterruptionAndAFaultAtTheNextStart) {
  const int pairs = Trials("QDATA_FAULTS", 2);
  constexpr Fault kFirst[] = {Fault::kKill, Fault::kPowerCut, Fault::kDiskFull};
  TrialRunner runner;
  for (const Fault second : {Fault::kOneReadError, Fault::kOneIOError}) {
    // Every other pair strikes the decision, the others all of the start; late interruptions meet early
    // second faults too.
    std::vector<int> stretches[2];
    for (int group = 0; group < 2; ++group) {
      stretches[group].resize((pairs + 1 - group) / 2);
      std::iota(stretches[group].begin(), stretches[group].end(), 0);
      std::shuffle(stretches[group].begin(), stretches[group].end(), random_);
    }
    for (int pair = 0; pair < pairs; ++pair) {
      const Fault first = kFirst[(pair / 2 + (second == Fault::kOneIOError)) % std::size(kFirst)];
      const int64_t at = Point(pair, pairs, changes);
      const std::vector<int>& group = stretches[pair % 2];
      runner.Run("fault " + std::to_string(static_cast<int>(first)) + " at " + std::to_string(at) + " of " +
                     std::to_string(changes) + ", then fault " + std::to_string(static_cast<int>(second)) +
                     (pair % 2 == 0 ? " while it decides" : ""),
                 [&] {
                   StrikeTwice(first, at, second, pair % 2 == 0, group[pair / 2],
                               static_cast<int>(group.size()));
                 });
    }
  }
}

using T = InterruptedMigrationsTest;
INSTANTIATE_TEST_SUITE_P(
    Each, InterruptedMigrationsTest,
    ::testing::Values(
        Migration{"PlainAppDatabase", &T::PlainAppDatabase, &T::StartApp, {"properties"}},
        Migration{"LegacyAppDatabase", &T::LegacyAppDatabase, &T::StartApp, {"properties"}},
        Migration{"ChatAtOnce", &T::PlainChat, &T::EncryptChat, {"chat", "contacts"}, true},
        Migration{"ChatInTheBackground", &T::LargePlainChat, &T::EncryptChat, {"chat", "contacts"}, true},
        Migration{"RecentPlainChat", &T::PlainChat, &T::MigrateRecentChat, {"chat", "contacts"}, true},
        Migration{"RecentOldKeyChat", &T::OldKeyChat, &T::MigrateRecentChat, {"chat", "contacts"}, true},
        // What an encryption in the former key mode left, when it was cut short, still stays beside the new
        // files.
        Migration{"ChatAtOnceThenAnotherKeyMode",
                  &T::PlainChat,
                  &T::EncryptChatThenChangeKeyMode,
                  {"chat", "contacts"}},
        Migration{"ChatInTheBackgroundThenAnotherKeyMode",
                  &T::LargePlainChat,
                  &T::EncryptChatThenChangeKeyMode,
                  {"chat", "contacts"}},
        Migration{"OlderChatTables", &T::OlderChatTables, &T::UpgradeChat, {"chat"}},
        Migration{"FirstPhoneGeneration", &T::FirstPhoneGeneration, &T::StartPhone, {"phone"}},
        Migration{"SecondPhoneGeneration", &T::SecondPhoneGeneration, &T::StartPhone, {"phone"}},
        Migration{"FormerPhoneKey", &T::FormerPhoneKey, &T::StartPhone, {"phone"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test

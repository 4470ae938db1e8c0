// Longer runs: QDATA_KILLS=1000 QDATA_FAULTS=200 scripts/test -L system

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include "platform/files.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "support/file_checks.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kItems = 5;
// Words that no file of a finished migration may hold in the clear: of the messages, and of a setting.
constexpr char kText[] = "hostwords";
constexpr char kSetting[] = "hostsetting";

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
  // The same with the sessions in partitions, which no road carries over.
  void PlainChatWithPartitions() {
    oldPartitions_ = true;
    PlainChat();
    ExpectOldPartitions();
  }
  void OldKeyChatWithPartitions() {
    oldPartitions_ = true;
    OldKeyChat();
    ExpectOldPartitions();
  }
  void LargePlainChatWithPartitions() {
    oldPartitions_ = true;
    LargePlainChat();
    ExpectOldPartitions();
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

  // A host may skip the optional steps, or they fail, and it goes on.
  void MigrateRecentChatWithoutOptionalSteps() {
    StartModule();
    NoteDecisionBegins();
    IMTableMgrInitParam checked = params;
    if (chat().CheckAsynFrequentDBFileSizes(checked) && !chat().MigrateDataToEncDB(checked)) return;
    OpenAndCleanUp();
  }

  // Beside partitions of the old form every road answers false, and the host goes on with the old files.
  void EncryptChatBesidePartitions() {
    StartModule();
    NoteDecisionBegins();
    uint32_t inPlace = 0;
    if (chat().NeedToEncryptDB(params)) {
      EXPECT_FALSE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
    }
    GoOnWithTheOldFiles();
  }
  void MigrateRecentChatBesidePartitions() {
    StartModule();
    NoteDecisionBegins();
    IMTableMgrInitParam checked = params;
    if (chat().CheckLegacyDBFileSizes(checked)) {
      EXPECT_FALSE(chat().GenEncContactDB(checked));
    }
    EXPECT_FALSE(chat().GenEncSyncOnlyDB(checked));
    if (chat().CheckAsynFrequentDBFileSizes(checked)) {
      EXPECT_FALSE(chat().MigrateDataToEncDB(checked));
    }
    GoOnWithTheOldFiles();
  }
  void GoOnWithTheOldFiles() {
    const IMTableMgrInitParam current = std::exchange(params, OldParams(params.oldKey));
    OpenAndCleanUp();
    params = current;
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
    stats = counter.Stats();
    nameChanges = FaultInjector::NameChanges();
    firstWindow = window_;
    ExpectNextStartToFinish();
  }

  // That of the old client, when it is plain and beside no partitions.
  std::optional<Text> PlainMessageFile() {
    if (GetParam().stores.front() != std::string_view("chat") || oldPartitions_) return std::nullopt;
    const IMTableMgrInitParam current = std::exchange(params, OldParams({}));
    const Text path = ChatDBFile(".asyn").path;
    params = current;
    return IsPlainDatabase(path) ? std::optional(path) : std::nullopt;
  }

  // After a start: the store opens with the contacts, where the road carries them, and takes a new message.
  void ExpectChatOpensWithTheContacts() {
    (this->*GetParam().start)();
    if (std::ranges::find(GetParam().stores, std::string_view("contacts")) != GetParam().stores.end()) {
      for (int i = 0; i < kItems; ++i) EXPECT_EQ(Store("contacts").read(Id(i)), kText) << i;
    }
    EXPECT_TRUE(Store("chat").write("after", kText));
    WaitForWorkers();
    EXPECT_EQ(Store("chat").read("after"), kText);
    Stop();
  }

  void RestoreOldFiles() {
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("old").str(), DataDir().str(), fs::copy_options::recursive);
    fs::remove(WrittenPath().str());
  }
  void Run() {
    window_ = {};
    (this->*GetParam().start)();
    Stop();
  }
  // A power cut may take the last commits of the files in WAL mode: what that start wrote is not asked for.
  bool RunAndEndStart(Fault end, int64_t at) {
    const std::string written = ReadFile(WrittenPath());
    const bool ended = RunAndEnd(end, at, [this] { Run(); });
    if (end == Fault::kPowerCut) WriteFile(WrittenPath(), written);
    return ended;
  }
  void ExpectNextStartToFinish() {
    (this->*GetParam().start)();
    for (const char* store : GetParam().stores) {
      for (int i = 0; i < kItems; ++i) EXPECT_EQ(Store(store).read(Id(i)), kText) << store << " " << i;
    }
    std::istringstream written(ReadFile(WrittenPath()));
    for (std::string store, id; written >> store >> id;)
      EXPECT_EQ(Store(store).read(id), kText) << "written at a start: " << store << " " << id;
    Stop();
    if (GetParam().leavesNoOldChatFiles) ExpectNoOldChatFiles();
    if (GetParam().stores.front() != std::string_view("chat")) return;
    if (oldPartitions_) {
      ExpectOldChatFilesKept();
    } else {
      ExpectNothingInTheClear();
    }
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
  // Every old file that had data has it still.
  void ExpectOldChatFilesKept() {
    for (const auto& entry : fs::directory_iterator((folder.Path("old/") + kJid).str())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".db") && entry.file_size() > 0) {
        EXPECT_TRUE(FileHasData(DataDir() + kJid + "/" + name.c_str())) << "gone: " << name;
      }
    }
  }
  // Once the migration has answered that it is done.
  void ExpectNothingInTheClear() {
    for (const auto& entry : fs::recursive_directory_iterator((DataDir() + kJid).str())) {
      // Such a file holds no message; without a copy it is the only one.
      if (!entry.is_regular_file() ||
          std::ranges::count(GetParam().mayStay, entry.path().filename().string()))
        continue;
      const std::string bytes = ReadFile(entry.path().string());
      for (const char* text : {kText, kSetting})
        EXPECT_EQ(bytes.find(text), std::string::npos) << entry.path().filename() << " holds " << text;
    }
  }
  // The file operations from the host's first step for the store to the end of the decision: the opening of
  // the store with its clean-up, or the first step of the work that it decided on. Hosts that do not note
  // them have the whole start.
  struct Counts {
    int64_t reads = 0;
    int64_t changes = 0;
    int64_t stats = 0;
    int64_t Of(Fault fault) const {
      return StrikesStats(fault) ? stats : StrikesReads(fault) ? reads : changes;
    }
  };
  // A failed look strikes up to the opening of the store, since the work decides on looks too.
  struct Window {
    Counts begin;
    std::optional<Counts> end;
    std::optional<Counts> opened;
  };
  static Counts CountsNow() {
    return {FaultInjector::Reads(), FaultInjector::Changes(), FaultInjector::Stats()};
  }
  void NoteDecisionBegins() { window_.begin = CountsNow(); }
  void NoteDecisionEnds() {
    if (!window_.end) window_.end = CountsNow();
  }
  void NoteStoreOpened() {
    NoteDecisionEnds();
    if (!window_.opened) window_.opened = CountsNow();
  }
  // A point for `fault` in the `stretch`th of `stretches` of `window`, or of all `points` of a host that
  // notes none.
  int64_t PointIn(const Window& window, Fault fault, int64_t points, int stretch, int stretches) {
    const std::optional<Counts>& last = StrikesStats(fault) && window.opened ? window.opened : window.end;
    const int64_t begin = last ? window.begin.Of(fault) : 0;
    const int64_t end = last ? last->Of(fault) : points;
    return end <= begin ? -1 : begin + Point(stretch, stretches, end - begin);
  }

  // After a run that `first` interrupted at `at`, the next start meets `second` at one of its operations, in
  // the `stretch`th of `stretches` of its window, or of all of it, and the start after that finishes.
  void StrikeTwice(Fault first, int64_t at, Fault second, bool window, int stretch, int stretches) {
    RestoreOldFiles();
    if (first == Fault::kKill || first == Fault::kPowerCut) {
      ASSERT_TRUE(RunAndEndStart(first, at));
    } else {
      const FaultInjector injector(first, at);
      Run();
    }
    fs::remove_all(folder.Path("interrupted").str());
    fs::copy(DataDir().str(), folder.Path("interrupted").str(), fs::copy_options::recursive);
    const std::string written = ReadFile(WrittenPath());
    int64_t points = 0;
    {
      const FaultInjector counter;
      Run();
      points = FaultInjector::Points(second);
    }
    const int64_t at2 = PointIn(window ? window_ : Window{}, second, points, stretch, stretches);
    if (at2 < 0) return;
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("interrupted").str(), DataDir().str(), fs::copy_options::recursive);
    WriteFile(WrittenPath(), written);
    SCOPED_TRACE("then at " + std::to_string(at2) + " of " + std::to_string(points));
    {
      const FaultInjector injector(second, at2);
      Run();
    }
    ExpectNextStartToFinish();
    ExpectNothingSetAside();
  }

  // A start ended by `end` at its file changes: at each of them, or past QDATA_KILLS of them, spread over
  // them all.
  void EndAtEachChange(Fault end) {
    const int trials = static_cast<int>(std::min<int64_t>(Trials("QDATA_KILLS", 4), changes));
    TrialRunner runner;
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = Point(trial, trials, changes);
      runner.Run((end == Fault::kKill ? "killed at " : "power cut at ") + std::to_string(at) + " of " +
                     std::to_string(changes),
                 [&] {
                   RestoreOldFiles();
                   ASSERT_TRUE(RunAndEndStart(end, at));
                   ExpectNextStartToFinish();
                   ExpectNothingSetAside();
                 });
    }
  }

  // Spread over all points, at random within each stretch.
  int64_t Point(int trial, int trials, int64_t points) {
    return (trial * points + random_() % points) / trials;
  }

  int64_t changes = 0;
  int64_t reads = 0;
  int64_t stats = 0;
  // The points of the module's renames and unlinks.
  std::vector<int64_t> nameChanges;
  // The decision of the first start.
  Window firstWindow;
  std::mt19937 random_{19'700'101};
  Window window_;

 private:
  static Text Id(int number) { return "id" + Dvn::IntToString(number); }

  void Fill() {
    StartModule();
    if (GetParam().stores.front() == std::string_view("chat")) {
      chat().Init(params);
      ASSERT_TRUE(chat().SetKeyValueMM("qoro.probe.setting", kSetting));
    }
    for (const char* store : GetParam().stores) {
      if (store == std::string_view("phone")) Store(store).open();
      for (int i = 0; i < kItems; ++i) {
        ASSERT_TRUE(Store(store).write(Id(i), kText));
        chat().AddSession({.sessionID = RichMessage(Id(i), "").sessionID, .lastUpdateTime = 1});
      }
    }
    Stop();
  }

  IMTableMgrInitParam OldParams(const SecretText& key) const {
    return {.secondaryId = kJid,
            .idKind = 1,
            .encrypted = !key.IsEmpty(),
            .key = key,
            .enablePartitionDB = oldPartitions_};
  }
  void ExpectOldPartitions() {
    const IMTableMgrInitParam current = std::exchange(params, OldParams(params.oldKey));
    ASSERT_TRUE(FileHasData(ChatDBFile(".im_part0").path));
    params = current;
  }
  void OldChat(const SecretText& key) {
    const IMTableMgrInitParam current = std::exchange(params, OldParams(key));
    Fill();
    params = current;
    params.oldKey = key;
    params.keyMode = 1;
  }
  void OpenAndCleanUp() {
    const bool opened = chat().Init(params);
    NoteStoreOpened();
    if (opened) {
      WriteAsTheHost();
    } else {
      HeartBeat();
    }
  }

  // What a host writes once the store is open, noted when it is stored: every later start reads it.
  Text WrittenPath() const { return folder.Path("written"); }
  void WriteAsTheHost() {
    const Text id = "start" + Dvn::IntToString(getpid()) + "_" + Dvn::IntToString(++starts_);
    std::vector<const char*> accepted;
    for (const char* store : {"chat", "contacts"}) {
      if (Store(store).write(id, kText)) accepted.push_back(store);
    }
    // The road of the recent history copies the sessions that have a row.
    chat().AddSession({.sessionID = RichMessage(id, "").sessionID, .lastUpdateTime = 1});
    HeartBeat();
    std::ofstream written(WrittenPath().str(), std::ios::app);
    for (const char* store : accepted) {
      // A queued write is stored once it can be read.
      if (Store(store).writesAtOnce || Store(store).read(id) == Text(kText))
        written << store << " " << id << "\n";
    }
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
  bool oldPartitions_ = false;
  int starts_ = 0;
};

TEST_P(InterruptedMigrationsTest, GoesOnAfterAKill) { EndAtEachChange(Fault::kKill); }

TEST_P(InterruptedMigrationsTest, GoesOnAfterAPowerCut) { EndAtEachChange(Fault::kPowerCut); }

// The module's renames and unlinks, past SQLite: a kill after an export and before its source goes, or
// between the removals of the sources.
TEST_P(InterruptedMigrationsTest, GoesOnAfterAKillAtARenameOrAnUnlink) {
  const size_t trials = std::min<size_t>(Trials("QDATA_KILLS", 4), nameChanges.size());
  TrialRunner runner;
  for (size_t trial = 0; trial < trials; ++trial) {
    const int64_t at = nameChanges[trial * nameChanges.size() / trials];
    runner.Run("killed at " + std::to_string(at) + ", a rename or unlink", [&] {
      RestoreOldFiles();
      ASSERT_TRUE(RunAndEndStart(Fault::kKill, at));
      ExpectNextStartToFinish();
      ExpectNothingSetAside();
    });
  }
}

TEST_P(InterruptedMigrationsTest, GoesOnWhenTheDiskWorksAgain) {
  const int trials = Trials("QDATA_FAULTS", 2);
  TrialRunner runner;
  for (const Fault fault : {Fault::kDiskFull, Fault::kIOError, Fault::kOneIOError, Fault::kReadErrors,
                            Fault::kOneReadError, Fault::kOneStatError}) {
    for (int trial = 0; trial < trials; ++trial) {
      // Every other failed look strikes the decision, the others all of the start.
      const int group = trial % 2;
      const int64_t at = StrikesStats(fault) ? PointIn(group == 0 ? firstWindow : Window{}, fault, stats,
                                                       trial / 2, (trials + 1 - group) / 2)
                                             : Point(trial, trials, StrikesReads(fault) ? reads : changes);
      if (at < 0) continue;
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
// over that start's reads, writes or looks: a failed read or look must not pass for a finished copy, nor a
// failed write leave a half of one.
TEST_P(InterruptedMigrationsTest, GoesOnAfterAnInterruptionAndAFaultAtTheNextStart) {
  const int pairs = Trials("QDATA_FAULTS", 2);
  constexpr Fault kFirst[] = {Fault::kKill, Fault::kPowerCut, Fault::kDiskFull};
  TrialRunner runner;
  for (const Fault second : {Fault::kOneReadError, Fault::kOneIOError, Fault::kOneStatError}) {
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
      // A failed look, always while it decides.
      const bool decides = pair % 2 == 0 || StrikesStats(second);
      runner.Run(
          "fault " + std::to_string(static_cast<int>(first)) + " at " + std::to_string(at) + " of " +
              std::to_string(changes) + ", then fault " + std::to_string(static_cast<int>(second)) +
              (decides ? " while it decides" : ""),
          [&] { StrikeTwice(first, at, second, decides, group[pair / 2], static_cast<int>(group.size())); });
    }
  }
}

// Damaged for good, not for a moment: the store salvages nothing from it, and opens in the end with the
// contacts.
TEST_P(InterruptedMigrationsTest, OpensInTheEndBesideADamagedPlainMessageFile) {
  RestoreOldFiles();
  const std::optional<Text> messages = PlainMessageFile();
  if (!messages) GTEST_SKIP() << "no plain message file on this road";
  WriteFile(*messages, std::string(ReadFile(*messages).size(), 'x'));

  for (int start = 0; start < 3; ++start) Run();
  ExpectChatOpensWithTheContacts();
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
        // The encrypted Init copies the contacts and the subscribe requests that no step copied.
        Migration{"RecentPlainChatWithoutOptionalSteps",
                  &T::PlainChat,
                  &T::MigrateRecentChatWithoutOptionalSteps,
                  {"chat", "contacts"},
                  true},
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
        // No road carries partitions of the old form over: each keeps every file.
        Migration{"ChatAtOnceBesidePartitions",
                  &T::PlainChatWithPartitions,
                  &T::EncryptChatBesidePartitions,
                  {"chat", "contacts"}},
        Migration{"ChatInTheBackgroundBesidePartitions",
                  &T::LargePlainChatWithPartitions,
                  &T::EncryptChatBesidePartitions,
                  {"chat", "contacts"}},
        Migration{"RecentPlainChatBesidePartitions",
                  &T::PlainChatWithPartitions,
                  &T::MigrateRecentChatBesidePartitions,
                  {"chat", "contacts"}},
        Migration{"RecentOldKeyChatBesidePartitions",
                  &T::OldKeyChatWithPartitions,
                  &T::MigrateRecentChatBesidePartitions,
                  {"chat", "contacts"}},
        Migration{"OlderChatTables", &T::OlderChatTables, &T::UpgradeChat, {"chat"}},
        Migration{"FirstPhoneGeneration", &T::FirstPhoneGeneration, &T::StartPhone, {"phone"}},
        Migration{"SecondPhoneGeneration", &T::SecondPhoneGeneration, &T::StartPhone, {"phone"}},
        Migration{"FormerPhoneKey", &T::FormerPhoneKey, &T::StartPhone, {"phone"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test

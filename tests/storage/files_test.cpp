#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "storage/connection.h"
#include "storage/engine_fixture.h"
#include "storage/files/descriptor.h"
#include "storage/files/key_generator.h"
#include "storage/files/keyed_db.h"
#include "storage/protector.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// As much of a module client as it takes to hand out the key generator.
class FilesTest : public ::testing::Test, protected Sandbox, Dvn::IDvnClientDataApi {
 protected:
  FilesTest() { Dvn::GetQoroCommonInterface()->Register(Dvn::kDvnClientDataInterface, AsApi()); }
  ~FilesTest() override { Dvn::GetQoroCommonInterface()->Unregister(Dvn::kDvnClientDataInterface, AsApi()); }

  static Ref<SQLConnection> Open(const Text& path, const EncParam& enc, int pageSize = 0) {
    return ulk::make_ref<SQLConnection>(
        "db", path, SQLConnection::Options{.wal = true, .enc = enc, .cipherPageSize = pageSize});
  }

  // A database whose last commit lies in its log, as after a crash.
  static void WriteWithLog(const Text& path, const Text& value) {
    RawDB db({path, kKey});
    db.Run("pragma journal_mode=wal; create table t (a); insert into t values (" + QuoteLiteral(value) +
           ");");
    sqlite3_db_config(db.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }

  static std::vector<std::string> Values(const Text& path) {
    return RawDB({path, kKey}).Rows("select a from t;");
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path().str()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const Text path = folder.Path("it's.db");
  const Text keyFile = folder.Path("keys/randomkey");
  CDBEncKeyGenerator generator;

 private:
  Dvn::IDvnClientDataApi* AsApi() { return this; }
  void* GetDataByType(int /*type*/) override { return static_cast<IDBEncKeyGenerator*>(&generator); }
  bool BeginTransaction(bool /*immediate*/) override { return false; }
  bool CommitTransaction() override { return false; }
  bool BeginChatTransaction() override { return false; }
  bool CommitChatTransaction() override { return false; }
};

TEST_F(FilesTest, AFileThatTheSystemCannotLookAtIsNeitherMissingNorEmpty) {
  WriteFile(folder.Path("full"), "x");
  WriteFile(folder.Path("empty"), "");
  EXPECT_EQ(ExamineFile(folder.Path("full")), FileContent::kData);
  EXPECT_EQ(ExamineFile(folder.Path("empty")), FileContent::kEmpty);
  EXPECT_EQ(ExamineFile(folder.Path("none")), FileContent::kMissing);

  SetStatFailsHook([](const char*) { return true; });
  EXPECT_EQ(ExamineFile(folder.Path("full")), FileContent::kUnknown);
  EXPECT_EQ(ExamineFile(folder.Path("none")), FileContent::kUnknown);
  SetStatFailsHook(nullptr);
}

TEST_F(FilesTest, AnEncryptedFileIsStandardSQLCipher4) {
  for (const int pageSize : {0, 4096}) {
    Table(Open(path, {true, "k"}, pageSize)->Handle()).Run(Sql("create table t as select 'needle';"));
    EXPECT_THAT(folder.FilesContaining("needle"), IsEmpty());

    // What one would type into the stock shell.
    sqlite3* handle = nullptr;
    sqlite3_open(path.c_str(), &handle);
    OwnedDB owner(handle);
    const Text script = "PRAGMA key='k'; PRAGMA cipher_compatibility=4; PRAGMA cipher_page_size=" +
                        Dvn::IntToString(pageSize ? pageSize : 1024) +
                        "; PRAGMA kdf_iter=4000; select * from t;";
    EXPECT_EQ(sqlite3_exec(handle, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    owner.reset();
    RemoveDatabase(path);
  }
}

TEST_F(FilesTest, AWrongKeyOrADamagedFileIsReportedAndLeftAlone) {
  RawDB({path, "k"}).Run("create table t (a);");
  const std::string sound = ReadFile(path);
  const std::pair<std::string, const char*> cases[] = {{sound, "wrong"},
                                                       {std::string(sound.size(), 'x'), "k"}};
  for (const auto& [bytes, key] : cases) {
    WriteFile(path, bytes);
    const auto connection = Open(path, {true, key});
    EXPECT_TRUE(connection->IsOpen() && connection->IsCorrupted() && !connection->IsKeyCorrect());
    EXPECT_TRUE(OpenDB(path, {.enc = {true, key}}).keyLost);
    connection->Close();
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

// Every read of the thread that checks is slow, as on a loaded disk, and counted.
std::thread::id slowReader;
std::atomic<int> slowReads = 0;
bool ReadSlowly() {
  if (std::this_thread::get_id() != slowReader) return false;
  ++slowReads;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return false;
}

// Each check of a file that one call meets stops at its brief time on the thread, and one made in a call that
// it makes at that call's: each that could not tell in it answers so, having read less than half the file,
// however slowly the machine runs it.
TEST_F(FilesTest, EachCheckThatOneCallMeetsStopsAtItsTimeOnTheThread) {
  std::vector<DBFile> files;
  for (int number = 0; number < 3; ++number) {
    files.push_back({path + Dvn::IntToString(number), "k"});
    RawDB(files.back())
        .Run(
            "create table b (x); with recursive n(i) as (select 1 union all select i + 1 from n where i < 800) "
            "insert into b select zeroblob(900) from n;");
  }
  slowReader = std::this_thread::get_id();
  SetReadFailsHook(&ReadSlowly);
  // Each read takes a millisecond at least: a check stops within about a hundred.
  constexpr std::chrono::milliseconds kHere{100};
  std::vector<FileHealth> found;
  std::vector<int> reads;
  const auto check = [&](const DBFile& file) {
    slowReads = 0;
    found.push_back(DamageChecksElsewhere::CheckHere(file));
    reads.push_back(slowReads);
  };
  {
    const DamageChecksElsewhere checks(nullptr, kHere);
    check(files[0]);
    {
      const DamageChecksElsewhere inner(nullptr, 10 * kHere);
      check(files[1]);
    }
    check(files[2]);
  }
  // Without a bound the file is read whole, and found sound.
  slowReads = 0;
  EXPECT_EQ(DamageChecksElsewhere::CheckHere(files[0]), FileHealth::kSound);
  const int whole = slowReads;
  SetReadFailsHook(nullptr);
  EXPECT_THAT(found, ::testing::Each(FileHealth::kUnknown));
  EXPECT_GE(whole, LookAtFile(files[0].path).size / files[0].cipherPageSize);
  EXPECT_THAT(reads, ::testing::Each(::testing::Lt(whole / 2)));
}

TEST_F(FilesTest, NothingIsOpenedWithoutAKey) {
  EXPECT_FALSE(Open(path, {.encrypted = true})->IsOpen());
  EXPECT_EQ(OpenDB(path, {.noCreate = true}).result, SQLITE_CANTOPEN);

  fs::create_directories(keyFile.str());
  Text key = "stale";
  EXPECT_EQ(GetMeetingDBKey(key), IDBEncKeyGenerator::kNoKey);
  EXPECT_EQ(key, "");
  EXPECT_EQ(OpenDB(path, {.enc = {.encrypted = true}}).handle, nullptr);
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(fs::is_directory(keyFile.str()));
}

TEST_F(FilesTest, AChangedKeyIsTheOnlyOneThatOpensTheFile) {
  RawDB({path, "old"}).Run("create table t (a);");
  EXPECT_TRUE(Open(path, {true, "old"})->ReKey("new"));
  EXPECT_TRUE(Open(path, {true, "new"})->IsKeyCorrect());
  EXPECT_FALSE(Open(path, {true, "old"})->IsKeyCorrect());
}

// A crash in the log's first frame leaves its header and part of that frame, and no shared memory. The next
// open recovers the log: the shared-memory file that it writes holds nothing that lay in the heap before.
TEST_F(FilesTest, ALogThatACrashCutShortIsRecoveredWithNothingOfTheHeapBesideTheDatabase) {
  RawDB({path, kKey}).Run("pragma journal_mode=wal; create table t (a); insert into t values ('first');");
  RawDB({path, kKey}).Run("insert into t values ('second');");
  {
    RawDB db({path, kKey});
    db.Run("insert into t values ('third');");
    sqlite3_db_config(db.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  const std::string log = ReadFile(path + "-wal");
  ASSERT_GT(log.size(), 56U);
  WriteFile(path + "-wal", log.substr(0, 56));
  ASSERT_TRUE(fs::remove((path + "-shm").str()));

  // Freed memory that held a host's texts, kept from going back to the system by the small pieces between.
  std::vector<std::unique_ptr<char[]>> between;
  {
    std::vector<std::string> texts;
    for (int i = 0; i < 64; ++i) {
      std::string text;
      text.reserve(48 * 1024);
      while (text.size() + 12 < 48 * 1024) text += "heap-secret ";
      texts.push_back(std::move(text));
      between.push_back(std::make_unique<char[]>(64));
    }
  }
  // Open, as the shared memory goes with the last connection.
  RawDB db({path, kKey});
  EXPECT_THAT(db.Rows("select a from t;"), ElementsAre("first", "second"));
  EXPECT_EQ(ReadFile(path + "-shm").find("heap-secret"), std::string::npos)
      << "the heap's bytes lie beside it";
}

TEST_F(FilesTest, AKilledDatabaseTakesItsSideFilesAlong) {
  const auto connection = Open(path, {});
  const RawDB keepsTheLogAlive({path});
  Table(connection->Handle()).Run(Sql("create table t as select 'needle';"));
  Table(keepsTheLogAlive.Handle()).Run(Sql("select * from t;"));
  EXPECT_TRUE(connection->KillDatabase());
  EXPECT_TRUE(fs::is_empty(folder.Path().str()));
}

TEST_F(FilesTest, AMovedDatabaseReplacesTheTargetWithItsLogOnlyOnceTheRenameIsDone) {
  const Text draft = folder.Path("draft.db");
  for (const bool renames : {false, true}) {
    SCOPED_TRACE(renames ? "renamed" : "refused");
    WriteWithLog(path, "old");
    ASSERT_TRUE(FileHasData(path + "-wal"));
    RawDB({draft, kKey}).Run("create table t (a); insert into t values ('new');");

    if (!renames) {
      SetNameChangeFailsHook([](const char* from, const char* to) {
        return to && std::string_view(from).ends_with("draft.db");
      });
    }
    EXPECT_EQ(MoveDatabase(draft, path), renames);
    SetNameChangeFailsHook(nullptr);
    if (renames) {
      EXPECT_THAT(Files(), ElementsAre("it's.db"));
      EXPECT_THAT(Values(path), ElementsAre("new"));
    } else {
      EXPECT_THAT(Files(), ElementsAre("draft.db", "it's.db", "it's.db-shm", "it's.db-wal"));
      EXPECT_THAT(Values(path), ElementsAre("old"));
      EXPECT_THAT(Values(draft), ElementsAre("new"));
    }
    RemoveDatabase(path);
    RemoveDatabase(draft);
  }
}

// Every rename and unlink of a move is a point where the process may end. A later open finds either database
// whole, and no file of the move left.
TEST_F(FilesTest, AMoveKilledAtAnyStepLeavesOneDatabaseWhole) {
  static int changesBefore;
  const Text draft = folder.Path("draft.db");
  bool finished = false;
  for (changesBefore = 0; !finished && !HasFailure(); ++changesBefore) {
    SCOPED_TRACE(::testing::Message() << "killed at change " << changesBefore);
    for (const auto& entry : fs::directory_iterator(folder.Path().str())) fs::remove(entry.path());
    WriteWithLog(path, "old");
    RawDB({draft, kKey}).Run("create table t (a); insert into t values ('new');");

    const pid_t child = fork();
    if (child == 0) {
      SetNameChangeFailsHook(
          [](const char*, const char*) { return changesBefore-- == 0 && raise(SIGKILL) == 0; });
      _exit(MoveDatabase(draft, path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    finished = WIFEXITED(status);
    EXPECT_TRUE(finished ? WEXITSTATUS(status) == 0 : WTERMSIG(status) == SIGKILL);

    const std::vector<std::string> values = Values(path);
    EXPECT_THAT(values, AnyOf(ElementsAre("old"), ElementsAre("new")));
    if (values == std::vector<std::string>{"old"}) {
      EXPECT_THAT(Values(draft), ElementsAre("new"));
    }
    for (const std::string& name : Files()) EXPECT_THAT(name, Not(HasSubstr("replaced")));
  }
  EXPECT_GT(changesBefore, 3);
}

// A look that the system refused tells nothing: every file stays.
TEST_F(FilesTest, NoFileGoesOnALookThatFailed) {
  static std::string failing;
  const Text other = folder.Path("other.db");

  // The database may still be there, so its log stays.
  WriteWithLog(path, "old");
  failing = "it's.db";
  SetStatFailsHook([](const char* name) { return std::string_view(name).ends_with(failing); });
  SetNameChangeFailsHook(
      [](const char* from, const char* to) { return !to && std::string_view(from).ends_with("it's.db"); });
  EXPECT_FALSE(RemoveDatabase(path));
  SetNameChangeFailsHook(nullptr);
  EXPECT_THAT(Files(), ElementsAre("it's.db", "it's.db-shm", "it's.db-wal"));

  // A side file of the target that cannot be looked at.
  RawDB({other, kKey}).Run("create table t (a); insert into t values ('new');");
  failing = "it's.db-wal";
  EXPECT_FALSE(MoveDatabase(other, path));
  EXPECT_THAT(Files(), ElementsAre("it's.db", "it's.db-shm", "it's.db-wal", "other.db"));

  // A target that cannot be sized is not taken for one that the export made.
  failing = "other.db";
  bool diskFailed = false;
  EXPECT_FALSE(ExportDatabase({path, kKey}, {other, kKey}, &diskFailed));
  EXPECT_TRUE(diskFailed);
  SetStatFailsHook(nullptr);
  EXPECT_THAT(Values(path), ElementsAre("old"));
  EXPECT_THAT(Values(other), ElementsAre("new"));
}

// A source's last commits lie in its log. The move takes them along or does not happen.
TEST_F(FilesTest, AMoveTakesTheCommitsInTheSourcesLog) {
  const Text moved = folder.Path("moved.db");
  RawDB plain({path});
  plain.Run("pragma journal_mode=wal; create table t (a); insert into t values ('logged');");
  sqlite3_db_config(plain.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  plain = RawDB({folder.Path("unrelated.db")});
  ASSERT_EQ(ExamineFile(path + "-wal"), FileContent::kData);
  SetNameChangeFailsHook(
      [](const char* from, const char* to) { return to && std::string_view(from).ends_with("-wal"); });
  EXPECT_TRUE(MoveDatabase(path, moved));
  SetNameChangeFailsHook(nullptr);
  EXPECT_EQ(RawDB({moved}).Value("select a from t;"), "logged");
  EXPECT_THAT(Files(), ElementsAre("moved.db", "unrelated.db"));

  // One that cannot be opened to move them is not moved. One that is set aside takes them along, or stays
  // whole.
  WriteWithLog(path, "logged");
  EXPECT_FALSE(MoveDatabase(path, moved));
  SetNameChangeFailsHook(
      [](const char* from, const char*) { return std::string_view(from).ends_with("-wal"); });
  EXPECT_FALSE(SetDatabaseAside(path, ".decfail"));
  SetNameChangeFailsHook(nullptr);
  EXPECT_THAT(Files(), ElementsAre("it's.db", "it's.db-shm", "it's.db-wal", "moved.db", "unrelated.db"));
  EXPECT_TRUE(SetDatabaseAside(path, ".decfail"));
  EXPECT_THAT(Values(path + ".decfail"), ElementsAre("logged"));
}

// Another connection made the target and exported into it: what it committed stays.
TEST_F(FilesTest, AnExportRemovesOnlyTheTargetThatItMadeItself) {
  static Text target;
  static bool committed;
  target = folder.Path("target.db");
  RawDB({path}).Run("create table t (a); insert into t values ('mine');");
  for (const bool madeBefore : {false, true}) {
    SCOPED_TRACE(madeBefore ? "the other made it before" : "the other made it meanwhile");
    RemoveDatabase(target);
    if (madeBefore) WriteFile(target, "");
    committed = false;
    // The other commits while this export opens the target.
    SetStatFailsHook([](const char* name) {
      if (!committed && std::string_view(name).ends_with("target.db.replaced")) {
        committed = true;
        RawDB({target, kKey}).Run("create table t (a); insert into t values ('theirs');");
      }
      return false;
    });
    EXPECT_FALSE(ExportDatabase({path}, {target, kKey}));
    SetStatFailsHook(nullptr);
    EXPECT_TRUE(committed);
    EXPECT_THAT(Values(target), ElementsAre("theirs"));
  }

  // One that is in the way is a failure of the moment.
  RemoveDatabase(target);
  RawDB busy({target, kKey});
  busy.Run("create table other (a); begin immediate; insert into other values (1);");
  bool diskFailed = false;
  EXPECT_FALSE(ExportDatabase({path}, {target, kKey}, &diskFailed));
  EXPECT_TRUE(diskFailed);
  busy.Run("commit;");
  EXPECT_EQ(RawDB({target, kKey}).Value("select count(*) from other;"), "1");
}

// While a move runs, nothing else may settle or move in the folder.
TEST_F(FilesTest, AMoveExcludesOthersFromTheFolder) {
  static Text lockable;
  static std::optional<bool> others;
  lockable = folder.Path();
  WriteWithLog(path, "old");
  RawDB({folder.Path("draft.db"), kKey}).Run("create table t (a); insert into t values ('new');");
  SetNameChangeFailsHook([](const char* from, const char* to) {
    if (to && std::string_view(from).ends_with("draft.db")) {
      const Descriptor other(open(lockable.c_str(), O_RDONLY | O_DIRECTORY));
      others = flock(other.get(), LOCK_EX | LOCK_NB) == 0;
    }
    return false;
  });
  EXPECT_TRUE(MoveDatabase(folder.Path("draft.db"), path));
  SetNameChangeFailsHook(nullptr);
  EXPECT_EQ(others, false);
  EXPECT_THAT(Values(path), ElementsAre("new"));
}

TEST_F(FilesTest, ProcessesThatStartTogetherGetOnePrivateKey) {
  constexpr int kProcesses = 6;
  for (int i = 0; i < kProcesses; ++i) {
    if (fork() != 0) continue;
    WriteFile(folder.Path(std::to_string(i)), generator.GetOrCreateRandomKey());
    _exit(0);
  }
  while (wait(nullptr) > 0) {
  }

  const std::string key = ReadFile(keyFile);
  EXPECT_EQ(key.size(), 44u);
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(ReadFile(folder.Path(std::to_string(i))), key);
  EXPECT_EQ(fs::status(keyFile.str()).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(Dvn::GetKeyFolder().str()).permissions(), fs::perms(0700));
}

TEST_F(FilesTest, AKeyIsHandedOutOnlyOnceItsNameIsOnTheDisk) {
  static std::atomic<bool> folderSyncFails = true;
  SetSyncFailsHook(
      [](const char* path) { return folderSyncFails && std::string_view(path).ends_with("/keys"); });
  // The first finds no key and stores one, the second finds it in place: neither can sync the folder.
  EXPECT_EQ(generator.GetOrCreateRandomKey(), "");
  const std::string stored = ReadFile(keyFile);
  EXPECT_EQ(stored.size(), 44u);
  EXPECT_EQ(generator.GetOrCreateRandomKey(), "");
  folderSyncFails = false;
  EXPECT_EQ(generator.GetOrCreateRandomKey(), stored);
  SetSyncFailsHook(nullptr);
  EXPECT_TRUE(log.Contains("the key file cannot be synced"));
}

TEST_F(FilesTest, AWholeDraftIsTheKeyWhenTheKeyFileIsMissing) {
  const Text draft = keyFile + ".new";
  const std::string whole = "q2K7Rj0w1cJ8Yy3X5v4uTtS6aZbNm9LpOoIiEeHhGg0=";
  for (const auto& [left, isTheKey] : {std::pair(whole, true), {whole.substr(0, 30), false}, {"", false}}) {
    fs::remove_all(Dvn::GetKeyFolder().str());
    fs::create_directory(Dvn::GetKeyFolder().str());
    WriteFile(draft, left);
    const Text key = generator.GetOrCreateRandomKey();
    EXPECT_EQ(key == Text(whole), isTheKey) << left;
    EXPECT_EQ(ReadFile(keyFile), key.str());
    EXPECT_FALSE(FileExists(draft));
  }
}

TEST_F(FilesTest, ADraftThatCannotBeReadForAMomentStaysAndNoKeyIsHandedOutMeanwhile) {
  const Text draft = keyFile + ".new";
  const std::string whole = "q2K7Rj0w1cJ8Yy3X5v4uTtS6aZbNm9LpOoIiEeHhGg0=";
  for (const bool openFails : {true, false}) {
    fs::remove_all(Dvn::GetKeyFolder().str());
    fs::create_directory(Dvn::GetKeyFolder().str());
    WriteFile(draft, whole);
    {
      const auto isDraft = [](const char* path) { return std::string_view(path).ends_with("randomkey.new"); };
      std::optional<FailedLooks> looks;
      if (openFails)
        SetOpenFailsHook(isDraft);
      else
        looks.emplace("randomkey.new");
      EXPECT_EQ(generator.GetOrCreateRandomKey(), "") << openFails;
      SetOpenFailsHook(nullptr);
    }
    EXPECT_TRUE(FileExists(draft) && !FileExists(keyFile)) << openFails;
    EXPECT_EQ(generator.GetOrCreateRandomKey(), Text(whole)) << openFails;
  }
  EXPECT_TRUE(log.Contains("the draft of the key file cannot be read"));
}

TEST_F(FilesTest, EachFolderMadeOnTheWayToTheKeyIsSyncedIntoItsParent) {
  static std::vector<std::string> synced;
  synced.clear();
  Dvn::SetKeyFolder(folder.Path("a/b/keys"));
  SetSyncFailsHook([](const char* path) {
    synced.emplace_back(path);
    return false;
  });
  const Text key = generator.GetOrCreateRandomKey();
  SetSyncFailsHook(nullptr);
  EXPECT_EQ(key.GetLength(), 44u);
  const std::string root = fs::canonical(folder.Path().str()).string();
  EXPECT_THAT(synced, ::testing::IsSupersetOf({root, root + "/a", root + "/a/b", root + "/a/b/keys"}));
  EXPECT_EQ(fs::status(Dvn::GetKeyFolder().str()).permissions(), fs::perms(0700));

  // An earlier process may have made them and ended before its syncs.
  synced.clear();
  fs::remove(folder.Path("a/b/keys/randomkey").str());
  SetSyncFailsHook([](const char* path) {
    synced.emplace_back(path);
    return false;
  });
  EXPECT_EQ(CDBEncKeyGenerator().GetOrCreateRandomKey().GetLength(), 44u);
  SetSyncFailsHook(nullptr);
  EXPECT_THAT(synced, ::testing::IsSupersetOf({root, root + "/a", root + "/a/b"}));
}

TEST_F(FilesTest, APlainFileIsConvertedBeforeItIsOpenedWithTheGeneratedKey) {
  RawDB({path}).Run("pragma journal_mode=wal; create table t as select 'needle';");
  fs::create_directory(path.str() + ".converting");
  EXPECT_EQ(OpenDB(path, {.enc = {.encrypted = true}}).handle, nullptr);
  EXPECT_TRUE(IsPlainDatabase(path));
  fs::remove(path.str() + ".converting");

  const OpenedDB opened = OpenDB(path, {.enc = {.encrypted = true}});
  EXPECT_EQ(Table(opened.handle.get()).QueryValue<Text>(Sql("select * from t;")), "needle");
  EXPECT_THAT(folder.FilesContaining("needle"), IsEmpty());
  EXPECT_FALSE(log.Contains(ReadFile(keyFile)));
}

// SQLite cannot open a file whose folder the system would not look at: that tells nothing of what it holds.
TEST_F(FilesTest, APlainFileWhoseFolderCannotBeLookedAtForAMomentStaysAsItIs) {
  RawDB({path}).Run("create table t as select 'needle';");
  static std::string folderName;
  static std::atomic<int> struck;
  folderName = fs::path(path.str()).parent_path().string();
  struck = 0;
  SetStatFailsHook([](const char* name) { return name == folderName && struck++ == 0; });
  EXPECT_EQ(OpenOrReplace(path).handle, nullptr);
  SetStatFailsHook(nullptr);
  EXPECT_GT(struck, 0);
  EXPECT_TRUE(IsPlainDatabase(path));
  EXPECT_THAT(Files(), ElementsAre("it's.db", "keys"));

  const OpenedDB opened = OpenOrReplace(path);
  EXPECT_EQ(Table(opened.handle.get()).QueryValue<Text>(Sql("select * from t;")), "needle");
  EXPECT_FALSE(IsPlainDatabase(path));
}

TEST_F(FilesTest, AFailedProtectorIsToldApartFromNone) {
  class Broken : public Dvn::IDataProtector {
    bool EncryptEx(const Text&, Text&, int) override { return false; }
    bool Encrypt(const Text&, Text&, int) override { return false; }
    bool Decrypt(const Text&, Text&, int) override { return false; }
    bool SupportsMode(int) override { return false; }
    bool Encode(const Text&, Text&, int) override { return false; }
  } broken;

  Text encoded;
  EXPECT_EQ(TrySQLEncrypt("needle", 0), "needle");
  EXPECT_FALSE(QoroEncode("needle", encoded));
  SetDataProtector(&broken);
  EXPECT_EQ(TrySQLEncrypt("needle", 0), std::nullopt);
  EXPECT_EQ(TrySQLEncryptEx("needle", true, 0), std::nullopt);
  EXPECT_EQ(TrySQLEncrypt("", 0), "");
  EXPECT_EQ(SQLDecrypt("needle", 0), "needle");
  EXPECT_FALSE(log.Contains("needle"));
}

}  // namespace
}  // namespace qoro_data::test

// Longer runs: QDATA_KILLS=1000 QDATA_FAULTS=200 scripts/test -L system

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;

constexpr int kSettings = 5;
// The keys of the older client's settings, which a plain file shows.
constexpr char kMarker[] = "legacy-setting-";

Text Setting(int number) { return kMarker + Dvn::IntToString(number); }

// The application database of an older client, in the clear, is converted while processes are killed, the
// disk fails or a look at a file fails, and while two processes start at once.
class ConvertedAppDatabaseTest : public AllStoresTest {
 protected:
  void SetUp() override {
    logging::SetMinLogLevel(logging::kError);
    StartModule();
    for (int i = 0; i < kSettings; ++i) ASSERT_TRUE(Store("properties").write(Setting(i), "text"));
    Stop();
    const DBFile file = KeyedFile("qorous.enc.db");
    ASSERT_TRUE(ExportDatabaseOver(file, {file.path}));
    ASSERT_TRUE(MoveDatabase(file.path, DataPath("qorous.db")));
    ASSERT_FALSE(folder.FilesContaining(kMarker).empty());
    fs::copy(DataDir().str(), folder.Path("old").str(), fs::copy_options::recursive);
    const FaultInjector counter;
    Start(0);
    changes_ = counter.Changes();
  }

  void RestoreOldFiles() {
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("old").str(), DataDir().str(), fs::copy_options::recursive);
    fs::remove_all(folder.Path("wrote").str());
    fs::create_directories(folder.Path("wrote").str());
  }

  // A host's start: it writes one setting of its own, and notes beside the data that the write was stored.
  void Start(int number) {
    if (StartModule() && Store("properties").write("start" + Dvn::IntToString(number), "text")) {
      WriteFile(folder.Path("wrote/") + Dvn::IntToString(number), "");
    }
    Stop();
  }

  // Every setting of the older client and of each start whose write was stored, and none in the clear.
  void ExpectAllKept() {
    Start(1000);
    Start(1001);
    StartModule();
    for (int i = 0; i < kSettings; ++i) EXPECT_EQ(Store("properties").read(Setting(i)), "text") << i;
    for (const auto& entry : fs::directory_iterator(folder.Path("wrote").str())) {
      const Text number = entry.path().filename().string();
      EXPECT_EQ(Store("properties").read("start" + number), "text") << number;
    }
    Stop();
    EXPECT_FALSE(fs::exists(DataPath("qorous.db").str()));
    for (const std::string& name : folder.FilesContaining(kMarker)) {
      if (!name.starts_with("old/")) ADD_FAILURE() << "in the clear: " << name;
    }
    ExpectNothingSetAside();
  }

  int64_t Point(int trial, int trials, int64_t points) {
    return (trial * points + random_() % points) / trials;
  }

  int64_t changes_ = 0;
  std::mt19937 random_{20'261'229};
};

// Also at the removals of the legacy file and of its side files, which follow the export.
TEST_F(ConvertedAppDatabaseTest, GoesOnAfterAKillAtAnyStep) {
  static int64_t removal = -1;
  RestoreOldFiles();
  {
    const FaultInjector counter;
    SetStatFailsHook([](const char* path) {
      if (std::string_view(path).ends_with("/qorous.db")) removal = FaultInjector::Changes() - 1;
      return false;
    });
    Start(0);
    SetStatFailsHook(nullptr);
  }
  ASSERT_GE(removal, 0);
  std::vector<int64_t> points = {removal, removal + 1, removal + 2};
  const int trials = Trials("QDATA_KILLS", 3);
  for (int trial = 0; trial < trials; ++trial) points.push_back(Point(trial, trials, changes_));

  TrialRunner runner;
  for (const int64_t at : points) {
    runner.Run("killed at " + std::to_string(at) + " of " + std::to_string(changes_), [&] {
      RestoreOldFiles();
      ASSERT_TRUE(RunAndKill(at, [this] { Start(0); }));
      ExpectAllKept();
    });
  }
}

// A failed stat or a failing disk at the start that converts, and then at the next one.
TEST_F(ConvertedAppDatabaseTest, GoesOnAfterAFailedLookOrDiskFault) {
  static int64_t stats = 0;
  static int64_t failAt = -1;
  static bool failFromThen = false;
  SetStatFailsHook([](const char*) {
    const int64_t number = stats++;
    return failFromThen ? failAt >= 0 && number >= failAt : number == failAt;
  });
  RestoreOldFiles();
  stats = 0;
  Start(0);
  const int64_t looks = stats;
  ASSERT_GT(looks, 0);

  const int trials = Trials("QDATA_FAULTS", 2);
  TrialRunner runner;
  for (const bool fromThen : {false, true}) {
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = Point(trial, trials, looks);
      runner.Run((fromThen ? "every look from " : "the look ") + std::to_string(at) + " of " +
                     std::to_string(looks) + " failed",
                 [&] {
                   RestoreOldFiles();
                   stats = 0;
                   failAt = at;
                   failFromThen = fromThen;
                   Start(0);
                   failAt = -1;
                   ExpectAllKept();
                 });
    }
  }
  for (const Fault fault : {Fault::kOneIOError, Fault::kOneReadError}) {
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = Point(trial, trials, changes_);
      runner.Run("fault " + std::to_string(static_cast<int>(fault)) + " at " + std::to_string(at), [&] {
        RestoreOldFiles();
        {
          const FaultInjector injector(fault, at);
          Start(0);
        }
        ExpectAllKept();
      });
    }
  }
  SetStatFailsHook(nullptr);
}

// Both convert at once: neither removes what the other has converted.
TEST_F(ConvertedAppDatabaseTest, TwoProcessesThatStartAtOnceLoseNothing) {
  const int trials = Trials("QDATA_KILLS", 3);
  TrialRunner runner;
  for (int trial = 0; trial < trials; ++trial) {
    runner.Run("trial " + std::to_string(trial), [&] {
      RestoreOldFiles();
      pid_t children[2];
      for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        if (children[i] == 0) {
          Start(i + 1);
          _exit(0);
        }
      }
      for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      ExpectAllKept();
    });
  }
}

// A user's chat database whose last commits lie in its log, when its folder gets the user's new id.
class MovedUserFolderTest : public AllStoresTest {
 protected:
  static constexpr int kContacts = 20;

  // Counted at a start that finds the module's files there, as the trials' starts do.
  void SetUp() override {
    logging::SetMinLogLevel(logging::kError);
    LayOut();
    Run();
    LayOut();
    const FaultInjector counter;
    Run();
    changes_ = counter.Changes();
  }

  // A host's start that moves the folder. The changes of the move itself are counted from `moveBegins_`.
  void Run() {
    StartModule();
    moveBegins_ = FaultInjector::Changes();
    client().MoveUserFolder("old", "ada", "new");
    Stop();
  }

  void LayOut() {
    fs::remove_all(DataPath("old").str());
    fs::remove_all(DataPath("new").str());
    RawDB contacts({DataPath("old/ada.db")});
    contacts.Run("pragma journal_mode=wal; create table contacts (jid);");
    for (int i = 0; i < kContacts; ++i)
      contacts.Run("insert into contacts values ('c" + Dvn::IntToString(i) + "');");
    sqlite3_db_config(contacts.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }

  // The next call finishes the move, and every contact is in the new folder.
  void ExpectMovedWhole() {
    StartModule();
    EXPECT_TRUE(client().MoveUserFolder("old", "ada", "new"));
    Stop();
    EXPECT_EQ(RawDB({DataPath("new/new.db")}).Value("select count(*) from contacts;"),
              Dvn::IntToString(kContacts));
    EXPECT_FALSE(fs::exists(DataPath("old").str()));
  }

  int64_t changes_ = 0;
  int64_t moveBegins_ = 0;
};

// At every change of the move itself, and at a few of the start around it.
TEST_F(MovedUserFolderTest, GoesOnAfterAKillOrAFailedChangeAtAnyStep) {
  const int64_t moveBegins = moveBegins_;
  ASSERT_GT(changes_, moveBegins);
  std::vector<int64_t> points;
  for (int64_t at = moveBegins; at < changes_; ++at) points.push_back(at);
  std::mt19937 random{20'261'229};
  const int trials = Trials("QDATA_KILLS", 2);
  for (int trial = 0; trial < trials; ++trial)
    points.push_back((trial * changes_ + random() % changes_) / trials);

  TrialRunner runner;
  for (const int64_t at : points) {
    runner.Run("killed at " + std::to_string(at) + " of " + std::to_string(changes_), [&] {
      LayOut();
      ASSERT_TRUE(RunAndKill(at, [this] { Run(); }));
      ExpectMovedWhole();
    });
    runner.Run("failed at " + std::to_string(at), [&] {
      LayOut();
      {
        const FaultInjector injector(Fault::kOneIOError, at);
        Run();
      }
      ExpectMovedWhole();
    });
  }
}

}  // namespace
}  // namespace qoro_data::test

// Longer runs: QDATA_KILLS=1000 QDATA_FAULTS=200 scripts/test -L system

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "chat/tables/per_session/table_names.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An account whose sessions lie in the message file and in several partitions, and a run that writes to them
// and to new ones. However that run ends, every message that a file holds is found through its session, and
// each session has one table.
class PartitionPlacesTrials : public AllStoresTest {
 protected:
  static constexpr int kOldSessions = 2;  // from before the partitions
  static constexpr int kSessions = 8;
  static constexpr int kNewSessions = 3;  // that the run adds

  static Text Session(int number) { return "s" + Dvn::IntToString(number) + "@x"; }
  static MMMessageItem_s MessageTo(int session, const Text& id) {
    MMMessageItem_s message = RichMessage(id, "text " + id);
    message.buddyID = message.sessionID = Session(session);
    return message;
  }
  bool Write(int session, const Text& id) { return chat().InsertMessage(MessageTo(session, id)); }

  void SetUp() override {
    logging::SetMinLogLevel(logging::kError);
    const StoreProbe probe = Store("chat");
    stores = {probe};
    params.enablePartitionDB = 0;
    StartAll();
    for (int i = 0; i < kOldSessions; ++i) Write(i, "base" + Dvn::IntToString(i));
    Stop();
    params.enablePartitionDB = 1;
    StartAll();
    for (int i = kOldSessions; i < kSessions; ++i) Write(i, "base" + Dvn::IntToString(i));
    Stop();
    fs::copy(DataDir().str(), folder.Path("layout").str(), fs::copy_options::recursive);

    const FaultInjector counter;
    Run();
    changes_ = counter.Changes();
    for (const Fault fault : kDiskFaults) points_[fault] = counter.Points(fault);
  }

  void RestoreLayout() {
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("layout").str(), DataDir().str(), fs::copy_options::recursive);
  }
  // Writes to every session and to new ones, with the upkeep that places them and backs up the meta database
  // in between.
  void Run() {
    StartAll();
    for (int i = 0; i < kSessions + kNewSessions; ++i) Write(i, "run" + Dvn::IntToString(i));
    WaitForWorkers();
    clock.Advance(61s);
    HeartBeatAll();
    for (int i = 0; i < kSessions + kNewSessions; ++i) Write(i, "late" + Dvn::IntToString(i));
    Stop();
  }
  void SpoilMeta() {
    WriteFile(ChatDBFile(".meta").path, std::string(8192, 'x'));
    RemoveFileSafely(ChatDBFile(".meta").path + "-wal");
  }

  // The message IDs in each session's table, by the files that hold it.
  std::map<Text, std::map<std::string, std::set<std::string>>> StoredTables() {
    std::map<Text, std::map<std::string, std::set<std::string>>> tables;
    const std::string prefix = ChatDBFile(".asyn").path.str();
    for (const auto& entry : fs::directory_iterator(fs::path(prefix).parent_path())) {
      const std::string name = entry.path().filename().string();
      const bool partition = name.find(".im_part") != std::string::npos && name.ends_with(".enc.db");
      if (!partition && entry.path().string() != prefix) continue;
      const Text infix =
          partition ? Text(name.substr(name.find(".im_part"), name.size() - 7 - name.find(".im_part")))
                    : Text(".asyn");
      RawDB file(ChatDBFile(infix));
      for (const std::string& table :
           file.Rows("select name from sqlite_master where name like 'msg\\_t\\_%' escape '\\'")) {
        auto& ids = tables[Text(table)][name];
        for (const std::string& id : file.Rows("select messageID from " + QuoteIdentifier(Text(table))))
          ids.insert(id);
      }
    }
    return tables;
  }

  std::set<std::string> Paged(const Text& session) {
    std::vector<MMMessageItem_s*> page;
    chat().QueryMessagesBeforeTime(session, page, std::numeric_limits<int64_t>::max() / 2, 1000);
    std::set<std::string> ids;
    for (MMMessageItem_s* message : page) {
      const std::unique_ptr<MMMessageItem_s> owned(message);
      ids.insert(owned->messageID.str());
    }
    return ids;
  }

  // Every message that a file holds is found by its session, by paging and by search; each session has one
  // table; and the next message of each session joins the others.
  void ExpectEveryMessageFound() {
    for (const bool again : {false, true}) {
      StartAll();
      HeartBeatAll();
      size_t written = 0;  // before the run, and so also in the index
      for (const auto& [table, files] : StoredTables()) {
        ASSERT_EQ(files.size(), 1u) << table.str() << " is in " << files.size() << " files";
        const std::set<std::string>& ids = files.begin()->second;
        const Text session = table.Mid(6) + "@x";
        EXPECT_EQ(Paged(session), ids) << table.str();
        for (const std::string& id : ids) {
          MMMessageItem_s message;
          EXPECT_TRUE(chat().QueryMessage(session, Text(id), message, false)) << id;
          written += id.starts_with("base");
        }
      }
      hits = 0;
      Store("chat").search("base*");
      WaitForWorkers();
      // The index may still know the messages of a damaged partition.
      EXPECT_GE(hits.load(), written);
      if (!again) {
        for (int i = 0; i < kSessions + kNewSessions; ++i)
          EXPECT_TRUE(Write(i, "next" + Dvn::IntToString(i)));
      }
      Stop();
    }
  }

  int64_t Point(int trial, int trials, int64_t points) {
    // A run that makes no operation of a kind still has the point before its first.
    points = std::max<int64_t>(points, 1);
    return (trial * points + random_() % points) / trials;
  }

  int64_t changes_ = 0;
  // The operations of the run of each kind that a disk fault strikes.
  std::map<Fault, int64_t> points_;
  std::mt19937 random_{20'261'229};
};

TEST_F(PartitionPlacesTrials, EverySessionKeepsItsPlaceAfterAKillOrAPowerCut) {
  const int trials = Trials("QDATA_KILLS", 2);
  for (const Fault end : {Fault::kKill, Fault::kPowerCut}) {
    TrialRunner runner;
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = Point(trial, trials, changes_);
      const bool spoil = trial % 2 == 1;
      runner.Run((end == Fault::kKill ? "killed at " : "power cut at ") + std::to_string(at) + " of " +
                     std::to_string(changes_) + (spoil ? ", meta restored" : ""),
                 [&] {
                   RestoreLayout();
                   ASSERT_TRUE(RunAndEnd(end, at, [this] { Run(); }));
                   if (spoil) SpoilMeta();
                   ExpectEveryMessageFound();
                 });
    }
  }
}

TEST_F(PartitionPlacesTrials, EverySessionKeepsItsPlaceWhenTheDiskFails) {
  const int trials = Trials("QDATA_FAULTS", 1);
  TrialRunner runner;
  for (const Fault fault : kDiskFaults) {
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = Point(trial, trials, points_[fault]);
      const bool spoil = trial % 2 == 1;
      runner.Run("fault " + std::to_string(static_cast<int>(fault)) + " at " + std::to_string(at) +
                     (spoil ? ", meta restored" : ""),
                 [&] {
                   RestoreLayout();
                   {
                     const FaultInjector injector(fault, at);
                     Run();
                   }
                   if (spoil) SpoilMeta();
                   ExpectEveryMessageFound();
                 });
    }
  }
}

// A second host thread writes to existing and new sessions while a health check repairs a damaged partition:
// it starts once the repair opens the meta database again, and waits for the partitions.
class PartitionRepairTrials : public PartitionPlacesTrials {
 protected:
  static inline PartitionRepairTrials* test = nullptr;
  static inline std::string trigger;
  static inline std::thread writer;
  static inline int rounds = 0;
  static inline std::vector<std::pair<int, Text>> stored;

  static bool OnStat(const char* path) {
    if (!test || path != trigger) return false;
    writer = std::thread([test = std::exchange(test, nullptr)] {
      for (int round = 0; round < rounds; ++round) {
        for (int i = kOldSessions + 1; i < kSessions + kNewSessions; ++i) {
          const Text id = "during" + Dvn::IntToString(round) + "_" + Dvn::IntToString(i);
          if (test->Write(i, id)) stored.emplace_back(i, id);
        }
      }
    });
    return false;
  }
};

TEST_F(PartitionRepairTrials, WritesOfAnotherThreadDuringARepairAreFoundOrRefused) {
  const int trials = Trials("QDATA_FAULTS", 2);
  TrialRunner runner;
  for (int trial = 0; trial < trials; ++trial) {
    runner.Run("writer " + std::to_string(trial), [&] {
      RestoreLayout();
      const Text damaged = MsgTableName(Session(kOldSessions));
      DamageTable(FileOfTable(damaged), damaged);
      StartAll();
      // Its worker meets the damage.
      MMMessageItem_s message;
      chat().QueryMessage(Session(kOldSessions), "base" + Dvn::IntToString(kOldSessions), message, true);
      WaitForWorkers();

      stored.clear();
      rounds = 1 + trial % 4;
      // The open looks for the second name of a replaced file first.
      trigger = ChatDBFile(".meta").path.str() + ".replaced";
      test = this;
      SetStatFailsHook(OnStat);
      clock.Advance(61s);
      HeartBeatAll();
      SetStatFailsHook(nullptr);
      ASSERT_TRUE(writer.joinable());
      writer.join();
      WaitForWorkers();
      for (const auto& [session, id] : stored) {
        EXPECT_TRUE(chat().QueryMessage(Session(session), id, message, false)) << id.str();
      }
      Stop();
      ExpectEveryMessageFound();
    });
  }
}

}  // namespace
}  // namespace qoro_data::test

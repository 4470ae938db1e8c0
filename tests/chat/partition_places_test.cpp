#include <string>
#include <thread>

#include "chat/partition_fixture.h"
#include "chat/tables/per_session/table_names.h"
#include "storage/text_util.h"
#include "support/file_checks.h"

// Where a session's table lies is what finds its messages: every table has one recorded place, whatever
// failed or was lost on the way.
namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PartitionPlacesTest : public PartitionTest {
 protected:
  // The message file and the partitions that hold `table`.
  std::vector<std::string> FilesHolding(const Text& table) {
    std::vector<std::string> holders;
    const Text count = "select count(*) from sqlite_master where name=" + QuoteLiteral(table);
    if (OpenMessageDB().Value(count) == "1") holders.emplace_back("old_im_msg");
    for (const std::string& name :
         RawDB(ChatDBFile(".meta")).Rows("select db_name from meta_db where type=3")) {
      if (FileHasData(ChatDBFile("." + name).path) && RawDB(ChatDBFile("." + name)).Value(count) == "1")
        holders.push_back(name);
    }
    return holders;
  }
  void ExpectOneTableEach(int sessions) {
    for (int i = 0; i < sessions; ++i) {
      EXPECT_EQ(FilesHolding(MsgTableName(Session(i))).size(), 1u) << Session(i).str();
    }
  }
};

TEST_F(PartitionPlacesTest, ANewSessionThatCannotBeRecordedIsNotStored) {
  OpenChat();
  SaveSessions(0, 1);
  {
    RawDB other(ChatDBFile(".meta"));
    other.Run("begin immediate;");
    clock.OnSleep([] {});
    EXPECT_FALSE(chat().InsertMessage(Message(Session(1), "m1")));
    WaitForWorkers();
    other.Run("rollback;");
    clock.OnSleep(nullptr);
  }
  EXPECT_THAT(FilesHolding("msg_t_s1"), IsEmpty());

  SaveSessions(1, 2);
  RestartChat();
  Save(Session(1), "later");
  EXPECT_THAT(MissingSessions(2), IsEmpty());
  EXPECT_TRUE(Body(Session(1), "later"));
  ExpectOneTableEach(2);
}

// No partition can be made while files are in the way, so the sessions go to the message file.
TEST_F(PartitionPlacesTest, SessionsInTheMessageFileOutliveARestoredMetaDatabase) {
  for (int i = 0; i <= 10; ++i) WriteFile(ChatDBFile(".im_part" + Dvn::IntToString(i)).path, "somebody's");
  OpenChat();
  SaveSessions(0, 3);
  HeartBeat(61s);
  chat().Uninit();
  ASSERT_THAT(TablesPerFile(), ElementsAre("old_im_msg|3"));
  for (int i = 0; i <= 10; ++i) RemoveFileSafely(ChatDBFile(".im_part" + Dvn::IntToString(i)).path);
  WriteFile(ChatDBFile(".meta").path, std::string(8192, 'x'));

  OpenChat();
  EXPECT_THAT(MissingSessions(3), IsEmpty());
  SaveSessions(3, 4);
  RestartChat();
  EXPECT_THAT(MissingSessions(4), IsEmpty());
  ExpectOneTableEach(4);
}

// A busy partition reaches the disk before the meta database, so a power cut may keep a table without its
// row.
TEST_F(PartitionPlacesTest, ATableWhoseRowWasLostKeepsItsPlace) {
  OpenChat();
  SaveSessions(0, 3);
  chat().Uninit();
  RawDB(ChatDBFile(".meta")).Run("delete from meta_tb where table_name='msg_t_s1';");

  OpenChat();
  EXPECT_THAT(MissingSessions(3), IsEmpty());
  Save(Session(1), "later");
  EXPECT_TRUE(Body(Session(1), "later"));
  EXPECT_THAT(TablesPerFile(), ElementsAre("im_part0|1", "im_part1|1", "im_part2|1"));
  ExpectOneTableEach(3);
}

std::string unremovable;
int failedRemovals = 0;

bool FailFirstRemoval(const char* from, const char* to) {
  if (to || from != unremovable || failedRemovals > 0) return false;
  ++failedRemovals;
  return true;
}

// The damage is met at once: a damaged partition by a read of its session, the meta database at the start.
TEST_F(PartitionPlacesTest, ADamagedFileThatCouldNotBeRemovedIsRemovedByTheNextCheck) {
  int account = 0;
  for (const char* damaged : {".im_part0"}) {
    params.secondaryId = "user" + Dvn::IntToString(++account) + "@example.com";
    SCOPED_TRACE(damaged);
    OpenChat();
    SaveSessions(0, 3);
    chat().Uninit();
    const DBFile file = ChatDBFile(damaged);
    unremovable = file.path.str();
    failedRemovals = 0;
    SetNameChangeFailsHook(FailFirstRemoval);
    DamageTable(file, Text(damaged) == ".meta" ? "meta_tb" : "msg_t_s0");

    OpenChat();
    Body(Session(0), "m0");
    HeartBeat();
    ASSERT_EQ(failedRemovals, 1);
    HeartBeat();
    SetNameChangeFailsHook(nullptr);

    EXPECT_TRUE(Body(Session(1), "m1"));
    SaveSessions(3, 4);
    EXPECT_TRUE(Body(Session(3), "m3"));
    chat().Uninit();
  }
}

// Another host thread writes to a sound session and to a new one while the store is being repaired: the
// tables are attached again, the partitions are about to be.
class WriteDuringRepairTest : public PartitionPlacesTest {
 protected:
  static inline WriteDuringRepairTest* test = nullptr;
  static inline std::string trigger;
  static inline std::thread writer;
  static inline std::optional<bool> existing;
  static inline std::optional<bool> added;

  static bool OnOpen(const char* path) {
    if (!test || path != trigger) return false;
    writer = std::thread([chat = &std::exchange(test, nullptr)->chat()] {
      existing = chat->InsertMessage(Message(Session(1), "during"));
      added = chat->InsertMessage(Message(Session(9), "during"));
    });
    return false;
  }
};

TEST_F(WriteDuringRepairTest, AWriteDuringARepairIsStoredWhereItIsFoundOrRefused) {
  OpenChat();
  SaveSessions(0, 3);
  chat().Uninit();
  DamageTable(ChatDBFile(".im_part0"), "msg_t_s0");
  OpenChat();
  Body(Session(0), "m0");
  trigger = ChatDBFile(".meta").path.str();
  test = this;
  SetOpenFailsHook(OnOpen);
  HeartBeat();
  SetOpenFailsHook(nullptr);
  ASSERT_TRUE(writer.joinable());
  writer.join();
  ASSERT_TRUE(log.Contains("[IMTableMgr::InitializeAllConnections]"));

  EXPECT_EQ(Body(Session(1), "during").has_value(), *existing);
  EXPECT_EQ(Body(Session(9), "during").has_value(), *added);
  EXPECT_THAT(MissingSessions(3), ElementsAre(0));
  RestartChat();
  EXPECT_TRUE(Body(Session(1), "m1"));
  EXPECT_EQ(Body(Session(1), "during").has_value(), *existing);
  EXPECT_EQ(FilesHolding(MsgTableName(Session(1))).size(), 1u);
  EXPECT_LE(FilesHolding(MsgTableName(Session(9))).size(), 1u);
}

}  // namespace
}  // namespace qoro_data::test

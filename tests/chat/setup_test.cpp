#include <filesystem>

#include "chat/chat_fixture.h"
#include "chat/saved_messages.h"
#include "storage/runner/runner.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ChatSetupTest : public SavedMessagesTest {};

TEST_F(ChatSetupTest, AnAccountOpensInEachFormAndKeepsItsMessages) {
  int account = 0;
  for (const auto& [encrypted, keyMode] : {std::pair(0, 0), {1, 0}, {1, 1}}) {
    for (const int partitions : {0, 1}) {
      params.secondaryId = "user" + Dvn::IntToString(++account) + "@example.com";
      params.encrypted = encrypted;
      params.keyMode = keyMode;
      params.enablePartitionDB = partitions;
      SCOPED_TRACE(params.secondaryId.str());

      // No waiting: the tables are there when Init returns, and nothing of the former account is.
      ASSERT_TRUE(chat().Init(params));
      std::vector<MMSessionItem_s*> sessions;
      Text value;
      EXPECT_TRUE(chat().QueryAllSessions(sessions));
      EXPECT_FALSE(chat().GetKeyValueMM("key", value));
      EXPECT_EQ(Body("peer@x", "m1"), std::nullopt);
      EXPECT_EQ(chat().GetUserDataFolder(), DataDir() + params.secondaryId + "/");

      Save("peer@x", "m1", params.secondaryId);
      chat().SetKeyValueMM("key", "value");
      RestartChat();
      EXPECT_EQ(Body("peer@x", "m1"), params.secondaryId);
      EXPECT_TRUE(chat().GetKeyValueMM("key", value));
      EXPECT_EQ(chat().GetIndexDBState(), 1);
      for (const char* infix : {"", ".asyn", ".sync", ".idx"}) {
        EXPECT_TRUE(FileHasData(ChatDBFile(infix).path)) << infix;
        EXPECT_EQ(IsPlainDatabase(ChatDBFile(infix).path), !encrypted) << infix;
      }
      EXPECT_EQ(FileHasData(ChatDBFile(".meta_bk").path), partitions == 1);
    }
  }
  EXPECT_FALSE(log.Contains(kChatKey));
}

TEST_F(ChatSetupTest, FilesAreNamedByTheIDsAndNeverLeaveTheDataFolder) {
  const struct {
    IMTableMgrInitParam params;
    Text path;
  } cases[] = {
      {{.primaryId = "a", .secondaryId = "b"}, "a/b.asyn.enc.db"},
      {{.primaryId = "a", .secondaryId = "b", .useSecondaryIdForFiles = 0, .keyMode = 1},
       "a/a.asyn.encks.db"},
      {{.primaryId = "a", .idKind = 1}, ""},
      {{.primaryId = "a", .secondaryId = "b", .idKind = 2}, ""},
      {{.secondaryId = "../out", .idKind = 1}, ""},
      {{.secondaryId = "..", .idKind = 1}, ""},
      {{.primaryId = "c", .secondaryId = "../../out"}, ""},
      {{.secondaryId = std::string("a\0b", 3), .idKind = 1}, ""},
  };
  for (const auto& [account, expected] : cases) {
    Text path;
    EXPECT_EQ(chat().GetAsynFrequentDBPath(account, path, true), !expected.IsEmpty());
    EXPECT_EQ(path, expected.IsEmpty() ? Text() : DataDir() + expected);
    EXPECT_TRUE(chat().Init(account));
  }
  EXPECT_FALSE(chat().BeginTransaction());
  EXPECT_FALSE(FileExists(folder.Path("out")));
  EXPECT_FALSE(FileExists(DataPath("c")));
}

TEST_F(ChatSetupTest, TheWorkersStartAgainWhenTheModuleIsInitialisedAgain) {
  OpenChat();
  Save("peer@x", "m1");
  client().Uninit(false);
  EXPECT_FALSE(chat().SetKeyValueMM("key", "value"));

  bool isNew = false;
  ASSERT_TRUE(client().Init(DataDir(), true, isNew));
  OpenChat();
  Save("peer@x", "m2");
  EXPECT_TRUE(Body("peer@x", "m1"));
  EXPECT_TRUE(Body("peer@x", "m2"));
}

TEST_F(ChatSetupTest, ProbingAPassphraseChangesNothingButInitWithAWrongOneStartsAfresh) {
  EXPECT_TRUE(chat().IsDBPassPhraseCorrect(params, "anything"));
  OpenChat();
  Save("peer@x", "m1");
  chat().Uninit();
  EXPECT_FALSE(chat().IsDBPassPhraseCorrect(params, "wrong"));
  EXPECT_FALSE(chat().IsDBPassPhraseCorrect(params, ""));
  EXPECT_TRUE(chat().IsDBPassPhraseCorrect(params, kChatKey));
  OpenChat();
  EXPECT_TRUE(Body("peer@x", "m1"));

  params.key = "wrong";
  OpenChat();
  EXPECT_FALSE(Body("peer@x", "m1"));
  Save("peer@x", "m2");
  EXPECT_TRUE(Body("peer@x", "m2"));
}

TEST_F(ChatSetupTest, LosingTheContactsKeepsTheMessagesAndAsksForTheGroupsAgain) {
  OpenChat();
  Save("peer@x", "m1");
  chat().SetKeyValueMM("key_mm_muc_version_fetch_time", "77");
  chat().Uninit();
  WriteFile(ChatDBFile("").path, std::string(4096, 'x'));

  OpenChat();
  Text time;
  EXPECT_TRUE(chat().GetKeyValueMM("key_mm_muc_version_fetch_time", time));
  EXPECT_EQ(time, "0");
  EXPECT_TRUE(Body("peer@x", "m1"));
  EXPECT_TRUE(chat().AddOrUpdateBuddies(Buddy("1", "a@x"), false));
}

TEST_F(ChatSetupTest, ADamagedIndexIsReplacedAndQueuedMessagesSurvive) {
  OpenChat();
  chat().SetHasIndexContact(1);
  chat().Uninit();
  DamageTable(ChatDBFile(".idx"), "mm_msg_cache_table");
  OpenChat();
  Save("peer@x", "m1");
  WaitForWorkers();
  ASSERT_TRUE(log.Contains("[SQLiteErrorHandler::notify] index db error:"));

  Save("peer@x", "m2");
  clock.Advance(5s);
  chat().ReportSQLStatistics();
  Save("peer@x", "m3");
  for (const char* id : {"m1", "m2", "m3"}) EXPECT_TRUE(Body("peer@x", id)) << id;
  EXPECT_THAT(OpenIndexDB().Rows("select messageID from mm_msg_index_table where body match 'text'"),
              ElementsAre("m3"));
  int64_t indexed = 1;
  EXPECT_TRUE(chat().GetHasIndexContact(indexed));
  EXPECT_EQ(indexed, 0);
}

TEST_F(ChatSetupTest, AMissingIndexIsFlaggedForRebuilding) {
  OpenChat();
  chat().SetHasIndexContact(1);
  RestartChat();
  EXPECT_FALSE(chat().IsIndexDBNeedRebuild());
  chat().Uninit();
  RemoveDatabase(ChatDBFile(".idx").path);

  OpenChat();
  int64_t indexed = 1;
  chat().GetHasIndexContact(indexed);
  EXPECT_EQ(indexed, 0);
  EXPECT_TRUE(chat().IsIndexDBNeedRebuild());
  chat().ClearIndexDBNeedRebuild();
  EXPECT_FALSE(chat().IsIndexDBNeedRebuild());
}

TEST_F(ChatSetupTest, AContactMovesToItsNewJidWithAllItsTraces) {
  OpenChat();
  chat().AddOrUpdateBuddies(Buddy("1", "old@x"), false);
  chat().AddGroupMember("g@conference.x", "old@x", 0);
  chat().AddSession({.sessionID = "old@x"});
  Save("old@x", "m1");

  client().ReplaceBuddyJid("1", "old@x", "old@x");
  client().ReplaceBuddyJid("1", "old@x", "new@x");
  EXPECT_TRUE(Body("new@x", "m1"));
  EXPECT_EQ(OpenContactDB().Value("select jid, buddyID from qoro_mm_buddy, qoro_mm_groupmember"),
            "new@x|new@x");
  EXPECT_EQ(OpenMessageDB().Value("select sessionID, buddyID from qoro_mm_session, msg_t_old"),
            "new@x|new@x");
}

class PartitionTest : public SavedMessagesTest {
 protected:
  PartitionTest() { params.enablePartitionDB = 1; }

  static Text Session(int number) { return "s" + Dvn::IntToString(number) + "@x"; }
  void SaveSessions(int begin, int end) {
    for (int i = begin; i < end; ++i) Save(Session(i), "m" + Dvn::IntToString(i));
  }
  std::vector<int> MissingSessions(int end) {
    std::vector<int> missing;
    for (int i = 0; i < end; ++i) {
      if (!Body(Session(i), "m" + Dvn::IntToString(i))) missing.push_back(i);
    }
    return missing;
  }
  std::vector<std::string> TablesPerFile() {
    return RawDB(ChatDBFile(".meta"))
        .Rows("select main_db_name, count(*) from meta_tb group by 1 order by 1");
  }
};

TEST_F(PartitionTest, SessionsTakeTurnsWhileOlderOnesStayInTheMessageFile) {
  params.enablePartitionDB = 0;
  OpenChat();
  SaveSessions(0, 2);
  params.enablePartitionDB = 1;
  RestartChat();
  SaveSessions(2, 154);
  RestartChat();
  SaveSessions(154, 302);
  RestartChat();

  EXPECT_THAT(MissingSessions(302), IsEmpty());
  EXPECT_THAT(TablesPerFile(), ElementsAre("im_part0|60", "im_part1|60", "im_part2|60", "im_part3|60",
                                           "im_part4|60", "old_im_msg|2"));

  ASSERT_TRUE(chat().InsertMessage(WithParts(Message(Session(5), "rich"))));
  WaitForWorkers();
  for (const char* companion : {"msg_ext_t_s5", "msg_e2e_t_s5", "msg_preview_t_s5"}) {
    EXPECT_EQ(FileOfTable(companion).path, FileOfTable("msg_t_s5").path) << companion;
  }
}

TEST_F(PartitionTest, AFullPartitionMakesWayAndAFileInTheWayIsNeverTakenOver) {
  OpenChat();
  WriteFile(ChatDBFile(".im_part5").path, "somebody's");
  std::filesystem::resize_file(ChatDBFile(".im_part1").path.str(), 104857601);
  HeartBeat(61s);
  HeartBeat(61s);

  SaveSessions(0, 5);
  EXPECT_THAT(TablesPerFile(),
              ElementsAre("im_part0|1", "im_part2|1", "im_part3|1", "im_part4|1", "im_part6|1"));
  EXPECT_EQ(ReadFile(ChatDBFile(".im_part5").path), "somebody's");
}

TEST_F(PartitionTest, ARecordingThatStoppedHalfWayIsFinished) {
  params.enablePartitionDB = 0;
  OpenChat();
  SaveSessions(0, 2);
  params.enablePartitionDB = 1;
  RestartChat();
  chat().Uninit();
  RawDB(ChatDBFile(".meta"))
      .Run("delete from meta_tb where table_name='msg_t_s1'; delete from mmkv where key like 'meta_old%'");

  OpenChat();
  EXPECT_THAT(TablesPerFile(), ElementsAre("old_im_msg|2"));
}

TEST_F(PartitionTest, TheMetaDatabaseComesBackFromEitherBackupWithWhatCameAfterIt) {
  enum class Loss { kMissing, kGarbage, kDamagedRows };
  int account = 0;
  for (const Loss loss : {Loss::kMissing, Loss::kGarbage, Loss::kDamagedRows}) {
    for (const char* spoilt : {".meta_bk", ".meta_rt_bk"}) {
      params.secondaryId = "user" + Dvn::IntToString(++account) + "@example.com";
      params.encrypted = loss != Loss::kMissing;
      SCOPED_TRACE(params.secondaryId.str());
      OpenChat();
      SaveSessions(0, 3);
      HeartBeat(61s);
      ASSERT_TRUE(FileHasData(ChatDBFile(".meta_rt_bk").path));
      SaveSessions(3, 7);
      chat().Uninit();

      const DBFile meta = ChatDBFile(".meta");
      WriteFile(ChatDBFile(spoilt).path, loss == Loss::kMissing ? "" : std::string(8192, 'x'));
      if (loss == Loss::kMissing) RemoveDatabase(meta.path);
      if (loss == Loss::kGarbage) WriteFile(meta.path, std::string(8192, 'x'));
      if (loss == Loss::kDamagedRows) DamageTable(meta, "meta_tb");
      if (loss != Loss::kDamagedRows) WriteFile(meta.path + "-wal", std::string(8192, 'y'));

      OpenChat();
      // In another order than they came, so that a new placement would miss.
      EXPECT_TRUE(Body(Session(6), "m6"));
      EXPECT_THAT(MissingSessions(7), IsEmpty());
    }
  }
}

TEST_F(PartitionTest, ADamagedPartitionCostsOnlyItsOwnSessions) {
  OpenChat();
  SaveSessions(0, 6);
  SQLExecParams blocks(2);
  for (const int i : {0, 1}) {
    chat().MakeInsertThreadTimeBlockSQL({.channel = Session(i), .category = Session(i), .start = 1, .end = 2},
                                        blocks[i]);
  }
  ASSERT_TRUE(chat().ExecThreadTimeBlockSQLs(blocks));
  chat().Uninit();
  DamageTable(ChatDBFile(".im_part0"), "msg_t_s0");
  OpenChat();

  // One write to a sound and to the damaged file waits in the queue while the damage is met and repaired.
  SQLExecParams both;
  chat().MakeInsertMessageSQL(Message(Session(1), "queued"), both);
  chat().MakeInsertMessageSQL(Message(Session(0), "lost"), both);
  chat().GetSQLOperationRunner()->WaitForPosted();
  ASSERT_TRUE(chat().ExecThreadTimeBlockSQLs(both));
  Save(Session(2), "queued");
  ulk::run_pending_messages();
  ASSERT_TRUE(log.Contains("[SQLiteErrorHandler::notify] last_sqlite_ret:"));
  clock.Advance(5s);
  chat().ReportSQLStatistics();
  ASSERT_TRUE(log.Contains("[IMTableMgr::InitializeAllConnections]"));

  EXPECT_THAT(MissingSessions(6), ElementsAre(0, 5));
  EXPECT_TRUE(Body(Session(1), "queued"));
  EXPECT_TRUE(Body(Session(2), "queued"));
  EXPECT_THAT(OpenMessageDB().Rows("select channel from thread_time_block_table_part"), ElementsAre("s1@x"));
  SaveSessions(0, 1);
  EXPECT_THAT(MissingSessions(1), IsEmpty());
}

}  // namespace
}  // namespace qoro_data::test

// Files that older versions left, and what the store lays out in new ones.
#include "chat/manager/im_table_mgr.h"
#include "chat/messages/messages_fixture.h"
#include "chat/tables/per_session/message_table_registry.h"
#include "storage/tokenizer/tokenizer.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// From senderName to giphyID, and from there to expire_t.
const Text kOldestColumns =
    "senderName text,groupID text, buddyID text, body text, sentByMe integer, msgType integer, msgState integer,"
    "readed integer, messageTimestamp integer64 default 0,messageAtList text default '', "
    "messageOption integer default 0, senderResource text default '',prevTimeStamp integer64 default 0, "
    "feature integer64 default 0, editActionTime integer64 default 0,giphyID text default ''";
const Text kThreadColumns =
    ", timeStampMS integer64 default 0, msgSubType integer default 1, local_last_comment_t integer64 default 0,"
    "last_comment_t integer64 default 0, thread_id text default '', comments_count integer64 default 0, "
    "last_emoji_t integer64 default 0,followed integer64 default 0, thread_owner text default '', "
    "thread_t integer64 default 0, expire_t integer64 default 0";

// Messages "1" to "100", each as many seconds old as its ID says.
Text OldestTable(const Text& name) {
  return "create table " + name + " (messageID text primary key, timeStamp integer64, " + kOldestColumns +
         "); with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) insert into " +
         name +
         " (messageID, timeStamp, groupID, buddyID, body, messageTimestamp) select i, i, '', 'bob@chat.example', "
         "'old', i + 500 from n;";
}

class ChatUpgrade : public MessagesTest {
 protected:
  void ReopenWith(const DBFile& file, const Text& sql) {
    WaitForWorkers();
    chat().Uninit();
    {
      RawDB db(file);
      RegisterTokenizer(db.Handle());
      db.Run(sql);
    }
    RestartChat();
  }

  std::vector<std::string> Rows(const DBFile& file, const Text& sql) {
    WaitForWorkers();
    return RawDB(file).Rows(sql);
  }
};
// Without partitions, so that all tables lie in a file that the tests can name.
INSTANTIATE_TEST_SUITE_P(, ChatUpgrade, testing::Values(false), PartitionMode);

TEST_P(ChatUpgrade, SessionTablesHaveTheirStoredNamesAndLayout) {
  Save({RichMessage("m"), Message(kBob, "b", 1)});
  ASSERT_TRUE(chat().DeleteMessage(kBob, "b"));
  ASSERT_TRUE(chat().DeleteSessionMessages(kBob));
  EXPECT_THAT(
      Rows(ChatDBFile(".asyn"), "select name from sqlite_master where name glob 'msg*_t_*' order by name;"),
      ElementsAre("msg_e2e_t_room_minus_replace_1", "msg_ext_t_room_minus_replace_1",
                  "msg_preview_t_room_minus_replace_1", "msg_qapp_t_room_minus_replace_1", "msg_t_bob",
                  "msg_t_room_minus_replace_1"));
  EXPECT_THAT(
      Rows(ChatDBFile(".asyn"), "select sql from sqlite_master where name='msg_t_bob';"),
      ElementsAre(("CREATE TABLE \"msg_t_bob\" (messageID text primary key, timeStamp integer64 default 0, " +
                   kOldestColumns + kThreadColumns + ", extend text default '')")
                      .str()));
  EXPECT_THAT(Rows(ChatDBFile(".asyn"), "select posStart from msg_ext_t_room_minus_replace_1;"),
              ElementsAre("0", "4294967295"));

  // The module's other stores are told the same names.
  auto& names = dynamic_cast<IMMMessageDataSink&>(chat());
  Text name = "kept";
  EXPECT_FALSE(names.GetMsgTableName("", name) || names.GetMsgExtTableName(kRoom, name));
  EXPECT_EQ(name, "kept");
  ASSERT_TRUE(names.GetMsgTableName(kRoom, name));
  EXPECT_EQ(name, "msg_t_room_minus_replace_1");
  const struct {
    bool (IMMMessageDataSink::*get)(const Text&, Text&);
    const char* expected;
  } companions[] = {{&IMMMessageDataSink::GetMsgExtTableName, "msg_ext_t_room_minus_replace_1"},
                    {&IMMMessageDataSink::GetMsgE2ETableName, "msg_e2e_t_room_minus_replace_1"},
                    {&IMMMessageDataSink::GetMsgPreviewTableName, "msg_preview_t_room_minus_replace_1"},
                    {&IMMMessageDataSink::GetMsgQappTableName, "msg_qapp_t_room_minus_replace_1"}};
  for (const auto& companion : companions) {
    Text companionName;
    EXPECT_TRUE((names.*companion.get)(name, companionName));
    EXPECT_EQ(companionName, companion.expected);
  }
}

TEST_P(ChatUpgrade, OldestMessageTableKeepsItsEightyNewestAndLeavesTheIndex) {
  Save({Message(kBob, "indexed", 1), Message(kRoom, "kept", 1)});
  ReopenWith(ChatDBFile(".asyn"),
             "drop table msg_t_bob; create table tmp_msg_t_bob (leftover);" + OldestTable("msg_t_bob"));
  Save({Message(kBob, "new", 1000)});

  MessagesByID messages = Latest(kBob);
  EXPECT_EQ(messages.size(), 81u);
  EXPECT_FALSE(messages.contains("20"));
  EXPECT_EQ(messages["21"].msgTime, Dvn::Time::FromTimeT(21));
  EXPECT_EQ(messages["21"].local_last_comment_t, 521);
  EXPECT_THAT(FindWord("hello"), ElementsAre("new", "kept"));
  EXPECT_THAT(Rows(ChatDBFile(".asyn"), "select name from sqlite_master where name glob 'tmp_*';"),
              IsEmpty());
}

TEST_P(ChatUpgrade, FailedRebuildLosesNothingAndIsTriedAgain) {
  ReopenWith(ChatDBFile(".asyn"),
             OldestTable("msg_t_bob") + "alter table msg_t_bob rename column giphyID to other;");
  EXPECT_TRUE(chat().MarkSessionAllRead(kBob));
  EXPECT_THAT(Rows(ChatDBFile(".asyn"), "select count(*) from msg_t_bob;"), ElementsAre("100"));

  RawDB(ChatDBFile(".asyn")).Run("alter table msg_t_bob rename column other to giphyID;");
  Save({Message(kBob, "new", 1000)});
  EXPECT_EQ(Latest(kBob).size(), 81u);
}

TEST_P(ChatUpgrade, FailedSchemaReadLosesNoMessageAndPutsTheUpgradeOff) {
  ReopenWith(ChatDBFile(".asyn"), OldestTable("msg_t_bob"));
  sqlite3* sync = chat().GetIMTableMgr()->Tables().messages.Handles().sync;
  sqlite3_set_authorizer(
      sync, [](void*, int, const char*, const char*, const char*, const char*) { return SQLITE_DENY; },
      nullptr);
  Save({Message(kAlice, "first", 1)});
  EXPECT_TRUE(chat().MarkSessionAllRead(kBob));
  sqlite3_set_authorizer(sync, nullptr, nullptr);

  EXPECT_TRUE(Stored(kAlice, "first"));
  Save({Message(kBob, "new", 1000)});
  EXPECT_EQ(Latest(kBob).size(), 81u);
}

TEST_P(ChatUpgrade, HalfUpgradedSessionTablesGetTheirMissingColumns) {
  MMMessageItem_s message = RichMessage("m");
  message.groupID = message.sessionID = "extended";
  ReopenWith(
      ChatDBFile(".asyn"),
      "create table msg_t_extended (messageID text primary key, timeStamp integer64, " + kOldestColumns +
          kThreadColumns +
          "); insert into msg_t_extended (messageID, groupID, messageOption) values ('old', 'extended', 2);"
          "create table msg_e2e_t_extended (messageID text primary key, tid, encrypt, iv, key_owner, scsn, "
          "signature, it_cm); insert into msg_e2e_t_extended (messageID, tid) values ('old', 'old tid');"
          "create table msg_preview_t_extended (messageID text primary key, preview, preview_ext, kms_preview);");
  Save({message});
  EXPECT_EQ(Stored("extended", "m"), message);
  EXPECT_EQ(Stored("extended", "old")->e2ePart, (MsgE2EPartItem_s{.messageID = "old", .tid = "old tid"}));
}

TEST_P(ChatUpgrade, MessageTableGetsIndexesFromRowTenThousand) {
  const Text indexes = "select count(*) from sqlite_master where name glob 'msg_t_bob_*Index';";
  Save({Message(kBob, "m", 1)});
  for (const auto& [rowID, expected] : {std::pair("9999", "0"), {"10000", "4"}}) {
    ReopenWith(ChatDBFile(".asyn"), Text("update msg_t_bob set rowid=") + rowID + ";");
    EXPECT_TRUE(Stored(kBob, "m"));
    EXPECT_THAT(Rows(ChatDBFile(".asyn"), indexes), ElementsAre(expected));
  }
}

TEST_P(ChatUpgrade, SmallTablesGetEachMissingColumnAndKeepTheirRows) {
  const struct {
    DBFile file;
    Text table, columns, values, upgraded;
  } cases[] = {
      {ChatDBFile(".asyn"), "qoro_mm_session",
       "sessionID, isGroup, lastUpdateTime, lastMsgID, unreadMsgCount, reserveInt, reserveStr, readedMsgTime, lastMsgFmt",
       "1,2,3,4,5,6,7,8,9", "1|2|3|4|5|6|7|8|9|0"},
      {ChatDBFile(".asyn"), "qoro_mm_atevent", "messageID, eventID, sessionID, msgtime, atList, threadID",
       "1,2,3,4,5,6", "1|2|3|4|5|6|0"},
      {ChatDBFile(".asyn"), "qoro_mm_mark_msg_table", "session, msg_guid, svr_time, option", "1,2,3,4",
       "1|2|3|4||0"},
      {ChatDBFile(".asyn"), "qoro_mm_meet_card_edit_table",
       "message_id, meet_id, action_type, thread_id, thread_t, thread_owner, session_id, server_time, session_name",
       "1,2,3,4,5,6,7,8,9", "1|2|3|4|5|6|7|8|9|"},
      {ChatDBFile(".asyn"), "emoji_comment_table",
       "channel, msg_id, emoji, first_emoji_t, count, contain_mine", "1,2,3,4,5,6", "1|2|3|4|5|6||"},
      {ChatDBFile(".asyn"), "qx_reply_draft", "thread, draft, channel, draftTime", "1,2,3,4", "1|2|3|4|0"},
      {ChatDBFile(".sync"), "qoro_mm_subscribe_request",
       "id, requestid, requestTimestamp, requestStatus, requestMsg, requestType, readedStatus",
       "1,2,3,4,5,6,7", "1|2|3|4|5|6|7|0|"},
  };
  for (const auto& old : cases) {
    ReopenWith(old.file, "drop table " + old.table + "; create table " + old.table + " (" + old.columns +
                             "); insert into " + old.table + " values (" + old.values + ");");
    EXPECT_THAT(Rows(old.file, "select * from " + old.table + ";"), ElementsAre(old.upgraded.str()))
        << old.table;
  }
}

TEST_P(ChatUpgrade, UpgradedDraftTableReplacesByDraftID) {
  ReopenWith(
      ChatDBFile(".asyn"),
      "drop table qx_draft_item; create table qx_draft_item (draftType, sessionId, threadId, threadServerTime, "
      "createdTime, lastEditedTime, activeDraft, draftJson);"
      "insert into qx_draft_item (sessionId, draftJson) values ('a', 'old'), ('b', 'old');");
  DraftItem_s draft{
      .draftId = "id", .sessionId = kBob, .draftJson = "first", .inputs = {.msgInputsExtJson = "ext"}};
  EXPECT_TRUE(chat().StoreMessageDraft(draft));
  draft.draftJson = "second";
  EXPECT_TRUE(chat().StoreMessageDraft(draft));
  WaitForWorkers();

  std::list<DraftItem_s> drafts;
  EXPECT_TRUE(chat().QueryAllDrafts(drafts));
  EXPECT_THAT(drafts,
              ElementsAre(DraftItem_s{.sessionId = "a", .draftJson = "old", .isLegacyDraft = 1},
                          DraftItem_s{.sessionId = "b", .draftJson = "old", .isLegacyDraft = 1}, draft));
}

TEST_P(ChatUpgrade, OldestIndexGetsItsColumnsButNoGroupIndexWhileItHasRows) {
  const Text groupIndex = "select count(*) from sqlite_master where name='mm_msg_cache_table_groupIDIndex';";
  EXPECT_THAT(Rows(ChatDBFile(".idx"), groupIndex), ElementsAre("1"));
  ReopenWith(ChatDBFile(".idx"),
             "drop table mm_msg_cache_table; create table mm_msg_cache_table (idx integer primary key, "
             "messageID text unique, timeStamp integer64, " +
                 kOldestColumns +
                 "); insert into mm_msg_cache_table (messageID, timeStamp) values ('old', 7);");
  Save({FullRow("m")});
  EXPECT_EQ(Search({.keyword = "body"}).messages[kRoom]["m"].expire_t, FullRow("m").expire_t);
  EXPECT_THAT(Rows(ChatDBFile(".idx"), "select timeStampMS from mm_msg_cache_table where messageID='old';"),
              ElementsAre("7000"));
  EXPECT_THAT(Rows(ChatDBFile(".idx"), groupIndex), ElementsAre("0"));
}

TEST_P(ChatUpgrade, TemporaryTableMirrorsWritesOnceItIsSwitchedOn) {
  Save({Message(kBob, "before", 50)});
  chat().CreateMessageTmpTable();
  MMMessageItem_s notice = Message(kBob, "notice", 50);
  notice.msgType = 23;
  Save({notice, Message(kBob, "edited", 50), Message(kBob, "deleted", 50), Message(kBob, "listed", 50),
        Message(kBob, "expired", 5)});
  EXPECT_TRUE(chat().UpdateMessage(Message(kBob, "edited", 50, "new"), false, nullptr));
  EXPECT_TRUE(chat().UpdateMessageLastEmojiTime(kBob, "edited", 7));
  EXPECT_TRUE(chat().DeleteMessage(kBob, "deleted"));
  EXPECT_TRUE(chat().DeleteMessages({{kBob, {{"listed", {.messageID = "listed"}}}}}));
  EXPECT_TRUE(chat().DeleteExpiredMessages({{kBob, {}}}, 10, 10, kAlice));
  EXPECT_THAT(Rows(ChatDBFile(".asyn"), "select messageID, body, last_emoji_t from mm_msg_tmp_table;"),
              ElementsAre("edited|new|7"));
}

TEST_P(ChatUpgrade, SessionFromBeforePartitionsFindsCompanionsThatWereMadeAfterwards) {
  Save({Message(kRoom, "old", 1)});
  params.enablePartitionDB = 1;
  RestartChat();
  Save({RichMessage("m")});
  ASSERT_NE(FileOfTable("msg_t_room_minus_replace_1").path,
            FileOfTable("msg_qapp_t_room_minus_replace_1").path);

  RestartChat();
  MessagesByID messages = Latest(kRoom);
  EXPECT_THAT(Keys(messages), ElementsAre("m", "old"));
  EXPECT_EQ(messages["m"].qappAppId, "app");
  EXPECT_TRUE(chat().DeleteMessage(kRoom, "m"));
  EXPECT_THAT(Parts(kRoom, "m"), IsEmpty());
}

TEST(PerSessionTables, ReadTheOldestLayoutWholeOnAHandleThatNoManagerKnows) {
  Sandbox sandbox;
  RawDB db({sandbox.folder.Path("old.db")});
  db.Run(OldestTable("msg_t_bob"));
  VURMessageTable table(kBob, {.sync = db.Handle()});
  ASSERT_TRUE(table.EnsureMessageTable());
  std::vector<MMMessageItem_s> page;
  ASSERT_TRUE(table.ReadPage(0, 90, page));
  ASSERT_EQ(page.size(), 90u);
  EXPECT_EQ(page.front().messageID, "11");
  EXPECT_EQ(page.back().sessionID, kBob);
}

TEST(ThreadTimeBlocks, MoveToTheirSecondFormAndAreDeletedByLiteralPrefix) {
  Sandbox sandbox;
  RawDB db({sandbox.folder.Path("blocks.db")});
  ThreadTimeBlockTable table;
  table.Attach({.sync = db.Handle()});
  db.Run(
      "insert into thread_time_block_table (channel, start) values ('a_b@x', 1), ('axb@x', 2), ('A_B@x', 3), "
      "('o''n@x', 4), ('xa_b@x', 5);");
  ASSERT_TRUE(table.PartitionTransferDataTable(true));
  table.DeleteByChannelPrefixes({"a_b", "o'n", "%"});
  EXPECT_THAT(db.Rows("select channel from thread_time_block_table_part order by start;"),
              ElementsAre("axb@x", "A_B@x", "xa_b@x"));
}

TEST(ThreadTimeBlocks, KeepTheirFirstFormWhenTheFileCannotBeRead) {
  Sandbox sandbox;
  RawDB db({sandbox.folder.Path("blocks.db")});
  ThreadTimeBlockTable table;
  table.Attach({.sync = db.Handle()});
  WriteFile(sandbox.folder.Path("blocks.db"), std::string(4096, 'x'));
  EXPECT_FALSE(table.PartitionTransferDataTable(true));
  EXPECT_EQ(table.Name(), "thread_time_block_table");
}

}  // namespace
}  // namespace qoro_data::test

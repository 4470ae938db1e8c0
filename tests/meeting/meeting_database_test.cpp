/*
 * Exercises the encrypted database that holds chat, captions and invitees, from its opening
 * through damage, locks and transactions to the clearing of its tables. The file is opened when a
 * data object is first asked for or a transaction begins, so tests that prepare a file on disk do
 * so before that. The accessors of the fixture dereference what they get, so a test that expects
 * the open to fail asks for the pointer itself. Chat and captions are stored by the add, whereas
 * added invitees wait in a list for SaveAddedInvitees.
 */
#include <barrier>
#include <future>

#include "meeting_fixture.h"
#include "qdata/module/app_properties.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using ::testing::Field;
using ::testing::UnorderedElementsAre;

class MeetingDatabaseTest : public MeetingTest {
 public:
  IConfChatData& chat() { return *meetings().GetConfChatData(); }
  IConfCCData& captions() { return *meetings().GetConfCCData(); }
  IConfInviteeListData& invitees() { return *meetings().GetConfInviteeListData(); }

  // An empty confID asks for the items of all meetings. The query must also report success, so an
  // empty result means that there are no rows and not that the read failed.
  std::vector<ConfChatItem_s> Chat(const Text& confID = {}) {
    std::vector<ConfChatItem_s> items;
    EXPECT_TRUE(chat().QueryChatItems(confID, &items));
    return items;
  }
  std::vector<ConfCCItem_s> Captions(const Text& confID = {}) {
    std::vector<ConfCCItem_s> items;
    EXPECT_TRUE(captions().QueryCCItems(confID, &items));
    return items;
  }
  std::vector<std::string> StoredInvitees() {
    return OpenMeetingDB().Rows("select confuserId, email, displayName from qoro_conf_meeting_invitee_list");
  }

  // The distinct values make a mix-up of two fields visible, and the wide ones here and in the
  // caption would show a cut to 32 bits.
  const ConfChatItem_s line{"m1", "sdk", "g1", "a private word", 1LL << 40, 1, 2, 3, "sn", "rn", 4, "sj",
                            "rj", "sg",  "rg"};
  const ConfCCItem_s caption{"m1", "c1",       "spoken", 1LL << 41, 1, "src",  1LL << 42,
                             2,    0x80000001, "name",   3,         4, "info", "tag"};
  const Text path = DataPath("qoromeeting.enc.db");
};

TEST_F(MeetingDatabaseTest, OpensEncryptedOnFirstUseAndDropsTheLegacyFile) {
  WriteFile(DataPath("qoromeeting.db"), "old");
  // A commit without a transaction fails and must not create the file; the begin below does.
  EXPECT_FALSE(meetings().CommitTransaction());
  EXPECT_FALSE(FileExists(path));

  ASSERT_TRUE(meetings().BeginTransaction());
  ASSERT_TRUE(chat().AddChatItems({line}));
  ASSERT_TRUE(meetings().CommitTransaction());
  EXPECT_FALSE(FileExists(DataPath("qoromeeting.db")));
  // Looks for the text of the message in the files of the folder, since a side file could give it
  // away as well as the database.
  EXPECT_THAT(folder.FilesContaining("a private word"), IsEmpty());

  IConfChatData& kept = chat();
  client().Uninit(false);
  // The object must outlive Uninit and answer false. Asking for the chat again then opens the
  // database anew, with the row still there.
  EXPECT_FALSE(kept.DeleteAllChatItems());
  EXPECT_THAT(Chat(), ElementsAre(line));

  Load();
  EXPECT_EQ(meetings().GetConfChatData(), nullptr);
  EXPECT_FALSE(meetings().ClearAllMeetingData());
}

TEST_F(MeetingDatabaseTest, TwoThreadsInTransactionsThatWriteToEachOthersDatabaseEndThem) {
  IQoroAppPropData& properties = *client().GetAppPropData();
  // Both threads hold their own transaction before either writes to the other's database. Without
  // the barrier one could finish before the other began, and they would not block each other.
  std::barrier bothOpen(2);
  struct Ended {
    bool crossed = false;
    bool committed = false;
  };
  // Each holds one database's transaction and then writes to the other's.
  std::future<Ended> application = std::async(std::launch::async, [&] {
    EXPECT_TRUE(client().BeginTransaction(false));
    EXPECT_TRUE(properties.SetKeyValue("first", "1", kAppSection, false));
    bothOpen.arrive_and_wait();
    const bool crossed = chat().AddChatItems({line});
    return Ended{crossed, client().CommitTransaction()};
  });
  std::future<Ended> meeting = std::async(std::launch::async, [&] {
    EXPECT_TRUE(meetings().BeginTransaction());
    EXPECT_TRUE(captions().AddCCItems({caption}));
    bothOpen.arrive_and_wait();
    const bool crossed = properties.SetKeyValue("second", "2", kAppSection, false);
    return Ended{crossed, meetings().CommitTransaction()};
  });
  // The wait is bounded, since two threads waiting for each other would otherwise hang the test.
  const Ended first = WithinBound(application, "the application database's transaction");
  const Ended second = WithinBound(meeting, "the meeting database's transaction");

  EXPECT_TRUE(first.committed && second.committed);
  // At most one crossing write can succeed, because each needs the other thread to end its
  // transaction first. Both may fail, which is why the checks below follow the answers given.
  EXPECT_FALSE(first.crossed && second.crossed);
  EXPECT_TRUE(log.Contains("[HandleTurn] another thread kept its turn"));
  Restart();
  // What was answered true is stored.
  Text value;
  EXPECT_TRUE(client().GetAppPropData()->GetKeyValue("first", value, kAppSection, false, false));
  EXPECT_EQ(Captions().size(), 1u);
  EXPECT_EQ(Chat().size(), first.crossed ? 1u : 0u);
  // This works in both directions: a write that was answered false must not turn up after the
  // restart either.
  EXPECT_EQ(client().GetAppPropData()->GetKeyValue("second", value, kAppSection, false, false),
            second.crossed);
}

TEST_F(MeetingDatabaseTest, SetsAnUnreadableFileAside) {
  // One file is a real database under another key, the other is no database at all. Both must be
  // treated alike.
  RawDB({path, "another key"}).Run("create table t(a);");
  for (const std::string& bytes : {ReadFile(path), std::string(4096, 'x')}) {
    Restart();
    // Written between the restart and the first use, which is when the file is opened.
    WriteFile(path, bytes);
    EXPECT_TRUE(chat().AddChatItems({line}));
    // In the second round the name is already taken by the first round's file, which has to be
    // replaced.
    EXPECT_EQ(ReadFile(path + ".decfail"), bytes);
  }
}

TEST_F(MeetingDatabaseTest, AnUnreadableFileThatCannotBeSetAsideStaysForTheNextStart) {
  const std::string bytes(4096, 'x');
  // A directory with something in it stands where the file should go, so the move fails. The bytes
  // must then stay under the old name and the database must remain unavailable.
  std::filesystem::create_directories((path + ".decfail/in the way").str());
  Restart();
  WriteFile(path, bytes);
  EXPECT_EQ(meetings().GetConfChatData(), nullptr);
  EXPECT_EQ(ReadFile(path), bytes);

  std::filesystem::remove_all((path + ".decfail").str());
  // No restart is needed: with the directory gone, the next request tries again and succeeds.
  EXPECT_TRUE(chat().AddChatItems({line}));
  EXPECT_EQ(ReadFile(path + ".decfail"), bytes);
}

TEST_F(MeetingDatabaseTest, WhatDoesNotOpenAtAllStaysWhereItIs) {
  // A directory in place of the file cannot be opened at all, which is a different case from a
  // file that opens but cannot be read. It must not be set aside.
  std::filesystem::create_directory(path.str());
  EXPECT_EQ(meetings().GetConfChatData(), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(path.str()));
}

TEST_F(MeetingDatabaseTest, ChatOutlastsARestart) {
  // The apostrophe would break a statement that took the id in as plain text.
  ConfChatItem_s other{.confID = "m'2", .guid = "g2"};
  ConfNewChatItem_s message{"m'2", "n1", "thread", 1LL << 40, 2, "data"};
  ASSERT_TRUE(chat().AddChatItems({line, other, {.guid = "gone"}}));
  ASSERT_TRUE(chat().AddNewChatItems({message, {.meetingId = "m1", .msgId = "n2"}}));
  EXPECT_TRUE(chat().DeleteChatItem("gone"));
  // The assignment inside the call also brings the expected item up to date.
  EXPECT_TRUE(chat().UpdateChatContent("g2", other.content = "edited"));
  // Of the item given, the update takes the last three values. The ids and the thread stay as
  // stored, so "unused" must not appear below.
  EXPECT_TRUE(chat().UpdateNewChatItem("n1", {"unused", "unused", "unused", 5, 6, "new"}));
  Restart();

  EXPECT_THAT(Chat(), ElementsAre(line, other));
  EXPECT_THAT(Chat("m'2"), ElementsAre(other));
  // The list already holds an item, and the query must append to it.
  std::list<ConfNewChatItem_s> messages = {message};
  EXPECT_TRUE(chat().QueryNewChatItems("m'2", &messages));
  EXPECT_THAT(messages, ElementsAre(message, ConfNewChatItem_s{"m'2", "n1", "thread", 5, 6, "new"}));
  // Read column by column, because two columns swapped in both the write and the read would cancel
  // out in the checks above.
  EXPECT_EQ(OpenMeetingDB().Value(
                "select senderName, receiverJid, sdkMeetingUid from qoro_conf_chat_gen2_enc where guid='g1'"),
            "sn|rj|sdk");
}

TEST_F(MeetingDatabaseTest, AnAddStoresAllOrNothing) {
  // One item more than a single add accepts: 2185 are refused as a whole and 2184 are stored.
  std::vector<ConfChatItem_s> many(2185);
  for (size_t i = 0; i < many.size(); ++i) many[i].guid = std::to_string(i);
  EXPECT_FALSE(chat().AddChatItems(many));
  // The second copy repeats the guid, so the first must not stay behind either.
  EXPECT_FALSE(chat().AddChatItems({line, line}));
  EXPECT_FALSE(chat().AddChatItems({}));
  // The second caption lacks its confID, which must also undo the valid one before it.
  EXPECT_FALSE(captions().AddCCItems({caption, {.guid = "no meeting"}}));
  EXPECT_THAT(Chat(), IsEmpty());
  EXPECT_THAT(Captions(), IsEmpty());
  many.pop_back();
  EXPECT_TRUE(chat().AddChatItems(many));
}

TEST_F(MeetingDatabaseTest, OnlyTheListFormReplacesACaption) {
  ASSERT_TRUE(captions().AddCCItem({.confID = "m1", .guid = "c1"}));
  EXPECT_FALSE(captions().AddCCItem(caption));
  // "c1" is stored already with most fields empty, and here the full caption takes its place.
  EXPECT_TRUE(captions().AddCCItems({caption, {.confID = "m2", .guid = "c2"}}));
  Restart();
  EXPECT_THAT(Captions("m1"), ElementsAre(caption));
  // In a query an empty confID stands for all meetings; taken that way here, it would delete every
  // caption.
  EXPECT_FALSE(captions().DeleteCCItemsOfConf(""));
  EXPECT_TRUE(captions().DeleteCCItemsOfConf("m2"));
  EXPECT_THAT(Captions(), ElementsAre(caption));
}

TEST_F(MeetingDatabaseTest, OlderTablesStartAfresh) {
  // The tables have current names but too few columns. They are made before the first use, so the
  // open finds them and replaces them, and their rows are gone.
  OpenMeetingDB().Run(
      "create table qoro_conf_chat_gen2_enc(guid, sender, senderGuid); insert into qoro_conf_chat_gen2_enc values(1,2,3);"
      "create table qoro_conf_cc_gen2(guid); insert into qoro_conf_cc_gen2 values(1);"
      "create table qoro_conf_meeting_invitee_list(confuserId); insert into qoro_conf_meeting_invitee_list values(1);");
  EXPECT_TRUE(chat().AddChatItems({line}) && captions().AddCCItem(caption));
  EXPECT_THAT(Chat(), ElementsAre(line));
  EXPECT_THAT(Captions(), ElementsAre(caption));
  EXPECT_THAT(StoredInvitees(), IsEmpty());
}

TEST_F(MeetingDatabaseTest, AFileThatIsBusyAtTheOpenKeepsItsCaptions) {
  ASSERT_TRUE(captions().AddCCItem(caption));
  Restart();
  RawDB other = OpenMeetingDB();
  // The exclusive lock of a second connection makes reads of the file fail as busy.
  other.Run("begin exclusive;");
  // The lock goes just after the read of the caption table's layout has given up.
  bool locked = true;
  // Runs where the code would sleep between two tries. It holds the lock until the third failure
  // is logged and then lets go, so that the steps after the failed read succeed.
  clock.OnSleep([&] {
    if (locked &&
        log.Count(
            "from sqlite_master where type='table' and name=? collate nocase; ActionID:1 sqlite3_prepare_v2 Failed") ==
            3) {
      other.Run("commit;");
      locked = false;
    }
  });
  // Clears what was logged before, so the count of failures starts at zero with the open below.
  log.Clear();
  captions();
  clock.OnSleep(nullptr);
  // If the lock was still held, the failure did not come at the intended point and the test would
  // prove nothing.
  ASSERT_FALSE(locked);
  // A table whose layout could not be read must not be taken for an older one and started afresh.
  EXPECT_THAT(Captions(), ElementsAre(caption));
}

TEST_F(MeetingDatabaseTest, ClearingRunsEveryDeleteAndReportsAFailure) {
  const Text picture = MakeFile("picture");
  IQoroPerMeetingData& questions = *meetings().GetPerMeetingData();
  ASSERT_TRUE(chat().AddChatItems({line}) && chat().AddNewChatItems({{.msgId = "n"}}) &&
              captions().AddCCItem(caption));
  ASSERT_TRUE(invitees().AddInvitee({.confuserId = "u", .localPicPath = picture}) &&
              invitees().SaveAddedInvitees());
  ASSERT_TRUE(questions.OpenMeeting("m") && questions.AddMessage("me", {.id = "q"}));
  {
    // Only the delete of the chat fails. The call must report it and still empty the other tables,
    // the questions in their own file m.db and the invitee's picture.
    const Refusal refusal(OpenMeetingDB(), "delete on qoro_conf_chat_gen2_enc");
    EXPECT_FALSE(meetings().ClearAllMeetingData());
  }
  EXPECT_THAT(Captions(), IsEmpty());
  EXPECT_THAT(StoredInvitees(), IsEmpty());
  EXPECT_THAT(OpenMeetingDB().Rows("select * from qoro_conf_new_chat"), IsEmpty());
  EXPECT_THAT(RawDB(KeyedFile("m.db")).Rows("select * from qoro_qa_messages"), IsEmpty());
  EXPECT_FALSE(FileExists(picture));
  // With the refusal over, a second clear takes the chat that was left.
  EXPECT_TRUE(meetings().ClearAllMeetingData());
  EXPECT_THAT(Chat(), IsEmpty());
}

TEST_F(MeetingDatabaseTest, InviteesAreStoredByTheSave) {
  MeetingInviteeItem_s ada{-1,    "Ada", "url", "u1", 5,       2,        0, MakeFile("ada"),
                           "key", 7,     3,     "m1", "ada@x", 1LL << 40};
  ASSERT_TRUE(invitees().AddInvitee(ada) && invitees().AddInvitee({.meetingId = "m2", .email = "bob@x"}));
  // An invitee is known by its confuserId or, without one, by its email. A repeated key is
  // refused, and so is an invitee that has neither.
  EXPECT_FALSE(invitees().AddInvitee({.confuserId = "u1"}));
  EXPECT_FALSE(invitees().AddInvitee({.email = "bob@x"}));
  EXPECT_FALSE(invitees().AddInvitee({}));
  EXPECT_THAT(invitees().FindByLookupKey("key"), Pointee(ada));
  // Bob has no picture address, yet an empty one must not find him.
  EXPECT_EQ(invitees().FindByPicUrl(""), nullptr);
  EXPECT_THAT(StoredInvitees(), IsEmpty());
  EXPECT_TRUE(invitees().SaveAddedInvitees());
  // Nothing is left to store, which the save reports as false.
  EXPECT_FALSE(invitees().SaveAddedInvitees());
  ada.status = 9;
  EXPECT_TRUE(invitees().UpdateInvitee(ada));
  EXPECT_TRUE(invitees().UpdateInvitee({.displayName = "Bob", .meetingId = "m2", .email = "bob@x"}));
  Restart();

  ASSERT_TRUE(invitees().LoadByMeetingId("m1"));
  // What is loaded differs from what was added: the lookup key is not stored, and these two flags
  // come back as 1.
  ada.lookupKey.Clear();
  ada.isCanChat = ada.isReuse = 1;
  ASSERT_THAT(invitees().GetInviteeAt(0), Pointee(ada));
  EXPECT_EQ(invitees().GetInviteeAt(1), nullptr);
  // No invitee has this confuserId, so the email decides. Ada's picture goes with her row.
  EXPECT_TRUE(invitees().DeleteInvitee({.confuserId = "unknown", .email = "ada@x"}));
  EXPECT_FALSE(FileExists(ada.localPicPath));
  EXPECT_THAT(StoredInvitees(), ElementsAre("|bob@x|Bob"));
  // Bob belongs to another meeting and is not in the loaded list, so this has to work on the
  // table.
  EXPECT_TRUE(invitees().RemoveStoredInvitee({.email = "bob@x"}, nullptr));
  EXPECT_THAT(StoredInvitees(), IsEmpty());
}

TEST_F(MeetingDatabaseTest, ADeleteTakesTheInviteeOfItsKeyBeforeOneThatSharesItsEmail) {
  ASSERT_TRUE(invitees().AddInvitee({.confuserId = "u1", .email = "shared@x"}) &&
              invitees().AddInvitee({.confuserId = "u2", .email = "own@x"}));
  ASSERT_TRUE(invitees().SaveAddedInvitees());
  // "u1" matches by email and comes first in the list, but "u2" matches by confuserId, which must
  // win.
  EXPECT_TRUE(invitees().DeleteInvitee({.confuserId = "u2", .email = "shared@x"}));
  EXPECT_NE(invitees().FindByConfUserId("u1"), nullptr);
  EXPECT_EQ(invitees().FindByConfUserId("u2"), nullptr);
  EXPECT_THAT(StoredInvitees(), ElementsAre("u1|shared@x|"));
}

TEST_F(MeetingDatabaseTest, AnInviteeKnownByItsEmailIsNoneOfThoseWithAConfUserIdThatShareIt) {
  ASSERT_TRUE(invitees().AddInvitee({.displayName = "Ada", .confuserId = "u1", .email = "shared@x"}) &&
              invitees().SaveAddedInvitees());
  // Sharing an email with "u1" is no conflict for an invitee without a confuserId. A second one of
  // that kind is refused.
  ASSERT_TRUE(invitees().AddInvitee({.displayName = "guest", .email = "shared@x"}));
  EXPECT_FALSE(invitees().AddInvitee({.email = "shared@x"}));
  ASSERT_TRUE(invitees().SaveAddedInvitees());
  // The update and the removal below name no confuserId, so they concern the guest and must pass
  // over Ada, although she has the same email.
  EXPECT_TRUE(invitees().UpdateInvitee({.displayName = "Bob", .email = "shared@x"}));
  EXPECT_THAT(invitees().FindByConfUserId("u1"), Pointee(Field(&MeetingInviteeItem_s::displayName, "Ada")));
  EXPECT_THAT(StoredInvitees(), UnorderedElementsAre("u1|shared@x|Ada", "|shared@x|Bob"));

  EXPECT_TRUE(invitees().RemoveStoredInvitee({.email = "shared@x"}, nullptr));
  EXPECT_THAT(StoredInvitees(), ElementsAre("u1|shared@x|Ada"));
}

TEST_F(MeetingDatabaseTest, AnUpdateStoresANewEmailOfAnInviteeKnownByItsConfUserId) {
  ASSERT_TRUE(invitees().AddInvitee({.confuserId = "u1", .email = "old@x"}) &&
              invitees().SaveAddedInvitees());
  // The confuserId finds the row, so the email is free to change and is stored like any other
  // field.
  EXPECT_TRUE(invitees().UpdateInvitee({.displayName = "Ada", .confuserId = "u1", .email = "new@x"}));
  EXPECT_THAT(StoredInvitees(), ElementsAre("u1|new@x|Ada"));
}

// "The file is deleted with the invitee": an empty one too, and one that a look cannot tell about, which
// no later call would remove once the invitee has left the list.
TEST_F(MeetingDatabaseTest, AnInviteesPictureGoesWithItWhateverALookAtItSays) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "ClearAll" : "DeleteInvitee");
    const Text empty = MakeFile("empty", "");
    const Text unseen = MakeFile("unseen");
    ASSERT_TRUE(invitees().AddInvitee({.confuserId = "u1", .localPicPath = empty}) &&
                invitees().AddInvitee({.confuserId = "u2", .localPicPath = unseen}));
    {
      // Confined to this scope so that the file checks below run with looks working again.
      const FailedLooks looks("unseen");
      if (clear) {
        EXPECT_TRUE(invitees().ClearAll());
      } else {
        EXPECT_TRUE(invitees().DeleteInvitee({.confuserId = "u1"}));
        EXPECT_TRUE(invitees().DeleteInvitee({.confuserId = "u2"}));
      }
    }
    EXPECT_FALSE(FileExists(empty));
    EXPECT_FALSE(FileExists(unseen));
  }
}

TEST_F(MeetingDatabaseTest, ChangesReachInviteesThatAreNotSavedYet) {
  ASSERT_TRUE(invitees().AddInvitee({.confuserId = "u1"}) && invitees().AddInvitee({.confuserId = "u2"}));
  EXPECT_TRUE(invitees().UpdateInvitee({.displayName = "new", .confuserId = "u1"}));
  // The argument is the listed invitee itself, which this call removes. It was not stored yet, so
  // the save below must not bring it back.
  EXPECT_TRUE(invitees().DeleteInvitee(*invitees().GetInviteeAt(1)));
  EXPECT_TRUE(invitees().SaveAddedInvitees());
  EXPECT_THAT(StoredInvitees(), ElementsAre("u1||new"));

  const Refusal refusal(OpenMeetingDB(), "delete on qoro_conf_meeting_invitee_list");
  // The failure is reported, but the invitee leaves the list all the same.
  EXPECT_FALSE(invitees().DeleteInvitee({.confuserId = "u1"}));
  EXPECT_EQ(invitees().GetInviteeCount(), 0);
}

TEST_F(MeetingDatabaseTest, InviteesThatWereNotStoredWaitForTheNextSave) {
  ASSERT_TRUE(invitees().AddInvitee({.confuserId = "u1"}) && invitees().AddInvitee({.confuserId = "u2"}));
  {
    // Refuses "u1" alone. The save reports a failure, yet "u2" is stored and must not be stored
    // again by the later saves.
    const Refusal refusal(OpenMeetingDB(),
                          "insert on qoro_conf_meeting_invitee_list when new.confuserId='u1'");
    EXPECT_FALSE(invitees().SaveAddedInvitees());
  }
  {
    RawDB reader = OpenMeetingDB();
    // An open read on another connection keeps the save from being completed. The empty sleep hook
    // lets the tries run out without real waiting.
    reader.Run("begin; select * from qoro_conf_meeting_invitee_list;");
    clock.OnSleep([] {});
    EXPECT_FALSE(invitees().SaveAddedInvitees());
  }
  ASSERT_TRUE(meetings().BeginTransaction());
  EXPECT_TRUE(invitees().SaveAddedInvitees());
  // A separate connection does not see "u1" before the commit, although the save inside the
  // transaction has already returned true.
  EXPECT_THAT(StoredInvitees(), ElementsAre("u2||"));
  EXPECT_TRUE(meetings().CommitTransaction());
  EXPECT_THAT(StoredInvitees(), ElementsAre("u2||", "u1||"));
}

}  // namespace
}  // namespace qoro_data::test

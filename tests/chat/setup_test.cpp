/*
 * Runs a chat store through start-up, restart, loss of files and account changes, and compares
 * what it returns with what lies on disk. A test usually fills in `params`, opens the chat, saves
 * messages, stops it, then alters or deletes a database file directly and opens it again. The
 * files are touched while the chat is stopped, with a few exceptions that grow or place a file
 * under a running one. Since workers do part of the writing, tests wait for them, move the clock
 * or send heart beats before they look. The first group covers accounts, keys, contacts and the
 * index; the second covers the spreading of sessions over partition files and the meta database
 * that records it.
 */
#include <filesystem>

#include "chat/chat_fixture.h"
#include "chat/partition_fixture.h"
#include "chat/saved_messages.h"
#include "storage/runner/runner.h"
#include "support/failing_read.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing to its base and only gives these tests a suite name of their own; the partition
// tests further down use PartitionTest as it is.
class ChatSetupTest : public SavedMessagesTest {};

// Six accounts are run, user1 to user6: three forms of encryption, each without and with
// partitions. Each round first looks for what the round before it wrote under the same key and
// message ID, so anything shared between accounts shows up as a value that should not be there.
TEST_F(ChatSetupTest, AnAccountOpensInEachFormAndKeepsItsMessages) {
  int account = 0;
  // The first element has to spell out std::pair, since a bare braced pair gives the loop no type
  // to deduce; the other two are then converted to it. A key mode of 1 without encryption is not
  // among the cases.
  for (const auto& [encrypted, keyMode] : {std::pair(0, 0), {1, 0}, {1, 1}}) {
    for (const int partitions : {0, 1}) {
      // The counter runs on across both loops, so that no two rounds share an ID and each one
      // starts without files of its own.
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

      // The body saved is the account's own ID. After the restart a body that came from another
      // account would therefore fail the comparison, where a fixed text would have passed.
      Save("peer@x", "m1", params.secondaryId);
      chat().SetKeyValueMM("key", "value");
      RestartChat();
      EXPECT_EQ(Body("peer@x", "m1"), params.secondaryId);
      EXPECT_TRUE(chat().GetKeyValueMM("key", value));
      EXPECT_EQ(chat().GetIndexDBState(), 1);
      for (const char* infix : {"", ".asyn", ".sync", ".idx"}) {
        EXPECT_TRUE(FileHasData(ChatDBFile(infix).path)) << infix;
        // Both encrypted forms, with key mode 0 and 1, must give files that do not read as plain
        // SQLite, and the unencrypted form must give files that do. The check goes file by file,
        // so one database left in the wrong form is named by its infix.
        EXPECT_EQ(IsPlainDatabase(ChatDBFile(infix).path), !encrypted) << infix;
      }
      // The backup of the meta database belongs to partitions alone: with them off, the file must
      // be absent or empty.
      EXPECT_EQ(FileHasData(ChatDBFile(".meta_bk").path), partitions == 1);
    }
  }
  // Asked once after all rounds, so that it covers opening, writing and restarting in every form.
  EXPECT_FALSE(log.Contains(kChatKey));
}

// Checks how the IDs become a path and that an unusable ID yields no path and leaves no file. In
// the first case the primary ID gives the folder and the secondary one the file, a/b.asyn.enc.db.
// With useSecondaryIdForFiles at 0 the primary ID gives both, and key mode 1 turns `enc` into
// `encks`: a/a.asyn.encks.db.
TEST_F(ChatSetupTest, FilesAreNamedByTheIDsAndNeverLeaveTheDataFolder) {
  // The last case passes a length of 3 because a string built from the bare literal would end at
  // the zero byte and be the harmless "a". With the length given, the zero byte is part of the ID
  // and the account has to be refused.
  const struct {
    IMTableMgrInitParam params;
    // Relative to the data folder; empty means that the account must get no path.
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
    // A refusal has to show twice: the call returns false and the path stays empty, so a caller
    // that ignores the result has no half-built path to use.
    EXPECT_EQ(chat().GetAsynFrequentDBPath(account, path, true), !expected.IsEmpty());
    EXPECT_EQ(path, expected.IsEmpty() ? Text() : DataDir() + expected);
    // Init returns true even for the accounts that get no path. That they are not open shows only
    // in the next call that needs a database, which is why BeginTransaction is tried after the
    // loop, when the last account given was a refused one.
    EXPECT_TRUE(chat().Init(account));
  }
  EXPECT_FALSE(chat().BeginTransaction());
  // Both climbing IDs lead to the same place: c/../../out and ../out each end at `out` beside the
  // data folder. The folder `c` must not appear either, so the IDs have to be judged before any
  // directory is made, even where the primary ID alone would do.
  EXPECT_FALSE(FileExists(folder.Path("out")));
  EXPECT_FALSE(FileExists(DataPath("c")));
}

// An account ID can be spelt so that its file name equals that of a database the module keeps for
// itself. Such an account must be turned away before anything is opened, since opening the file
// with the chat's key or tables could change it or replace it.
TEST_F(ChatSetupTest, AnAccountWhoseFilesWouldBeTheModulesOwnIsRefused) {
  // A real keyed database with one row, so that the end of the test can show that it still opens
  // and still holds its content. The file after it needs only some bytes to compare.
  RawDB(KeyedFile("qoromeeting.enc.db")).Run("create table meetings as select 'kept' as a;");
  WriteFile(DataPath("qoro.sip.enc.db"), "calls");
  // Reads the three files whole at each call. Called once before the attempts and once after them,
  // it catches a change of any byte, including those that a query would not show.
  const auto files = [&] {
    return std::vector{ReadFile(DataPath("qorous.enc.db")), ReadFile(DataPath("qoromeeting.enc.db")),
                       ReadFile(DataPath("qoro.sip.enc.db"))};
  };
  const auto before = files();
  for (const char* id : {"qorous", "qoromeeting", "qoro.sip", "qoro"}) {
    // The ID is tried in each field that can name the files: as the secondary ID, and as the
    // primary one with useSecondaryIdForFiles at 0. A check on one field alone would let the other
    // through.
    for (const bool bySecondaryId : {false, true}) {
      SCOPED_TRACE(id);
      params = bySecondaryId
                   ? IMTableMgrInitParam{.secondaryId = id, .idKind = 0, .encrypted = 1, .key = kChatKey}
                   : IMTableMgrInitParam{.primaryId = id,
                                         .useSecondaryIdForFiles = 0,
                                         .idKind = 0,
                                         .encrypted = 1,
                                         .key = kChatKey};
      // Unlike the accounts without a usable path above, these make Init itself return false.
      // BeginTransaction then confirms that nothing was left open.
      EXPECT_FALSE(chat().Init(params));
      EXPECT_FALSE(chat().BeginTransaction());
    }
  }
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print the contents of whole database files
  // on a mismatch.
  EXPECT_TRUE(files() == before);
  EXPECT_TRUE(log.Contains("the account's files would be the module's own"));
  // Opened only after the bytes were compared, so that nothing this connection does to the file
  // can count as a change.
  EXPECT_EQ(RawDB(KeyedFile("qoromeeting.enc.db")).Value("select a from meetings;"), "kept");
}

// Stops and starts the module around the chat, not just the chat. A write that needs the workers
// must work after the second start, and what was saved before the stop must still be there.
TEST_F(ChatSetupTest, TheWorkersStartAgainWhenTheModuleIsInitialisedAgain) {
  OpenChat();
  Save("peer@x", "m1");
  client().Uninit(false);
  // Between the two starts a write has to report failure instead of being accepted and lost.
  EXPECT_FALSE(chat().SetKeyValueMM("key", "value"));

  bool isNew = false;
  ASSERT_TRUE(client().Init(DataDir(), true, isNew));
  // Initialising the client does not open the account by itself here; the chat is opened once more
  // before it is used.
  OpenChat();
  Save("peer@x", "m2");
  EXPECT_TRUE(Body("peer@x", "m1"));
  EXPECT_TRUE(Body("peer@x", "m2"));
}

// The probe and Init treat a wrong key differently. The probe answers and leaves the files as they
// are; Init with a wrong key gives up the old content and goes on with an empty store under the
// new key. A caller who wants to keep the messages must therefore probe before Init.
TEST_F(ChatSetupTest, ProbingAPassphraseChangesNothingButInitWithAWrongOneStartsAfresh) {
  // Before the account has any files there is nothing a passphrase could contradict, so any of
  // them counts as correct.
  EXPECT_TRUE(chat().IsDBPassPhraseCorrect(params, "anything"));
  OpenChat();
  Save("peer@x", "m1");
  // The chat is stopped before the probes, so that they meet closed files, as they would before a
  // login.
  chat().Uninit();
  EXPECT_FALSE(chat().IsDBPassPhraseCorrect(params, "wrong"));
  EXPECT_FALSE(chat().IsDBPassPhraseCorrect(params, ""));
  EXPECT_TRUE(chat().IsDBPassPhraseCorrect(params, kChatKey));
  // The first open after the three probes: m1 being readable shows that neither the wrong nor the
  // empty passphrase led to a new file.
  OpenChat();
  EXPECT_TRUE(Body("peer@x", "m1"));

  params.key = "wrong";
  OpenChat();
  // The old message is gone although Init succeeded. The save and read that follow show that the
  // new store is a working one and not merely an open that hid a failure.
  EXPECT_FALSE(Body("peer@x", "m1"));
  Save("peer@x", "m2");
  EXPECT_TRUE(Body("peer@x", "m2"));
}

// Contacts, groups and messages do not share one file, so losing the contacts must not cost the
// messages. The groups are lost with the contacts, and setting the stored fetch time back to 0 is
// what makes them be asked for again.
TEST_F(ChatSetupTest, LosingTheContactsKeepsTheMessagesAndAsksForTheGroupsAgain) {
  OpenChat();
  Save("peer@x", "m1");
  // Any value other than 0 would do: it has to differ from what the reset writes, or the last
  // checks could not tell a reset from a value left alone.
  chat().SetKeyValueMM("key_mm_muc_version_fetch_time", "77");
  chat().Uninit();
  // Without the SQLite header or a valid encrypted page the whole file is unreadable, unlike in
  // the tests that damage a single table. It is written after Uninit, so that no open connection
  // writes over it.
  WriteFile(ChatDBFile("").path, std::string(4096, 'x'));

  OpenChat();
  // Init's check tells such a file in about as long as an ordinary call; where a loaded machine kept it from
  // telling by then, the worker reads the file whole and a later heart beat replaces it.
  for (int beats = 0; beats < 3 && !chat().AddOrUpdateBuddies(Buddy("1", "a@x"), false); ++beats) {
    // The worker must be done with reading the file before the beat comes, as the beat can only
    // replace a file already found to be bad. The loop ends with the first contact write that
    // succeeds and gives up after three beats.
    WaitForWorkers();
    HeartBeat();
  }
  // Asked again outside the loop, because the loop also ends when its beats run out. Where the
  // contact is already stored, writing the same one a second time has to succeed as well.
  EXPECT_TRUE(chat().AddOrUpdateBuddies(Buddy("1", "a@x"), false));
  Text time;
  EXPECT_TRUE(chat().GetKeyValueMM("key_mm_muc_version_fetch_time", time));
  EXPECT_EQ(time, "0");
  EXPECT_TRUE(Body("peer@x", "m1"));
}

// The index can be made again from the messages, so damage to it may cost index entries but no
// message. m1 meets the damage, m2 is saved while the index is unusable, and m3 comes after the
// index was replaced.
TEST_F(ChatSetupTest, ADamagedIndexIsReplacedAndQueuedMessagesSurvive) {
  OpenChat();
  // Set to 1 so that the 0 read at the end proves a reset; a mark that had never been set would
  // read the same without one.
  chat().SetHasIndexContact(1);
  chat().Uninit();
  DamageTable(ChatDBFile(".idx"), "mm_msg_cache_table");
  OpenChat();
  Save("peer@x", "m1");
  WaitForWorkers();
  // An ASSERT, since without a noticed error there is nothing to replace and the rest would test
  // an ordinary run.
  ASSERT_TRUE(log.Contains("[SQLiteErrorHandler::notify] index db error:"));

  Save("peer@x", "m2");
  // Replacing the index does not happen at the moment of the error. The clock is moved on and the
  // statistics call gives the chat the occasion to act, before m3 is saved.
  clock.Advance(5s);
  chat().ReportSQLStatistics();
  Save("peer@x", "m3");
  for (const char* id : {"m1", "m2", "m3"}) EXPECT_TRUE(Body("peer@x", id)) << id;
  // All three messages are in the message file, but the new index starts empty and takes up only
  // what is saved from then on: m3 alone matches. Messages from before have to be indexed again
  // separately.
  EXPECT_THAT(OpenIndexDB().Rows("select messageID from mm_msg_index_table where body match 'text'"),
              ElementsAre("m3"));
  // Starts at 1, so that a getter that returned true without writing to it would fail the check
  // for 0.
  int64_t indexed = 1;
  EXPECT_TRUE(chat().GetHasIndexContact(indexed));
  EXPECT_EQ(indexed, 0);
}

// A deleted index leaves no error to notice, so the start itself has to see that the file is new
// and raise the flag.
TEST_F(ChatSetupTest, AMissingIndexIsFlaggedForRebuilding) {
  OpenChat();
  chat().SetHasIndexContact(1);
  RestartChat();
  // The restart with the index still in place comes first: the flag must answer to the missing
  // file and not to every start.
  EXPECT_FALSE(chat().IsIndexDBNeedRebuild());
  chat().Uninit();
  RemoveDatabase(ChatDBFile(".idx").path);

  OpenChat();
  int64_t indexed = 1;
  chat().GetHasIndexContact(indexed);
  // The mark set to 1 before the loss must read 0, or contacts that the new index does not hold
  // would pass for indexed.
  EXPECT_EQ(indexed, 0);
  EXPECT_TRUE(chat().IsIndexDBNeedRebuild());
  // Reading the flag does not lower it; it stays up until the caller clears it, so a rebuild that
  // was not begun is still asked for.
  chat().ClearIndexDBNeedRebuild();
  EXPECT_FALSE(chat().IsIndexDBNeedRebuild());
}

// The contact, its group membership and its session take the new jid, while its stored messages
// keep the old one. The table of a conversation is named after the part of the jid before the @,
// here msg_t_old, and the two jids differ in that part.
TEST_F(ChatSetupTest, AContactMovesToItsNewJidWithAllItsTraces) {
  OpenChat();
  chat().AddOrUpdateBuddies(Buddy("1", "old@x"), false);
  chat().AddGroupMember("g@conference.x", "old@x", 0);
  chat().AddSession({.sessionID = "old@x"});
  Save("old@x", "m1");

  // A move to the same jid must change nothing. An implementation that removes the row of the
  // target before it renames the old one would delete the contact here, and the real move after it
  // would find nothing.
  client().ReplaceBuddyJid("1", "old@x", "old@x");
  client().ReplaceBuddyJid("1", "old@x", "new@x");
  // The messages stay in the table that the old jid names, before a restart as after it.
  EXPECT_TRUE(Body("old@x", "m1"));
  EXPECT_FALSE(Body("new@x", "m1"));
  // The two tables are joined without a condition. As each holds one row the result is one row,
  // which shows both jids at once; the query after it does the same for the session and the
  // message table.
  EXPECT_EQ(OpenContactDB().Value("select jid, buddyID from qoro_mm_buddy, qoro_mm_groupmember"),
            "new@x|new@x");
  EXPECT_EQ(OpenMessageDB().Value("select sessionID, buddyID from qoro_mm_session, msg_t_old"),
            "new@x|old@x");
}

// The contact of the old jid moves, not another one of its number; a contact or a group membership that the
// new jid has already stays, and the old one goes; messages written through the new jid stay where it
// finds them after a restart.
TEST_F(ChatSetupTest, AMovedContactMeetsWhatTheNewJidHasAlready) {
  // Two contacts share the number 1, and taken@x is a contact already. The join times 1, 2 and 3
  // serve as labels that tell which membership row survived.
  OpenChat();
  chat().AddOrUpdateBuddies(Buddy("1", "old@x"), false);
  chat().AddOrUpdateBuddies(Buddy("1", "other@x"), false);
  chat().AddOrUpdateBuddies(Buddy("2", "taken@x"), false);
  chat().AddGroupMember("g@conference.x", "old@x", 1);
  chat().AddGroupMember("g@conference.x", "taken@x", 2);
  chat().AddGroupMember("h@conference.x", "old@x", 3);

  // old@x and other@x both have the number 1, so the number alone would not pick the right one.
  // Only the row whose jid is the old one may change.
  client().ReplaceBuddyJid("1", "old@x", "new@x");
  EXPECT_EQ(OpenContactDB().Rows("select jid, phoneNo from qoro_mm_buddy order by jid"),
            (std::vector<std::string>{"new@x|1", "other@x|1", "taken@x|2"}));
  // Here the target exists. The jid is the primary key, so a plain rename would break on it: the
  // moved row is dropped and taken@x keeps its own number, 2.
  client().ReplaceBuddyJid("1", "new@x", "taken@x");
  EXPECT_EQ(OpenContactDB().Rows("select jid, phoneNo from qoro_mm_buddy order by jid"),
            (std::vector<std::string>{"other@x|1", "taken@x|2"}));
  // In group g both jids were members, so the row with join time 1 goes and that of taken@x with 2
  // stays. In group h only the moved contact was a member, so its row takes the new jid and keeps
  // join time 3.
  EXPECT_EQ(
      OpenContactDB().Rows("select groupID, buddyID, jointime from qoro_mm_groupmember order by groupID"),
      (std::vector<std::string>{"g@conference.x|taken@x|2", "h@conference.x|taken@x|3"}));

  // ann@x was never added as a contact; the move is asked for a jid that has messages only. m0
  // stays in msg_t_ann under its old jid, and m1, written through bob@x, must still be found
  // through bob@x once the restart has cleared what the running chat remembered.
  Save("ann@x", "m0");
  client().ReplaceBuddyJid("1", "ann@x", "bob@x");
  Save("bob@x", "m1");
  EXPECT_EQ(OpenMessageDB().Value("select buddyID from msg_t_ann"), "ann@x");
  RestartChat();
  EXPECT_TRUE(Body("bob@x", "m1"));
  EXPECT_TRUE(Body("ann@x", "m0"));
}

// The messages take the new jid as their buddyID before the move returns: a read at once finds it.
TEST_F(ChatSetupTest, AMovedContactsMessagesHaveTheNewJidAtOnce) {
  // Both jids have the same part before the @, so ann@a and ann@b lead to one message table. Here
  // the rows can take the new jid in place, unlike in the moves from old@x to new@x and from ann@x
  // to bob@x, where the table names differ.
  OpenChat();
  Save("ann@a", "m0");
  ASSERT_TRUE(Stored("ann@a", "m0"));
  Text jid = "ann@a";
  // The move's writes and this thread's read race where it does not wait: a few rounds show it.
  for (int round = 0; round < 20; ++round) {
    // jid starts as ann@a, so round 0 moves to ann@b, round 1 back to ann@a, and so on: every
    // round is a real change and none a move to the same jid.
    const Text next = round % 2 ? "ann@a" : "ann@b";
    client().ReplaceBuddyJid("1", jid, next);
    jid = next;
    MMMessageItem_s message;
    // Nothing waits between the move and this read. Adding a wait here would hide exactly the
    // delay that the test looks for.
    ASSERT_TRUE(chat().QueryMessage(jid, "m0", message, true));
    ASSERT_EQ(message.buddyID, jid) << round;
  }
}

// What every version of the client that reads these files expects to find.
constexpr char kNewAccountLayout[] = R"layout(
|index|qoro_mm_buddy_vCard_t_index|CREATE INDEX qoro_mm_buddy_vCard_t_index on qoro_mm_buddy(vCard_t)
|index|qoro_mm_groupmember_gropuIDIndex|CREATE INDEX qoro_mm_groupmember_gropuIDIndex on qoro_mm_groupmember(groupID)
|table|qoro_mm_buddy|CREATE TABLE qoro_mm_buddy (phoneNo text, jid text primary key, firstName text, lastName text,email text, picPath text, avatarUrl text, buddyTag text default '',reserved1 text default '', reserved2 text default '', reserve3 text default '',reserve4 text default '', userOption integer default 0,activePC text default '', activeMobile text default '',accList text default '',activePad text default '',buddyType integer64 default 0,cmdPrefix text default '',dl_curr_v text default '',dl_prev_sync_time integer64 default 0,meetingNumber integer64 default 0,vanityUrl text default '', countryCode text default '', phoneNumber text default '', signature text default '', sipPhoneNO text default '',pbxNO text default '',securityOption integer64 default 0,accountStatus integer64 default 0,introduction text default '',nickName text default '',companyName text default '',jobTitle text default '',location text default '',department text default '',vCard_t integer64 default 0)
|table|qoro_mm_contact_idx_Pending|CREATE TABLE qoro_mm_contact_idx_Pending(buddyID text primary key, changeData text)
|table|qoro_mm_group|CREATE TABLE qoro_mm_group(groupID text primary key, name text, ownerID text, hash text, goption integer64 default 0, groupAdmins text default '', groupDesc text default '', groupAnnouncers text default '', reserveJson text default '')
|table|qoro_mm_groupmember|CREATE TABLE qoro_mm_groupmember(groupID text, buddyID text, jointime integer64 default 0, reserveJson text default '')
|table|qoro_msg_buddygroup|CREATE TABLE qoro_msg_buddygroup(id integer primary key, name text, groupType integer, hash text, groupID text, groupOption integer,  reserveJson text default '')
|table|qoro_msg_buddygroup_kv|CREATE TABLE qoro_msg_buddygroup_kv (key text, value text, section text, primary key (key, value, section) )
|table|qoro_msg_buddygroup_transition|CREATE TABLE qoro_msg_buddygroup_transition(id integer primary key, name text, groupType integer, hash text, groupID text, groupOption integer, reserveJson text default '')
|table|qoro_msg_buddygroupmember|CREATE TABLE qoro_msg_buddygroupmember(groupID integer, buddyID text)
|table|qoro_msg_buddygroupmember_transition|CREATE TABLE qoro_msg_buddygroupmember_transition(groupID integer, buddyID text, action integer, PRIMARY KEY(groupID, buddyID) )
.asyn|index|channeltype|CREATE INDEX channeltype on thread_time_block_table(channel, type)
.asyn|index|emoji_comment_table_channelIndex|CREATE INDEX emoji_comment_table_channelIndex on emoji_comment_table(channel)
.asyn|index|index_msgid|CREATE INDEX index_msgid on qoro_mm_missed_call(msgid)
.asyn|index|index_sessionid|CREATE INDEX index_sessionid on qoro_mm_missed_call(sessionid)
.asyn|index|qoro_mm_frequently_used_session_colllectionDateIndex|CREATE INDEX qoro_mm_frequently_used_session_colllectionDateIndex on qoro_mm_frequently_used_session(collectionDate)
.asyn|table|emoji_comment_table|CREATE TABLE emoji_comment_table (channel text default '', msg_id text default '', emoji text default '', first_emoji_t integer64 default 0, count integer64 default 0, contain_mine integer default 0, file_id text default '',custom_emoji_name text default '',primary key (msg_id, emoji))
.asyn|table|mm_file_info_sync_history_block|CREATE TABLE mm_file_info_sync_history_block (id integer primary key, jid text, begin integer64, end integer64)
.asyn|table|mm_msg_send_table|CREATE TABLE mm_msg_send_table (idx integer primary key, messageID text unique, sessionID text, timeStamp integer64 default 0 )
.asyn|table|mmkv|CREATE TABLE mmkv (key text, value text, section text, primary key (key, value, section) )
.asyn|table|msg_active_devices|CREATE TABLE msg_active_devices (jid text,device_id text default '',csn text default '',cert text default '',pem text default '',psw text default '',inactive_time integer64 default 0,cert_raw text default '',pem_raw text default '',psw_raw text default '',primary key (jid, csn))
.asyn|table|msg_device_status|CREATE TABLE msg_device_status (jid text primary key,dl_curr_v text default '',dl_prev_sync_time integer64 default 0)
.asyn|table|msg_dhconfig|CREATE TABLE msg_dhconfig (clientid text primary key, jid text, dh text, my_csn text default '',enqueue_time integer64 default 0, dh_raw text default '')
.asyn|table|msg_historic_devices|CREATE TABLE msg_historic_devices (jid text,device_id text default '',csn text default '',cert text default '',pem text default '',psw text default '',inactive_time integer64 default 0,cert_raw text default '',pem_raw text default '',psw_raw text default '',primary key (jid, csn))
.asyn|table|q_c_d_k_111|CREATE TABLE q_c_d_k_111 (tid text primary key, session_id text default '', owner text default '', key text default '',create_time integer64 default 0, create_by_me integer default 0,owner_csn text default '', owner_jid text default '', ck_binded integer default 0, ck_decoded integer default 0, kms_flag integer default 0, kms_alias text default '', key_raw text default '')
.asyn|table|qoro_giphy_info|CREATE TABLE qoro_giphy_info (giphyID text primary key, url text, localPath text, pcUrl text default '', pcSize integer default 0, mobileUrl text default '', mobileSize integer default 0, bigPicUrl text default '', bigPicSize integer default 0, bigPicPath text default '',tags text default '',timestamp integer64 default 0)
.asyn|table|qoro_mm_async_buddy|CREATE TABLE qoro_mm_async_buddy (jid text primary key, bitValues integer64 default 0, reserved1 text default '', reserved2 text default '', reserved3 text default '', reserved4 text default '')
.asyn|table|qoro_mm_atevent|CREATE TABLE qoro_mm_atevent (messageID text primary key, eventID text, sessionID text, msgtime integer64 default 0, atList text, threadID text, threadTime integer64 default 0)
.asyn|table|qoro_mm_call_history|CREATE TABLE qoro_mm_call_history (call_id primary key, call_type integer64 default 0, number text default '', caller text default '', caller_name text default '', callee text default '', callee_name text default '', time integer64 default 0, state integer default 0, len integer64 default 0, direction integer64 default 0,caller_jid text default '', callee_jid text default '')
.asyn|table|qoro_mm_custom_emojis|CREATE TABLE qoro_mm_custom_emojis (fileid text primary key,name text, ownerid text)
.asyn|table|qoro_mm_file|CREATE TABLE qoro_mm_file (name text, type integer,url text, localPath text, avLenInSeconds integer,fileSize integer, picPrevPath text, downloaded integer,downloadedSize integer, sessionid text, isPlayed integer, reserveInt integer, reserveText text, downloadedPreview integer default 0, timestamp integer64 default 0, messageID text default '', webFileID text default '', sentByMe integer, owner text, fileIntegrationInfo text default '', subType integer default 0, fileIndex integer, ftOption integer integer default 9, primary key (messageID, fileIndex))
.asyn|table|qoro_mm_file_download_table|CREATE TABLE qoro_mm_file_download_table (web_file_id text primary key, local_path text default '', preview_path text default '', downloaded integer default 0, preview_downloaded integer default 0, ft_state integer default 0, transferred_size integer default 0, local_file_modified_time integer64 default 0)
.asyn|table|qoro_mm_file_share_info|CREATE TABLE qoro_mm_file_share_info (web_file_id text default '', share_time integer64 default 0, share_to text default '', file_ext text, primary key (web_file_id, share_time, share_to))
.asyn|table|qoro_mm_frequently_used_session|CREATE TABLE qoro_mm_frequently_used_session(sessionID text, collectionDate integer64 default 0, frequency integer64 default 0, primary key(sessionID, collectionDate))
.asyn|table|qoro_mm_huddle_view_bg|CREATE TABLE qoro_mm_huddle_view_bg (fileId text default '',type integer64 default 0,json text default '',primary key (fileId))
.asyn|table|qoro_mm_link_meta_info|CREATE TABLE qoro_mm_link_meta_info (link_url text primary key, site_name text default '', title text default '', type text default '', desp text default '',img_url text default '', video_url text default '', favicon text default '', img_path text default '', video_path text default '', favicon_path text default '', timestamp integer64 default 0, version integer64 default 0)
.asyn|table|qoro_mm_mark_msg_table|CREATE TABLE qoro_mm_mark_msg_table (session text default '', msg_guid text default '', svr_time integer64 default 0, option integer default 0, thread text default '', thr_t integer64 default 0)
.asyn|table|qoro_mm_meet_card_edit_table|CREATE TABLE qoro_mm_meet_card_edit_table (message_id text primary key, meet_id text default '', action_type integer default 0, thread_id text default '', thread_t integer64 default 0, thread_owner text default '', session_id text default '', server_time integer64 default 0, session_name text default '', session_type text default '' )
.asyn|table|qoro_mm_mention_group_table|CREATE TABLE qoro_mm_mention_group_table (channelId text, ownerId text, id text primary key, name text, desc text, spare text, version text, count integer default 0, members text)
.asyn|table|qoro_mm_missed_call|CREATE TABLE qoro_mm_missed_call (msgid text primary key, sessionid text, msgtype integer default 0, unread integer, servertimestamp integer64 default 0)
.asyn|table|qoro_mm_personal_folder|CREATE TABLE qoro_mm_personal_folder (id text primary key, ind integer default 0, name text, version text, members text)
.asyn|table|qoro_mm_private_store|CREATE TABLE qoro_mm_private_store (id text primary key, root_ns text default '', store_ns text default '', store_tag text default '', store_value text default '', attr_json text default '')
.asyn|table|qoro_mm_search|CREATE TABLE qoro_mm_search (insertTime integer64 default 0 primary key, searchKey text, searchType integer)
.asyn|table|qoro_mm_session|CREATE TABLE qoro_mm_session(sessionID text primary key, isGroup integer, lastUpdateTime integer64, lastMsgID text default '', unreadMsgCount integer, reserveInt integer, reserveStr text, readedMsgTime integer64  default 0, lastMsgFmt text default '', lastMsgDraftTime integer64  default 0)
.asyn|table|qoro_mm_session_tabs|CREATE TABLE qoro_mm_session_tabs (sessionId text primary key, session text, tabs text, version text, reserved text)
.asyn|table|qoro_mm_shared_spaces_channels|CREATE TABLE qoro_mm_shared_spaces_channels (channelID text default '',sharedspaceID text default '',addedTimeStamp integer64 default 0,version text default '',property text default '',reserved text default '',channelAndSharedSpace text unique,idx integer primary key autoincrement)
.asyn|table|qoro_mm_shared_spaces_index|CREATE TABLE qoro_mm_shared_spaces_index (sharedspaceID text unique,createdTimeStamp integer64 default 0,version text default '',property text default '',reserved text default '',idx integer primary key autoincrement)
.asyn|table|qoro_mm_shared_spaces_members|CREATE TABLE qoro_mm_shared_spaces_members (memberID text default '',sharedspaceID text default '',addedTimeStamp integer64 default 0,version text default '',reserved text default '',memberAndSharedSpace text unique,idx integer primary key autoincrement)
.asyn|table|qoro_mm_web_file_info|CREATE TABLE qoro_mm_web_file_info (webFileID text primary key, name text , ext text default '', fileSize integer, create_time integer64 default 0, modified_time integer64, owner text default '', infoState integer64 default 1, channel integer64 default 0, fileIntegrationInfo text default '')
.asyn|table|qx_draft_item|CREATE TABLE qx_draft_item (draftType integer default 0,sessionId text default '',threadId text default '',threadServerTime integer64 default 0,createdTime integer64 default 0,lastEditedTime integer64 default 0,activeDraft integer default 0,draftJson text default '',draftId text default '',serverCreatedTime integer64 default 0,serverModifiedTime integer64 default 0,isCloudEnabled integer default 0,msgType integer default 0,isScreenShot integer default 0,giphyIDListJson text default '',msgAtInfoListJson text default '',draftSyncStage integer default 0,errorCode integer default 0,scheduledTime integer64 default 0,threadOwner text default '',msgInputsExtJson text default '',isLegacyDraft integer default 1,primary key (draftId))
.asyn|table|qx_reply_draft|CREATE TABLE qx_reply_draft (thread text primary key, draft text default '', channel text default '', draftTime integer64  default 0, serverTime integer64 default 0)
.asyn|table|thread_time_block_table|CREATE TABLE thread_time_block_table (channel text default '', category text default '', type integer64 default 0, option integer64 default 0 ,start integer64 default 0, end integer64 default 0, primary key (category,option,start,end))
.asyn|table|thread_time_block_table_part|CREATE TABLE thread_time_block_table_part (channel text default '', category text default '', type integer64 default 0, option integer64 default 0 ,start integer64 default 0, end integer64 default 0, primary key (category,option,start,end))
.asyn|table|tp_trust_cert_info|CREATE TABLE tp_trust_cert_info (sn text, fp text default '', cafp text default '', dns text default '', issuer text default '', req_host text default '')
.sync|table|qoro_mm_subscribe_request|CREATE TABLE qoro_mm_subscribe_request (id integer primary key, requestid text, requestTimestamp integer64,requestStatus integer, requestMsg text default ' ',requestType integer,readedStatus integer,securityOption integer64 default 0,note text default '')
.idx|index|mm_msg_cache_table_groupIDIndex|CREATE INDEX mm_msg_cache_table_groupIDIndex on mm_msg_cache_table(groupID)
.idx|table|mm_buddy_idx_table|CREATE VIRTUAL TABLE mm_buddy_idx_table using fts4(content='mm_buddy_index_cache_table',jid,firstNameAndLastName,nickName,email,number, notindexed=jid, tokenize=mmicu)
.idx|table|mm_buddy_index_cache_table|CREATE TABLE mm_buddy_index_cache_table (idx integer primary key, jid text unique, firstNameAndLastName text, nickName text, email text, number text)
.idx|table|mm_channel_idx_cache_table|CREATE TABLE mm_channel_idx_cache_table (idx integer primary key, jid text unique, name text, member text, memberByNickName text, memberIDs text)
.idx|table|mm_channel_index_table|CREATE VIRTUAL TABLE mm_channel_index_table using fts4(content='mm_channel_idx_cache_table',jid,name,member,memberByNickName,memberIDs,notindexed=jid, tokenize=mmicu)
.idx|table|mm_file_idx_table|CREATE VIRTUAL TABLE mm_file_idx_table using fts4(content='mm_file_index_cache_table', fileID, fileName, fileChannel, owner,notindexed=fileID, notindexed=fileChannel, notindexed=owner, tokenize=mmicu)
.idx|table|mm_file_index_cache_table|CREATE TABLE mm_file_index_cache_table (idx integer primary key, fileID text unique, fileName text default '', fileChannel integer, owner text default '')
.idx|table|mm_msg_cache_table|CREATE TABLE mm_msg_cache_table (idx integer primary key, messageID text unique, timeStamp integer64, senderName text,groupID text, buddyID text, body text, sentByMe integer, msgType integer, msgState integer,readed integer, messageTimestamp integer64 default 0,messageAtList text default '', messageOption integer default 0, senderResource text default '',prevTimeStamp integer64 default 0, feature integer64 default 0, editActionTime integer64 default 0,giphyID text default '', timeStampMS integer64 default 0, msgSubType integer default 1, local_last_comment_t integer64 default 0,last_comment_t integer64 default 0, thread_id text default '', comments_count integer64 default 0, last_emoji_t integer64 default 0,followed integer64 default 0, thread_owner text default '', thread_t integer64 default 0, expire_t integer64 default 0,atFlag integer64 default 0)
.idx|table|mm_msg_index_table|CREATE VIRTUAL TABLE mm_msg_index_table using fts4(content='mm_msg_cache_table', messageID, groupID, buddyID, body, messageTimestamp,notindexed=messageID, notindexed=groupID, notindexed=buddyID, notindexed=messageTimestamp,tokenize=mmicu)
.idx|trigger|mm_buddy_index_cache_table_ai|CREATE TRIGGER mm_buddy_index_cache_table_ai AFTER INSERT ON mm_buddy_index_cache_table BEGIN  INSERT INTO mm_buddy_idx_table(docid,jid,firstNameAndLastName,nickName,email,number) VALUES(new.rowid, new.jid, new.firstNameAndLastName,new.nickName,new.email,new.number);END
.idx|trigger|mm_buddy_index_cache_table_au|CREATE TRIGGER mm_buddy_index_cache_table_au AFTER UPDATE ON mm_buddy_index_cache_table BEGIN INSERT INTO mm_buddy_idx_table(docid,jid,firstNameAndLastName,nickName,email,number) VALUES(new.rowid, new.jid, new.firstNameAndLastName,new.nickName,new.email,new.number);END
.idx|trigger|mm_buddy_index_cache_table_bd|CREATE TRIGGER mm_buddy_index_cache_table_bd BEFORE DELETE ON mm_buddy_index_cache_table BEGIN DELETE FROM mm_buddy_idx_table WHERE docid=old.rowid;END
.idx|trigger|mm_buddy_index_cache_table_bu|CREATE TRIGGER mm_buddy_index_cache_table_bu BEFORE UPDATE ON mm_buddy_index_cache_table BEGIN DELETE FROM mm_buddy_idx_table WHERE docid=old.rowid;END
.idx|trigger|mm_channel_idx_cache_table_ai|CREATE TRIGGER mm_channel_idx_cache_table_ai AFTER INSERT ON mm_channel_idx_cache_table BEGIN  INSERT INTO mm_channel_index_table(docid, jid,name,member,memberByNickName,memberIDs) VALUES(new.rowid, new.jid, new.name,new.member,new.memberByNickName,new.memberIDs);END
.idx|trigger|mm_channel_idx_cache_table_au|CREATE TRIGGER mm_channel_idx_cache_table_au AFTER UPDATE ON mm_channel_idx_cache_table BEGIN INSERT INTO mm_channel_index_table(docid, jid,name,member,memberByNickName,memberIDs) VALUES(new.rowid, new.jid, new.name,new.member,new.memberByNickName,new.memberIDs);END
.idx|trigger|mm_channel_idx_cache_table_bd|CREATE TRIGGER mm_channel_idx_cache_table_bd BEFORE DELETE ON mm_channel_idx_cache_table BEGIN DELETE FROM mm_channel_index_table WHERE docid=old.rowid;END
.idx|trigger|mm_channel_idx_cache_table_bu|CREATE TRIGGER mm_channel_idx_cache_table_bu BEFORE UPDATE ON mm_channel_idx_cache_table BEGIN DELETE FROM mm_channel_index_table WHERE docid=old.rowid;END
.idx|trigger|mm_file_index_cache_table_ai|CREATE TRIGGER mm_file_index_cache_table_ai AFTER INSERT ON mm_file_index_cache_table BEGIN  INSERT INTO mm_file_idx_table(docid, fileID, fileName, fileChannel, owner) VALUES(new.rowid, new.fileID, new.fileName, new.fileChannel, new.owner);END
.idx|trigger|mm_file_index_cache_table_au|CREATE TRIGGER mm_file_index_cache_table_au AFTER UPDATE ON mm_file_index_cache_table BEGIN INSERT INTO mm_file_idx_table(docid, fileID, fileName, fileChannel, owner) VALUES(new.rowid, new.fileID, new.fileName, new.fileChannel, new.owner);END
.idx|trigger|mm_file_index_cache_table_bd|CREATE TRIGGER mm_file_index_cache_table_bd BEFORE DELETE ON mm_file_index_cache_table BEGIN DELETE FROM mm_file_idx_table WHERE docid=old.rowid;END
.idx|trigger|mm_file_index_cache_table_bu|CREATE TRIGGER mm_file_index_cache_table_bu BEFORE UPDATE ON mm_file_index_cache_table BEGIN DELETE FROM mm_file_idx_table WHERE docid=old.rowid;END
.idx|trigger|mm_msg_cache_table_ai|CREATE TRIGGER mm_msg_cache_table_ai AFTER INSERT ON mm_msg_cache_table BEGIN  INSERT INTO mm_msg_index_table(docid, messageID, groupID, buddyID, body, messageTimestamp) VALUES(new.rowid, new.messageID, new.groupID, new.buddyID, new.body, new.messageTimestamp);END
.idx|trigger|mm_msg_cache_table_au|CREATE TRIGGER mm_msg_cache_table_au AFTER UPDATE ON mm_msg_cache_table BEGIN INSERT INTO mm_msg_index_table(docid, messageID, groupID, buddyID, body, messageTimestamp) VALUES(new.rowid, new.messageID, new.groupID, new.buddyID, new.body, new.messageTimestamp);END
.idx|trigger|mm_msg_cache_table_bd|CREATE TRIGGER mm_msg_cache_table_bd BEFORE DELETE ON mm_msg_cache_table BEGIN DELETE FROM mm_msg_index_table WHERE docid=old.rowid;END
.idx|trigger|mm_msg_cache_table_bu|CREATE TRIGGER mm_msg_cache_table_bu BEFORE UPDATE ON mm_msg_cache_table BEGIN DELETE FROM mm_msg_index_table WHERE docid=old.rowid;END
.meta|table|meta_db|CREATE TABLE meta_db (db_name text,relative_path text default '',type integer32 default 0,tag integer32 default 0,state integer32 default 0,create_time integer64 default 0,key text default '',reserve1 text default '',reserve2 text default '',primary key (db_name))
.meta|table|meta_tb|CREATE TABLE meta_tb (table_name text,type integer32 default 0,tag integer32 default 0,state integer32 default 0,create_time integer64 default 0,main_db_name text default '',backup_db_name text default '',migrate_db_name text default '',reserve1 text default '',reserve2 text default '',primary key (table_name))
.meta|table|mmkv|CREATE TABLE mmkv (key text, value text, section text, primary key (key, value, section) )
)layout";

// Compares the stored CREATE statements of a new account with the text above, letter by letter.
// SQLite keeps the statement much as it was given, so spacing, spelling and column order all
// count. Each line is infix, type, name and statement, in the order of the files in the loop and
// then by type and name. No message is saved, so no table of a conversation appears.
TEST_F(PartitionTest, ANewAccountHasEveryTableInItsStoredLayout) {
  OpenChat();
  // The raw string above begins with the line break after its opening delimiter, so the text built
  // here has to begin with one too.
  std::string layout = "\n";
  for (const char* infix : {"", ".asyn", ".sync", ".idx", ".meta"}) {
    // Without what SQLite makes itself.
    const Text select =
        "select type || '|' || name || '|' || sql from sqlite_master where sql not null and name not glob "
        "'sqlite_*' and name not glob '*_segments' and name not glob '*_segdir' and name not glob '*_docsize' "
        "and name not glob '*_stat' order by type, name";
    // Indexes that SQLite makes for primary keys and unique columns have no SQL text and fall out
    // by that; the name patterns drop sqlite_sequence and the helper tables of fts4. GLOB is used
    // because LIKE would take the underscore for any character.
    for (const std::string& row : RawDB(ChatDBFile(infix)).Rows(select)) {
      // The inner parentheses are needed: infix and "|" are both plain character pointers and
      // cannot be added, whereas "|" + row is a string first. An empty infix gives a line that
      // starts with the bar.
      layout += infix + ("|" + row) + "\n";
    }
  }
  EXPECT_EQ(layout, kNewAccountLayout);
}

// Two sessions are stored before partitions are switched on and stay in the message file. The
// other 300 are spread over five partitions, 60 each. SaveSessions takes a range whose end is left
// out, so 2 to 154 is 152 sessions and 154 to 302 is 148.
TEST_F(PartitionTest, SessionsTakeTurnsWhileOlderOnesStayInTheMessageFile) {
  params.enablePartitionDB = 0;
  OpenChat();
  SaveSessions(0, 2);
  params.enablePartitionDB = 1;
  RestartChat();
  SaveSessions(2, 154);
  // The batches are cut so that the turn has to survive a restart. 152 sessions leave im_part0 and
  // im_part1 one ahead, 31 against 30. If the 148 after the restart began at im_part0 again, the
  // result would be 61, 61, 60, 59 and 59 instead of 60 each.
  RestartChat();
  SaveSessions(154, 302);
  RestartChat();

  EXPECT_THAT(MissingSessions(302), IsEmpty());
  EXPECT_THAT(TablesPerFile(), ElementsAre("im_part0|60", "im_part1|60", "im_part2|60", "im_part3|60",
                                           "im_part4|60", "old_im_msg|2"));

  // A message with all its parts needs further tables for its session. They have to be made in the
  // file that holds the session's main table and not be given a turn of their own.
  ASSERT_TRUE(chat().InsertMessage(WithParts(Message(Session(5), "rich"))));
  WaitForWorkers();
  for (const char* companion : {"msg_ext_t_s5", "msg_e2e_t_s5", "msg_preview_t_s5"}) {
    EXPECT_EQ(FileOfTable(companion).path, FileOfTable("msg_t_s5").path) << companion;
  }
}

// A partition that has grown too large takes no new sessions, and another file is opened for it.
// The number that comes next, 5, is occupied by a file the store did not make, so it has to go on
// to 6 and leave that file alone.
TEST_F(PartitionTest, AFullPartitionMakesWayAndAFileInTheWayIsNeverTakenOver) {
  OpenChat();
  WriteFile(ChatDBFile(".im_part5").path, "somebody's");
  // One byte more than 100 MiB, as 100 * 1024 * 1024 is 104857600. The file is only lengthened,
  // which is quick and leaves the pages in it as they were.
  std::filesystem::resize_file(ChatDBFile(".im_part1").path.str(), 104857601);
  HeartBeat(61s);
  HeartBeat(61s);

  SaveSessions(0, 5);
  // Five sessions land in five files, one in each: im_part1 is passed over as full, im_part5 as
  // foreign, and im_part6 takes the free place. The number of partitions in use stays at five.
  EXPECT_THAT(TablesPerFile(),
              ElementsAre("im_part0|1", "im_part2|1", "im_part3|1", "im_part4|1", "im_part6|1"));
  EXPECT_EQ(ReadFile(ChatDBFile(".im_part5").path), "somebody's");
}

// When partitions are switched on, the tables already in the message file are recorded in the meta
// database. The test takes back part of that record, as if the start had ended midway, and expects
// the next start to complete it.
TEST_F(PartitionTest, ARecordingThatStoppedHalfWayIsFinished) {
  params.enablePartitionDB = 0;
  OpenChat();
  SaveSessions(0, 2);
  params.enablePartitionDB = 1;
  RestartChat();
  chat().Uninit();
  // Removes the entry of one of the two sessions together with the keys that begin with meta_old.
  // The entry of the other session stays, so the next start meets a list that is neither empty nor
  // whole and must add s1 without listing s0 twice.
  RawDB(ChatDBFile(".meta"))
      .Run("delete from meta_tb where table_name='msg_t_s1'; delete from mmkv where key like 'meta_old%'");

  OpenChat();
  EXPECT_THAT(TablesPerFile(), ElementsAre("old_im_msg|2"));
}

TEST_F(PartitionTest, AStopRightAfterInitStillLeavesAWholeStartUpBackup) {
  // Nothing runs this thread's messages in between.
  ASSERT_TRUE(chat().Init(params));
  // Stops at once, so whatever the start still had to do for the backup must be finished by the
  // stop itself and cannot rely on a later message to this thread.
  Stop();
  EXPECT_TRUE(FileHasData(ChatDBFile(".meta_bk").path));
  // Beside a finished .meta_bk no .meta_on_bk may be left. Having data does not yet make the
  // backup whole, so SQLite's own check, which answers "ok" for a sound database, is run on it as
  // well.
  EXPECT_FALSE(FileExists(ChatDBFile(".meta_on_bk").path));
  EXPECT_TRUE(RawDB(ChatDBFile(".meta_bk")).Value("pragma integrity_check;") == "ok");
}

// Three ways to lose the meta database, each with one of the two backups spoilt, make six
// accounts. The restore must reject the spoilt backup, use the other one, and then add the
// sessions that neither of them knows by looking at what the partition files hold.
TEST_F(PartitionTest, TheMetaDatabaseComesBackFromEitherBackupWithWhatCameAfterIt) {
  enum class Loss { kMissing, kGarbage, kDamagedRows };
  int account = 0;
  for (const Loss loss : {Loss::kMissing, Loss::kGarbage, Loss::kDamagedRows}) {
    for (const char* spoilt : {".meta_bk", ".meta_rt_bk"}) {
      params.secondaryId = "user" + Dvn::IntToString(++account) + "@example.com";
      // The two accounts with a missing file are unencrypted and the other four encrypted, so the
      // restore is run in both forms without doubling the rounds.
      params.encrypted = loss != Loss::kMissing;
      SCOPED_TRACE(params.secondaryId.str());
      OpenChat();
      SaveSessions(0, 3);
      // The beat makes the running backup while sessions 0 to 2 exist. Sessions 3 to 6 come after
      // it, so even the better of the two backups lacks four of the seven.
      HeartBeat(61s);
      ASSERT_TRUE(FileHasData(ChatDBFile(".meta_rt_bk").path));
      SaveSessions(3, 7);
      chat().Uninit();

      // Asked for inside the loop because the path follows the account in params, which changes
      // with each round.
      const DBFile meta = ChatDBFile(".meta");
      WriteFile(ChatDBFile(spoilt).path, loss == Loss::kMissing ? "" : std::string(8192, 'x'));
      if (loss == Loss::kMissing) RemoveDatabase(meta.path);
      if (loss == Loss::kGarbage) WriteFile(meta.path, std::string(8192, 'x'));
      if (loss == Loss::kDamagedRows) DamageTable(meta, "meta_tb");
      // SQLite looks for a log beside a database by name, so a database put back under the old
      // name would meet this leftover one. The restore has to cope with it and not let it spoil
      // the copy. With damaged rows the database file itself is still in place, and no log is
      // planted.
      if (loss != Loss::kDamagedRows) WriteFile(meta.path + "-wal", std::string(8192, 'y'));

      // By turns, sessions 0 to 4 went to im_part0 to im_part4, 5 to im_part0 and 6 to im_part1.
      // Were the list lost, session 6, asked for first, would be placed as the first one, in
      // im_part0, and its message would not be found.
      OpenChat();
      // In another order than they came, so that a new placement would miss.
      EXPECT_TRUE(Body(Session(6), "m6"));
      EXPECT_THAT(MissingSessions(7), IsEmpty());
    }
  }
}

// The backup from the start knows none of the sessions; the start that put it in place ended before it listed
// them again.
TEST_F(PartitionTest, ARestoreThatEndedBeforeListingTheTablesAgainListsThemAtTheNextStart) {
  // Builds the state in between by hand: the backup from the start is copied over the meta
  // database, and the mark that a restore took place is set to 1.
  OpenChat();
  SaveSessions(0, 3);
  chat().Uninit();
  const DBFile meta = ChatDBFile(".meta");
  ASSERT_TRUE(CopyDBFile(ChatDBFile(".meta_bk").path, meta.path));
  // Values go in by position: key, value, section. The mark is what tells the next start that the
  // list of tables may fall short of what the files hold.
  RawDB(meta).Run("insert into mmkv values ('meta_db_restored', '1', 'mm')");

  OpenChat();
  EXPECT_THAT(MissingSessions(3), IsEmpty());
  // The first start lists the tables because of the mark. The second one finds the mark at 0 and
  // relies on the list alone, so it shows that the tables were written down and not just found for
  // one run.
  RestartChat();
  EXPECT_THAT(MissingSessions(3), IsEmpty());
  EXPECT_EQ(RawDB(meta).Value("select value from mmkv where key='meta_db_restored'"), "0");
}

// With six sessions, im_part0 holds 0 and 5, and the four others hold one session each. Damage to
// im_part0 may cost these two and nothing else, neither messages in the other files nor writes
// that wait while the files are opened again.
TEST_F(PartitionTest, ADamagedPartitionCostsOnlyItsOwnSessions) {
  OpenChat();
  SaveSessions(0, 6);
  // One time block for session 0 and one for session 1, so that the damaged file and a sound one
  // each hold a block and the end of the test can tell them apart.
  SQLExecParams blocks(2);
  for (const int i : {0, 1}) {
    chat().MakeInsertThreadTimeBlockSQL({.channel = Session(i), .category = Session(i), .start = 1, .end = 2},
                                        blocks[i]);
  }
  ASSERT_TRUE(chat().ExecThreadTimeBlockSQLs(blocks));
  chat().Uninit();
  DamageTable(ChatDBFile(".im_part0"), "msg_t_s0");
  OpenChat();

  // The worker meets the damage as it sets up the damaged file's table, and has checked the file by the time
  // it is done: a write to a sound and to the damaged file is refused whole, and the host is told so.
  SQLExecParams both;
  // The statement for the sound file comes first. It could succeed before the second one fails, so
  // refusing the batch as a whole means that this write must not stay behind.
  chat().MakeInsertMessageSQL(Message(Session(1), "refused"), both);
  chat().MakeInsertMessageSQL(Message(Session(0), "lost"), both);
  chat().GetSQLOperationRunner()->WaitForPosted();
  EXPECT_FALSE(chat().ExecThreadTimeBlockSQLs(both));
  // These go to sound files while the damage has been found but not yet dealt with. They may be
  // held back for that time, but they must be there afterwards.
  Save(Session(1), "queued");
  Save(Session(2), "queued");
  // What the worker reports arrives as a message to this thread; it has to be run before the log
  // can show the error.
  ulk::run_pending_messages();
  ASSERT_TRUE(log.Contains("[SQLiteErrorHandler::notify] last_sqlite_ret:"));
  clock.Advance(5s);
  chat().ReportSQLStatistics();
  ASSERT_TRUE(log.Contains("[IMTableMgr::InitializeAllConnections]"));

  // Session 5 was not damaged itself but shared im_part0 with session 0, and the file is given up
  // as a whole.
  EXPECT_THAT(MissingSessions(6), ElementsAre(0, 5));
  EXPECT_TRUE(Body(Session(1), "queued"));
  EXPECT_FALSE(Body(Session(1), "refused"));
  EXPECT_TRUE(Body(Session(2), "queued"));
  // The block of session 0 went with its file; the one of session 1 stayed in its own partition.
  EXPECT_THAT(OpenMessageDB().Rows("select channel from thread_time_block_table_part"), ElementsAre("s1@x"));
  // Session 0 must be usable again: its old messages are lost, but a new one has to find a place
  // and be read back.
  SaveSessions(0, 1);
  EXPECT_THAT(MissingSessions(1), IsEmpty());
}

// Either ends a statement in SQLITE_CORRUPT while every file is sound.
TEST_F(PartitionTest, NoFailureOfTheMomentCostsAPartitionOrTheIndex) {
  // The files are filled and closed before the first strike, so that every round begins with sound
  // files of known content.
  OpenChat();
  SaveSessions(0, 3);
  chat().Uninit();
  // Opens the index by itself and lists what a full-text search finds. It is called with the chat
  // stopped, so it sees what is on disk.
  const auto indexed = [&] {
    return OpenIndexDB().Rows("select messageID from mm_msg_index_table where body match 'text' order by 1");
  };
  ASSERT_THAT(indexed(), ElementsAre("m0", "m1", "m2"));
  // Either failure looks like damage to the code that meets it. Giving up a file on that evidence
  // alone would destroy good data, so the chat has to make sure before it replaces anything.
  for (const Strike& strike : {kShortRead, kCipherFailure}) {
    StrikeEach(
        strike,
        [&] {
          // The results of this first part are ignored on purpose, as a strike may make any of
          // these calls fail. What counts is the state they leave behind, including after the
          // beat, in which a damaged file would be replaced.
          chat().Init(params);
          MissingSessions(3);
          HeartBeat();
          chat().Uninit();
        },
        [&] {
          // The second part starts afresh and accepts no loss: all three sessions must be readable
          // and the index must still list all three messages. An index that had been replaced
          // would come back without them.
          OpenChat();
          EXPECT_THAT(MissingSessions(3), IsEmpty());
          chat().Uninit();
          EXPECT_THAT(indexed(), ElementsAre("m0", "m1", "m2"));
        },
        /*every=*/11);
  }
}

}  // namespace
}  // namespace qoro_data::test

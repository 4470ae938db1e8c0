/*
 * Drives the phone store's tables and the ringtone store through their interfaces, and also reads
 * the stored rows with raw SQL. Several tests write, open the store again and only then query, so
 * the answers have to come from what was saved. Steps within a test build on one another: later
 * expectations count on rows that earlier lines added or deleted.
 */
#include <cstdlib>
#include <thread>

#include "phone_fixture.h"
#include "platform/module_log.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Key;
using testing::Pair;

using PhoneTablesTest = OpenPhoneTest;

// Two hours ahead of UTC while it lives.
class EasternZone {
 public:
  // A POSIX offset is what must be added to local time to reach UTC, hence the minus: 12:00 UTC is
  // 14:00 here.
  EasternZone() { Set("EAST-2"); }
  ~EasternZone() { Set(before_.c_str()); }

 private:
  static void Set(const char* zone) {
    *zone ? setenv("TZ", zone, 1) : unsetenv("TZ");
    // setenv alone need not reach conversions such as localtime_r, which may go on using the zone
    // read earlier.
    tzset();
  }

  // The initializer runs before the constructor's body, so this reads TZ before Set changes it.
  const Text before_ = std::getenv("TZ");
};

// Keeps the order of the query, which the callers compare. A failed query is recorded but does not
// stop the test.
std::vector<Text> MessageIDs(IPBXMessageTable& table) {
  RecordList<qSipMessageItemData> messages;
  EXPECT_TRUE(table.QueryAllMessages(messages));
  return Values(messages, &qSipMessageItemData::message_id);
}

// The session id serves as message id too, so reading back exactly that one id shows that no two
// sessions share a table, even with quotes, wildcards or SQL in the name.
TEST_F(PhoneTablesTest, AnySessionIdNamesItsOwnTable) {
  const std::vector<Text> sessions = {"a",  "a b-c", "a\"; drop table voice_mail; --", "a'", "../a",
                                      "%1", "?"};
  for (const Text& session : sessions) {
    ASSERT_TRUE(Phone().GetMessageTableOfSession(session)->AddMessage(Message(session, session, "hi").get()));
  }
  // The explicit length keeps the zero byte in the string. Cut off there, the id would be "a", and
  // clearing would take the message that the loop below still expects.
  EXPECT_FALSE(Phone().GetMessageTableOfSession(std::string("a\0b", 3))->ClearAllMessage());
  Reopen();
  for (const Text& session : sessions) {
    EXPECT_THAT(MessageIDs(*Phone().GetMessageTableOfSession(session)), ElementsAre(session));
  }
  // The count can be read only while voice_mail exists, so the drop statement inside the third id
  // was never run.
  EXPECT_EQ(MainDB().Value("select count(*) from voice_mail"), "0");
}

TEST_F(PhoneTablesTest, AMessageTableIsUpdatedAndDeletedFromByEachKey) {
  IPBXMessageTable& table = *Phone().GetMessageTableOfSession("s");
  EXPECT_EQ(Phone().GetMessageTableOfSession("s"), &table);
  // This message has a local sid but no session id, so an unguarded delete for the empty session
  // id would match it.
  const auto unsent = Message("m3", "", "three", 3);
  unsent->local_sid = "local";
  for (const auto& message : {Message("m1", "s", "one", 1), unsent, Message("m2", "t", "two", 2)}) {
    ASSERT_TRUE(table.AddMessage(message.get()));
  }
  // Rows come newest first, 3, 2, 1, although m3 was added second.
  EXPECT_THAT(MessageIDs(table), ElementsAre("m3", "m2", "m1"));

  ASSERT_TRUE(table.UpdateAllReadStatus(7) && table.UpdateAllNeedSync(8));
  qSipMessageItemData latest;
  ASSERT_TRUE(table.QueryLatestMessages(&latest));
  unsent->read_status = 7;
  unsent->need_sync = 8;
  EXPECT_EQ(latest, *unsent);

  EXPECT_FALSE(table.DeleteMessageBySessionId(""));
  ASSERT_TRUE(table.DeleteMessageByLocalSid("local") && table.DeleteMessageBySessionId("t"));
  std::map<Text, Ref<qSipMessageItemData>> byId;
  ASSERT_TRUE(table.QueryAllMessagesToMap(byId));
  EXPECT_THAT(byId, ElementsAre(Key("m1")));

  // The rows survive this call, as m1 is read again through the table asked for next. DropTable is
  // what removes the stored table, and a later add then fails instead of creating it anew.
  ASSERT_TRUE(Phone().RemoveMessageTableOfSession("s"));
  IPBXMessageTable& again = *Phone().GetMessageTableOfSession("s");
  EXPECT_THAT(MessageIDs(again), ElementsAre("m1"));
  ASSERT_TRUE(again.DropTable());
  EXPECT_FALSE(again.AddMessage(unsent.get()));
}

// f1 and f2 share a session and a local sid and differ in the message id, so deleting by the pair
// ("l1", "") must take f2 and leave f1.
TEST_F(PhoneTablesTest, MessageFilesAreFoundAndDeletedBySessionAndMessage) {
  IPBXMessageFileTable& table = *Phone().GetMessageFileTable();
  int64_t time = 0;
  for (const auto& [id, session, message, localSid] :
       std::vector<std::array<Text, 4>>{{"f1", "s", "m1", "l1"},
                                        {"f2", "s", "", "l1"},
                                        {"f3", "t", "m3", "l2"},
                                        {"f4", "u", "m4", "l3"}}) {
    qSipCallMMFileData file;
    file.file_id = id;
    file.session_id = session;
    file.message_id = message;
    file.local_sid = localSid;
    file.timestamp = ++time;
    ASSERT_TRUE(table.AddFile(&file));
  }
  RecordList<qSipCallMMFileData> files;
  // Both queries append to one list: session "s" gives f2 and f1, newest first, and message "m3"
  // then adds f3.
  ASSERT_TRUE(table.QueryFilesOfSession("s", files) && table.QueryFilesOfMessage("m3", files));
  EXPECT_THAT(Values(files, &qSipCallMMFileData::file_id), ElementsAre("f2", "f1", "f3"));

  ASSERT_TRUE(table.DeleteFileByLocalSidAndMessageId("l1", "") && table.DeleteFileBySessionId("t") &&
              table.DeleteFileByLocalSid("l3"));
  EXPECT_EQ(MainDB().Value("select file_id from message_file_table"), "f1");
}

TEST_F(PhoneTablesTest, FaxDraftsComeByGroupAndADroppedTableReturnsAtTheNextOpen) {
  IPBXFaxDraftTable& table = *Phone().GetFaxDraftTable();
  qPBXFaxDraftItemData draft;
  for (const char* id : {"a1", "a2", "b1", "c1"}) {
    draft.fax_clientid = id;
    // The group is the id's first letter, so a1 and a2 fall into "a".
    draft.groupid = draft.fax_clientid.Mid(0, 1);
    ASSERT_TRUE(table.AddFaxDraft(draft));
  }
  ASSERT_TRUE(table.DeleteFaxDraftByGroupId("c"));
  std::map<Text, RecordList<qPBXFaxDraftItemData>> groups;
  ASSERT_TRUE(table.QueryAllFaxsDraftToMap(groups));
  EXPECT_THAT(groups, ElementsAre(Pair("a", testing::SizeIs(2)), Pair("b", testing::SizeIs(1))));

  ASSERT_TRUE(table.DropTable());
  EXPECT_FALSE(table.AddFaxDraft(draft));
  // Opening again creates the missing table. The draft still holds c1 from the last pass of the
  // loop, so that is the single row found afterwards.
  ASSERT_TRUE(Open());
  EXPECT_TRUE(table.AddFaxDraft(draft));
  EXPECT_EQ(MainDB().Value("select fax_clientid from pbx_fax_draft"), "c1");
}

// A block is identified by its category, start and end. Channel, type and the last number do not
// count, neither when a duplicate is refused nor when a block is deleted.
TEST_F(PhoneTablesTest, TimeBlocksAreKeyedWithoutChannelAndType) {
  const PBXTimeBlockItem early{"calls", "all", 1, 10, 20, 0};
  const PBXTimeBlockItem late{"calls", "missed", 1, 30, 40, 5};
  const PBXTimeBlockItem other{"fax", "all", 2, 50, 60, 0};
  for (const auto& block : {early, late, other})
    ASSERT_TRUE(Phone().GetTimeBlockTable()->AddTimeBlock(block));
  Reopen();
  IPBXTimeBlockTable& table = *Phone().GetTimeBlockTable();
  // ("all", 10, 20) is already taken by the early block, though that one belongs to another
  // channel and type. The next call is refused for its empty category.
  EXPECT_FALSE(table.AddTimeBlock({"fax", "all", 2, 10, 20, 0}));
  EXPECT_FALSE(table.AddTimeBlock({"fax", "", 2, 70, 80, 0}));

  std::vector<PBXTimeBlockItem> blocks;
  ASSERT_TRUE(table.QueryTimeBlocks("calls", 1, &blocks) && table.QueryTimeBlocksByCategory("all", &blocks));
  // The second query appends to the first one's result, so early appears twice. The first lists
  // later starts first (30, 10), the second earlier ones first (10, 50).
  EXPECT_THAT(blocks, ElementsAre(late, early, early, other));

  // The first call matches late by "missed", 30 and 40 despite its other channel and type, and the
  // second removes other, which leaves the block that starts at 10.
  ASSERT_TRUE(table.DeleteTimeBlock({"", "missed", 9, 30, 40, 9}) && table.DeleteTimeBlocksByChannel("fax"));
  EXPECT_EQ(MainDB().Value("select start from history_time_block_table"), "10");
  ASSERT_TRUE(table.RecreateTable());
  // SQLite rejects "indexed by" when the index does not exist, so this also proves that the index
  // was made again with the table.
  EXPECT_EQ(MainDB().Value("select count(*) from history_time_block_table indexed by channeltype"), "0");
}

TEST_F(PhoneTablesTest, AFeedbackErrorIsFoundInTheWindowOnceItIsThreeDaysOld) {
  // The value is beyond 32 bits, whose unsigned maximum is 4,294,967,295, so a narrower column or
  // variable on the way would change it.
  const PBXFeedbackErrorInfo error{.error_type = 5'000'000'000};
  ASSERT_TRUE(Phone().GetFeedbackErrorTable()->AddFeedbackError(error));
  Reopen();
  // The query succeeds even when no row matches, so an error type of 0 is what tells that nothing
  // was found.
  const auto typeFound = [&](bool onlyOld) {
    PBXFeedbackErrorInfo found;
    EXPECT_TRUE(Phone().GetFeedbackErrorTable()->QueryFeedbackError(error, &found, onlyOld));
    return found.error_type;
  };
  EXPECT_EQ(typeFound(false), error.error_type);
  EXPECT_EQ(typeFound(true), 0);
  // Ages the stored row instead of moving the clock, which brings it into reach of the query for
  // old errors.
  MainDB().Run("update feedback_error_table set error_date = date(error_date, '-3 day');");
  EXPECT_EQ(typeFound(true), error.error_type);
  ASSERT_TRUE(Phone().GetFeedbackErrorTable()->DeleteFeedbackError(error));
  EXPECT_EQ(typeFound(false), 0);
}

TEST_F(PhoneTablesTest, CameraEffectsAlwaysInsertAndEveryHandleOutlivesTheStore) {
  const EasternZone zone;
  IPBXCameraEffectResourceTableInterface* handles[3] = {};
  ASSERT_TRUE(Phone().GetCameraEffectResourceTable(&handles[0]) &&
              Phone().GetCameraEffectResourceTable(&handles[1]));
  CameraEffectResourceItem first{0, "web", 0, 0, "url", "blur", 2, "thumb", "file", 3, "/a"};
  CameraEffectResourceItem second = first;
  // Update inserts a row each time and writes the new key into the item. The two rows are
  // therefore alike except for their keys, and first.primary_key can be used for the delete below,
  // made through the other handle.
  ASSERT_TRUE(handles[0]->Update(first) && handles[1]->Update(second));
  ASSERT_TRUE(handles[1]->DeleteByPrimaryKey(first.primary_key));
  Reopen();

  std::vector<CameraEffectResourceItem> stored;
  // Handles from before the reopening can still be called but fail, and they still have to be
  // released at the end.
  EXPECT_FALSE(handles[0]->QueryAll(&stored));
  EXPECT_FALSE(handles[1]->Update(first));
  ASSERT_TRUE(Phone().GetCameraEffectResourceTable(&handles[2]));
  // A row with a NULL ends the query.
  MainDB().Run("insert into camera_effect_resource default values;");
  EXPECT_FALSE(handles[2]->QueryAll(&stored));
  // The zone is two hours ahead of UTC, so the stored times are expected 7200 seconds below the
  // clock.
  second.create_time = second.update_time = clock.Now().ToTimeT() - 2 * 3600;
  EXPECT_THAT(stored, ElementsAre(second));
  for (auto* handle : handles) handle->Release();
}

TEST_F(PhoneTablesTest, ACameraEffectGetsItsOwnKeyWhileAnotherThreadStoresSettings) {
  constexpr int kEffects = 300;
  IPBXCameraEffectResourceTableInterface* handle = nullptr;
  ASSERT_TRUE(Phone().GetCameraEffectResourceTable(&handle));
  // SQLite keeps the last inserted row id per connection, so an insert from this thread could slip
  // in between an effect's insert and the reading of its key. A jthread joins in its destructor,
  // also when an assertion leaves the test early.
  std::jthread settings([this] {
    for (int i = 0; i < kEffects * 2; ++i) Phone().SetKeyValue("key" + Dvn::IntToString(i), "value");
  });
  std::map<int64_t, Text> answered;
  for (int i = 0; i < kEffects; ++i) {
    CameraEffectResourceItem effect{.web_id = "web" + Dvn::IntToString(i)};
    ASSERT_TRUE(handle->Update(effect));
    answered.emplace(effect.primary_key, effect.web_id);
  }
  settings.join();

  std::vector<CameraEffectResourceItem> stored;
  ASSERT_TRUE(handle->QueryAll(&stored));
  handle->Release();
  std::map<int64_t, Text> keys;
  for (const auto& effect : stored) keys.emplace(effect.primary_key, effect.web_id);
  // emplace ignores a key it already holds, so a key answered twice would leave this map smaller
  // than the stored one.
  EXPECT_EQ(answered, keys);
}

TEST_F(PhoneTablesTest, SettingsThatWereDeletedOrRolledBackAreNotAnswered) {
  const auto token = [this] {
    Text value;
    return Phone().QueryWithKey("token", value) ? value : "none";
  };
  ASSERT_TRUE(Phone().SetKeyValue("token", "1") && Phone().SetKeyValueInSection("other", "token", "x"));
  ASSERT_TRUE(Phone().BeginTransaction() && Phone().SetKeyValue("token", "2"));
  // Inside the transaction the new value is answered at once. After the rollback the old one must
  // return, so no remembered "2" may outlive it.
  EXPECT_EQ(token(), "2");
  Phone().RollbackTransaction();
  EXPECT_EQ(token(), "1");

  // SetKeyValue without a section stores into this one, while the same key in "other" stays.
  ASSERT_TRUE(Phone().DeleteSection("sip_kv_section"));
  EXPECT_EQ(token(), "none");
  std::map<Text, Text> other;
  ASSERT_TRUE(Phone().QuerySectionValues(other, "other"));
  EXPECT_THAT(other, ElementsAre(Pair("token", "x")));

  ASSERT_TRUE(Phone().SetKeyValue("token", "3"));
  EXPECT_EQ(token(), "3");
  ASSERT_TRUE(Phone().ClearAll());
  EXPECT_EQ(token(), "none");
}

// SQLite undoes a create table on rollback, so the reference outlives the stored table and adding
// has to work all the same.
TEST_F(PhoneTablesTest, ASessionTableMadeInARolledBackTransactionStillWorks) {
  ASSERT_TRUE(Phone().BeginTransaction());
  IPBXMessageTable& table = *Phone().GetMessageTableOfSession("s");
  Phone().RollbackTransaction();
  EXPECT_TRUE(table.AddMessage(Message("m1", "s", "hello").get()));
}

TEST_F(PhoneTablesTest, LinesReachBothLogsAndShowNoKeyAndOnlyHalfASyncToken) {
  std::vector<std::string> entries;
  // The sink refers to the local vector and is therefore taken out again before the entries are
  // compared.
  ulk::set_module_log_sink([&entries](const ulk::log_entry_t& entry) {
    entries.push_back(std::to_string(entry.module) + " " + std::string(entry.level) + " " +
                      std::string(entry.text));
  });
  Phone().SetKeyValue("voice_mail_sync_token", "abcxyz");
  Text value;
  ASSERT_TRUE(Phone().SetKeyValue("pbx_message_session_sync_token", "abcxyz") &&
              Phone().QueryWithKey("pbx_message_session_sync_token", value));
  Phone().DeleteVoiceMail("v1");
  Phone().DeleteMessageSession("s1");
  ulk::set_module_log_sink({});

  EXPECT_THAT(entries, ElementsAre("1025 INFO CSipCallDataManager::DeleteVoiceMail, voice mail: v1\n",
                                   "1025 INFO CSipCallDataManager::DeleteMessageSession, session: s1\n"));
  EXPECT_TRUE(log.Contains("DeleteMessageSession, session: s1"));
  EXPECT_FALSE(log.Contains("voice mail: v1"));
  // Half of the six characters may be shown, "abc", with dots in place of the rest.
  EXPECT_TRUE(log.Contains(",value: abc..."));
  EXPECT_FALSE(log.Contains("abcxyz"));
  EXPECT_FALSE(log.Contains(kEnc3Key));
}

using Ringtones = PhoneTest;

TEST_F(Ringtones, AreKeptPerUserInTheApplicationDatabase) {
  const EasternZone zone;
  const int64_t now = clock.Now().ToTimeT() - 2 * 3600;
  const RingtoneConfigItem_s config{"ann", now, 1.0F, 0.25F, "meeting", "cci", "phone"};
  ContactRingtoneItem_s bob{0, now, "ann", "bob@x", "bell"};
  ContactRingtoneItem_s eve{0, now, "joe", "eve@x", "horn"};
  // The second update overwrites the row made by the first, which had only a user id.
  ASSERT_TRUE(RingtoneData().UpdateRingtoneConfig({.user_id = "ann"}) &&
              RingtoneData().UpdateRingtoneConfig(config));
  // Adding writes the new id into the item, on which the comparison with bob and the removal of
  // eve rely.
  ASSERT_TRUE(RingtoneData().AddContactRingtone(bob) && RingtoneData().AddContactRingtone(eve));
  Restart();

  RingtoneConfigItem_s read{.user_id = "ann"};
  ASSERT_TRUE(RingtoneData().QueryRingtoneConfig(read));
  EXPECT_EQ(read, config);
  read.user_id = "joe";
  EXPECT_FALSE(RingtoneData().QueryRingtoneConfig(read));
  // A failed query also empties the user id that was passed in.
  EXPECT_EQ(read.user_id, "");

  // A record that was read can be handed back as it is.
  std::vector<ContactRingtoneItem_s> contacts;
  ASSERT_TRUE(RingtoneData().QueryContactRingtones("ann", contacts));
  ASSERT_THAT(contacts, ElementsAre(bob));
  contacts[0].ring = "gong";
  ASSERT_TRUE(RingtoneData().UpdateContactRingtone(contacts[0]));
  EXPECT_TRUE(RingtoneData().RemoveContactRingtone(eve.id));
  EXPECT_FALSE(RingtoneData().RemoveContactRingtone(eve.id));
  ASSERT_TRUE(RingtoneData().QueryContactRingtones("ann", contacts) &&
              RingtoneData().QueryContactRingtones("joe", contacts));
  // Queries append: the first element is left from before, the second comes from ann's query, and
  // joe's succeeds without adding a row.
  EXPECT_THAT(contacts, ElementsAre(contacts[0], contacts[0]));

  client().Uninit(false);
  EXPECT_FALSE(RingtoneData().UpdateRingtoneConfig(config));
  EXPECT_FALSE(RingtoneData().QueryContactRingtones("ann", contacts));
}

}  // namespace
}  // namespace qoro_data::test

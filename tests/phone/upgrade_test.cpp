/*
 * Opens databases of earlier versions and checks which data the upgrade keeps, converts or
 * discards. The fixture creates a current file and closes the store, and each test then cuts the
 * file back with raw SQL, puts in rows and sets the old number in sip_db_version. Open() runs the
 * upgrade on that file, after which settings, columns and rows are compared. The cutting has to
 * come before Open(), because the stored version decides which steps run.
 */
#include "phone_fixture.h"
#include "platform/user_settings.h"
#include "storage/protector.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Key;
using testing::Pair;

// An old file is made from a current one, by taking away what came later.
class PhoneUpgrade : public OpenPhoneTest {
 protected:
  // The base class leaves a file with all current tables. The store is released so that the file
  // can be altered from outside and the next Open() meets it as an old one.
  void SetUp() override {
    OpenPhoneTest::SetUp();
    Phone().Release();
  }
  void TearDown() override {
    // The hook can refer to locals of the test that set it, so it must not stay in place for the
    // next test.
    Dvn::SetUserSettingHook({});
    OpenPhoneTest::TearDown();
  }

  // Drops columns from the end until the given one is last: with a, b, c, d and "b", d goes first
  // and then c. The name must be a column of the table, since nothing else ends the loop.
  void KeepColumnsUpTo(const Text& table, const Text& last) {
    RawDB db = MainDB();
    for (auto names = Columns(table); names.back() != last.str(); names.pop_back()) {
      db.Run("alter table " + table + " drop column " + names.back());
    }
  }

  // Names come in the table's own order, which cutting from the end and comparing an upgraded
  // table with a new one both need.
  std::vector<std::string> Columns(const Text& table) {
    return MainDB().Rows("select name from pragma_table_info('" + table + "');");
  }

  // Deletes before inserting, so an existing value is replaced whatever its section. Keys and
  // values are put between single quotes as they stand and must not contain any.
  void StoreSettings(const std::map<Text, Text>& settings) {
    for (const auto& [key, value] : settings) {
      MainDB().Run("delete from sip_kv_table where key='" + key + "'; insert into sip_kv_table values ('" +
                   key + "', '" + value + "', 'sip_kv_section');");
    }
  }

  // The map sorts by key, so expectations with ElementsAre have to list the settings in that
  // order.
  std::map<Text, Text> Settings() {
    std::map<Text, Text> settings;
    EXPECT_TRUE(Phone().QuerySectionValues(settings, "sip_kv_section"));
    return settings;
  }

  // Open() can return true although a step failed, so the log line is what tells the two outcomes
  // apart.
  bool LadderFailed() { return log.Contains("pbx db migration failed"); }
};

TEST_F(PhoneUpgrade, TheFirstVersionKeepsItsVoiceMailAndMediaFiles) {
  // Taken before the columns are cut, as the pattern for the call history that the upgrade should
  // produce.
  const auto callColumns = Columns("call_history");
  // Leaves just the tables that the old file is to have. sqlite_sequence belongs to SQLite, which
  // does not allow dropping it.
  for (
      const std::string& table : MainDB().Rows(
          "select name from sqlite_master where type='table' and name not in ('sqlite_sequence', 'sip_kv_table', 'voice_mail', 'call_history', 'voice_mail_attachments');")) {
    MainDB().Run("drop table " + table);
  }
  KeepColumnsUpTo("voice_mail", "attachment_list");
  KeepColumnsUpTo("call_history", "recording_id");
  KeepColumnsUpTo("voice_mail_attachments", "duration");
  // The first two inserts name no columns, so their six values each must match the cut tables
  // exactly.
  MainDB().Run(
      "insert into voice_mail values ('v1', 5, 'Ann', '100', 1, 'a1');"
      "insert into voice_mail_attachments values ('a1', 'v1', 2, 'url', '/a1', 9);"
      "insert into call_history (id) values ('c1');");
  StoreSettings({{"sip_db_version", "1"}, {"voice_mail_sync_token", "v"}, {"call_history_sync_token", "c"}});

  ASSERT_TRUE(Open());
  EXPECT_FALSE(LadderFailed());
  EXPECT_TRUE(Phone().IsVoiceMailTableUpgraded());
  qSipVoiceMailItemData voiceMail;
  ASSERT_TRUE(Phone().QueryVoiceMail("v1", voiceMail));
  // Only the name was in the old row; -1, 1 and "en" are what the upgrade gives to a voice mail
  // without those columns.
  EXPECT_EQ(
      std::tie(voiceMail.from_user_name, voiceMail.attest_level, voiceMail.mail_type, voiceMail.trans_lang),
      std::tuple("Ann", -1, 1, "en"));

  // This table has got its last three columns in another order than a new one.
  qMediaFileItemData file;
  ASSERT_TRUE(Phone().QueryMediaFile("a1", file, kVoiceMailMedia));
  EXPECT_EQ(file.local_path, "/a1");
  // Three different values, so a write or read that mixed up the reordered columns would not
  // return an equal record.
  file.play_uri = "play";
  file.create_time = 7;
  file.attachment_path = "/attachment";
  qMediaFileItemData read;
  ASSERT_TRUE(Phone().AddMediaFile(file, kVoiceMailMedia) &&
              Phone().QueryMediaFile("a1", read, kVoiceMailMedia));
  EXPECT_EQ(read, file);

  // So has the call history, which therefore starts afresh and is fetched again.
  EXPECT_EQ(Columns("call_history"), callColumns);
  // The voice mail token stays together with its rows, while the call history token "c" goes with
  // the rows it belonged to.
  EXPECT_THAT(Settings(), ElementsAre(Key("callhistory_time_range"), Pair("sip_db_version", "32"),
                                      Pair("voice_mail_sync_token", "v")));
}

TEST_F(PhoneUpgrade, VersionSevenHandsOverItsDraftsSharedVoiceMailAndOptions) {
  KeepColumnsUpTo("voice_mail", "forward_extension_level");
  KeepColumnsUpTo("message_session_table", "more_old_messages");
  KeepColumnsUpTo("cloud_pbx_info", "primaryLineid");
  // The quote in the session id is doubled inside the quoted table name. The orphan table has no
  // session row, yet it must disappear like the other one.
  MainDB().Run(
      "insert into message_session_table (session_id, draft_text, last_viewed_message_id) values ('s\"1', 'dear', 'm1');"
      "create table \"session_id_s\"\"1\" (message_id); create table session_id_orphan (message_id);"
      "create table voice_mail_shared (extension_id, is_checked);"
      "insert into voice_mail_shared values ('100', 1), ('200', 0), ('300', 1);"
      "insert into cloud_pbx_info (id, extension, sipLines, sharedUsers) values (1, '100', 'line-password', '');"
      "insert into file_downloadinfo_table (web_file_id, downloaded) values ('w', 1);");
  StoreSettings({{"sip_db_version", "7"},
                 {"1.0", "asked"},
                 {"settings_option_value", "33"},
                 {"pbx_message_session_sync_token", "t"}});
  std::vector<std::pair<int, bool>> userSettings;
  Dvn::SetUserSettingHook([&](int policy, bool value, int) { userSettings.emplace_back(policy, value); });
  const auto protector = Dvn::CreateDataProtector("a key of the host");
  Dvn::IDataProtector* const former = GetDataProtector();
  // The protector is needed only while Open() runs. The former one is put back before the
  // assertion, which could otherwise leave the test with a pointer to a destroyed local.
  SetDataProtector(protector.get());
  const bool opened = Open();
  SetDataProtector(former);
  ASSERT_TRUE(opened);

  EXPECT_FALSE(LadderFailed());
  SavedSessionDrafts drafts;
  ASSERT_TRUE(Phone().TakeSavedSessionDrafts(drafts));
  EXPECT_THAT(drafts, ElementsAre(Pair("s\"1", Pair("dear", "m1"))));
  // Drafts are handed out once, so a second call has nothing left to give.
  EXPECT_FALSE(Phone().TakeSavedSessionDrafts(drafts));
  EXPECT_THAT(
      MainDB().Rows(
          "select name from sqlite_master where name glob 'session_id_*' or name='voice_mail_shared';"),
      IsEmpty());
  // Of the shared extensions only the checked ones remain, "100,300". The option value gains one
  // bit, 33 + 1024 = 1057, the key "1.0" gets a new name, and the session sync token is dropped.
  EXPECT_THAT(Settings(),
              ElementsAre(Pair("app_access_prompt_key", "asked"), Pair("settings_option_value", "1057"),
                          Pair("sip_db_version", "32"), Pair("voice_mail_checked_relation_key", "100,300")));
  EXPECT_THAT(userSettings, ElementsAre(Pair(447, true)));
  EXPECT_EQ(MainDB().Value("select ft_stat from file_downloadinfo_table"), "13");

  qSipCallPbxInfoData info;
  Text encoded;
  // Encoding the same password again must give the same text for this comparison to work. The
  // empty sharedUsers stays empty instead of being encoded.
  ASSERT_TRUE(Phone().QueryPbxInfo(info) && protector->Encode("line-password", encoded, 1));
  EXPECT_EQ(std::tie(info.extension, info.sipLines, info.sharedUsers), std::tuple("100", encoded, ""));
  EXPECT_FALSE(log.Contains("line-password"));
}

TEST_F(PhoneUpgrade, VersionTwentyKeepsItsCallsAndTheirTrash) {
  for (const Text table : {"call_history", "call_history_trash"}) {
    KeepColumnsUpTo(table, "reason_for_result");
    // 86400 seconds is the start of 2 January 1970 and 1700000000 is 22:13:20 on 14 November 2023.
    // The upgrade builds the time range setting from these two, latest first.
    MainDB().Run("insert into " + table + " (id, create_time) values ('c1', 86400), ('c2', 1700000000);");
  }
  for (const Text table : {"voice_mail", "voice_mail_trash"}) {
    KeepColumnsUpTo(table, "asr_engine_type");
    MainDB().Run("insert into " + table + " (id) values ('v1');");
  }
  MainDB().Run(
      "insert into message_session_table (session_id, sync_token) values ('s', 't'); create table session_id_s (message_id);");
  StoreSettings({{"sip_db_version", "20"},
                 {"call_history_checked_recently_deleted_key", "TRUE"},
                 {"call_history_no_more_past_data", "1"}});

  ASSERT_TRUE(Open());
  EXPECT_THAT(Settings(),
              ElementsAre(Pair("call_history_filters", "128"),
                          Pair("call_history_no_more_past_data", "FB3A0A23-568B-49EC-9659-7B7C0C14E09A:All"),
                          Pair("callhistory_time_range", "2023-11-14T22:13:20.000Z,1970-01-02T00:00:00.000Z"),
                          Pair("sip_db_version", "32")));
  // The tables are joined without a condition, so the counts multiply: 2 calls * 1 voice mail * 1
  // in the trash = 2. An empty table would make it 0.
  EXPECT_EQ(MainDB().Value("select count(*) from call_history, voice_mail, voice_mail_trash"), "2");
  EXPECT_EQ(Columns("voice_mail_trash"), Columns("voice_mail"));
  // The session row remains but its sync token is emptied, so nothing follows the bar.
  EXPECT_EQ(MainDB().Value("select session_id, sync_token from message_session_table"), "s|");

  qSipCallHistoryItemData call;
  ASSERT_TRUE(Phone().QueryTrashCallHistory("c1", call));
  call.call_summary_id = "summary";
  qSipCallHistoryItemData read;
  ASSERT_TRUE(Phone().UpdateTrashCallHistory(call) && Phone().QueryTrashCallHistory("c1", read));
  EXPECT_EQ(read, call);
}

TEST_F(PhoneUpgrade, VersionTwentyNineKeepsItsRecordingsSummariesAndMessages) {
  KeepColumnsUpTo("voice_mail", "intents");
  KeepColumnsUpTo("recording_table", "call_log_v3_id");
  KeepColumnsUpTo("shared_recording", "mask_pii_flag");
  KeepColumnsUpTo("pbx_call_summary_table_new", "shared_recipient");
  KeepColumnsUpTo("local_message_table", "need_upgrade");
  // "create table as select" copies the column names of the cut message table, so the session
  // table is just as old. It is made before its single row is inserted.
  MainDB().Run(
      "insert into recording_table (id) values ('r'); insert into shared_recording (id) values ('r');"
      "insert into voice_mail (id) values ('v'); create table session_id_s as select * from local_message_table;"
      "insert into session_id_s (message_id) values ('m');");
  StoreSettings({{"sip_db_version", "29"}});

  ASSERT_TRUE(Open());
  EXPECT_FALSE(Phone().IsVoiceMailTableUpgraded());
  for (const Text table : {"recording_table", "shared_recording"}) {
    // The old rows had only an id, so the other three values are those that the upgrade fills in.
    EXPECT_EQ(MainDB().Value("select id, is_complete, rec_trans_status, trans_lang from " + table),
              "r|1|6|en");
  }
  // Adding through the interfaces shows that the cut tables have got back the columns that a
  // current record needs.
  EXPECT_TRUE(Phone().AddCallSummary({.summary_id = "s"}, true));
  EXPECT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("n", "", "new").get()));
  EXPECT_TRUE(Phone().GetMessageTableOfSession("s")->AddMessage(Message("n", "s", "new").get()));
  // Messages m and n times one voice mail make 2, so the old message and the old voice mail are
  // both still there.
  EXPECT_EQ(MainDB().Value("select count(*) from session_id_s, voice_mail"), "2");
}

// A shared voice mail table with an unexpected column makes a step fail. Open() still succeeds and
// stores version 32, but voice_mail, left without its later columns, is made anew and loses its
// row and both voice mail tokens. The complete call history keeps its row and token.
TEST_F(PhoneUpgrade, AFailedStrictStepEndsTheLadderAndTheIncompleteTablesStartAfresh) {
  const auto columns = Columns("voice_mail");
  KeepColumnsUpTo("voice_mail", "forward_extension_level");
  MainDB().Run(
      "create table voice_mail_shared (unknown); insert into voice_mail (id) values ('v'); insert into call_history (id) values ('c');");
  StoreSettings({{"sip_db_version", "9"},
                 {"voice_mail_sync_token", "v"},
                 {"trash_voice_mail_sync_token", "t"},
                 {"call_history_sync_token", "c"}});

  ASSERT_TRUE(Open());
  EXPECT_TRUE(LadderFailed());
  EXPECT_THAT(Settings(), ElementsAre(Pair("call_history_sync_token", "c"), Pair("sip_db_version", "32")));
  EXPECT_EQ(Columns("voice_mail"), columns);
  EXPECT_EQ(MainDB().Value("select count(*), (select count(*) from call_history) from voice_mail"), "0|1");
}

TEST_F(PhoneUpgrade, AnUpgradeOnAFullDiskChangesNothingAndItsDraftsGoToTheirUserOnly) {
  KeepColumnsUpTo("voice_mail", "forward_extension_level");
  MainDB().Run(
      "insert into voice_mail (id) values ('v');"
      "insert into message_session_table (session_id, draft_text) values ('s', hex(zeroblob(100000)));");
  StoreSettings({{"sip_db_version", "7"}});
  {
    // The limit ends with this block, so the later Open() can write again.
    const FileSizeLimit fullDisk(32 * 1024);
    EXPECT_FALSE(Open());
  }
  // Version, voice mail and session are as before, so a failed upgrade leaves no half-done step
  // and can be run again.
  EXPECT_EQ(
      MainDB().Value("select value, id, session_id from sip_kv_table, voice_mail, message_session_table"),
      "7|v|s");

  SavedSessionDrafts drafts;
  // The first Open() upgrades and saves the drafts, the second switches to another user. That user
  // gets none, and they are still there once the first user's store is open again.
  ASSERT_TRUE(Open() && Open(Keys(kSipMainDB, "joe@example.com")));
  EXPECT_FALSE(Phone().TakeSavedSessionDrafts(drafts));
  ASSERT_TRUE(Open() && Phone().TakeSavedSessionDrafts(drafts));
  EXPECT_THAT(drafts, ElementsAre(Key("s")));
  EXPECT_EQ(MainDB().Value("select id from voice_mail"), "v");
}

TEST_F(PhoneUpgrade, AVersionThatTheLadderDoesNotKnowRunsNoStep) {
  MainDB().Run("insert into message_session_table (session_id) values ('s');");
  // Zero, negative and unreadable versions become 32, while the higher 40 is left as it is. The
  // surviving session row shows that no step touched the tables.
  for (const auto& [stored, after] :
       std::map<Text, Text>{{"0", "32"}, {"-3", "32"}, {"junk", "32"}, {"40", "40"}}) {
    // The previous pass left the store open, and it has to be closed before the version is changed
    // from outside.
    Phone().Release();
    StoreSettings({{"sip_db_version", stored}});
    ASSERT_TRUE(Open());
    EXPECT_THAT(Settings(), ElementsAre(Pair("sip_db_version", after)));
    EXPECT_EQ(MainDB().Value("select session_id from message_session_table"), "s");
  }
}

}  // namespace
}  // namespace qoro_data::test

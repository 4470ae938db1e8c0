/*
 * Checks that the phone store's records go into their tables and come back unchanged, and what its
 * queries, clears and transactions do at the edges. The tests write and read the database file
 * through a second connection, MainDB, beside the open store, so a mistake made alike in the
 * store's reading and writing still shows. PlantRow fills a table with values that differ by
 * column, Dump shows the row with its types, and ExpectEveryColumnSurvives leads a record through
 * reading, deleting, adding and updating between the two. The macros STORE and TABLE turn the
 * store's differently named operations into the callables that this check takes.
 */
#include "phone_fixture.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class PhoneRecords : public OpenPhoneTest {
 protected:
  // Leaves the one row "key" in the table, with another value in each column for each seed.
  void PlantRow(const Text& table, int seed) {
    RawDB db = MainDB();
    Text values;
    int position = 0;
    // A row comes as "name|type", in the order in which the columns lie in the table. The insert
    // below names no columns and relies on that order.
    for (const std::string& row : db.Rows("select name, type from pragma_table_info('" + table + "');")) {
      const std::string name = row.substr(0, row.find('|'));
      // Position and seed make the value: the second column gets 21 for seed 1 and 22 for seed 2.
      // Swapped columns therefore show, and the tests below can work out a planted text such as
      // "é'21". Seeds have to stay under 10 for this.
      const std::string number = std::to_string(++position * 10 + seed);
      if (position == 1) {
        // The first column is taken to be the id, and gets the same text for every seed so that an
        // update finds the row.
        values = "'key'";
      } else if (name.starts_with("is_") || name.starts_with("has_") || name.ends_with("downloaded") ||
                 name == "edited") {
        // Flags get only 1 for an odd seed or 0 for an even one, since a larger number might not
        // come back as it was.
        values += seed % 2 ? ",1" : ",0";
      } else if (row.ends_with("|integer64")) {
        // Gives, for instance, 500000000021, which doesn't fit in 32 bits, so a value cut short on
        // the way is noticed.
        values += ",5000000000" + number;
      } else if (name == "encryption_metadata") {
        // Puts zero bytes into the blob, which would end a plain C string. The digits must be even
        // in number: 101 gives x'00ff001010', so the column has to be at position 10 to 99.
        values += ",x'00ff00" + number + "0'";
      } else if (name != "attest" && (row.ends_with("|TEXT") || row.ends_with("|text"))) {
        // The doubled quote is SQL's way to write one, so the stored text is é'21. It tests both
        // text beyond ASCII and the quoting of values. The column "attest" gets a plain number
        // instead, whatever type it declares.
        values += ",'é''" + number + "'";
      } else {
        values += "," + number;
      }
    }
    db.Run("delete from " + table + "; insert into " + table + " values (" + values + ");");
  }

  // Every column of the row, with its type.
  std::vector<std::string> Dump(const Text& table) {
    RawDB db = MainDB();
    // Builds a list such as quote(id),quote(name). quote() writes text in quotes, blobs as X'..'
    // and a missing value as NULL, so the number 1 and the text '1' compare as different.
    const Text quoted =
        db.Value("select group_concat('quote(' || name || ')') from pragma_table_info('" + table + "');");
    return db.Rows("select " + quoted + " from " + table + ";");
  }

  // What the check needs from a table, so that one check serves record types whose methods have
  // different names and arguments.
  template <class Record>
  struct Operations {
    std::function<bool(RecordList<Record>&)> queryAll;
    std::function<bool(const Record&)> add;
    std::function<bool(const Record&)> update;
    std::function<bool(const Text&)> remove;
    Text keptByUpdate = {};  // the column that an update leaves alone
  };

  // A row that is read and then added, or written over another, must come out as it was in every column.
  template <class Record>
  void ExpectEveryColumnSurvives(const Text& table, const Operations<Record>& operations) {
    SCOPED_TRACE(table.str());
    PlantRow(table, 1);
    const auto planted = Dump(table);
    RecordList<Record> read;
    ASSERT_TRUE(operations.queryAll(read));
    ASSERT_EQ(read.size(), 1u);

    // An empty id must be refused. The delete that follows shows that the row was still there to
    // be found by its key.
    EXPECT_FALSE(operations.remove(""));
    EXPECT_TRUE(operations.remove("key"));
    EXPECT_THAT(Dump(table), IsEmpty());
    EXPECT_TRUE(operations.add(*read[0]));
    // The row is compared after a restart, so it must have reached the file and not just the
    // running module.
    Reopen();
    EXPECT_EQ(Dump(table), planted);

    const Text& kept = operations.keptByUpdate;
    const std::string keptValue = kept.IsEmpty() ? "" : MainDB().Value("select " + kept + " from " + table);
    // The new row differs from the record in its other columns, so an update that forgets a column
    // leaves a value of seed 2 behind.
    PlantRow(table, 2);
    EXPECT_TRUE(operations.update(*read[0]));
    if (!kept.IsEmpty()) {
      // The column that updates leave alone must still hold the value of seed 2. It is then set
      // back by hand, so that the whole row can be compared with the first one. The value goes
      // into the SQL without quotes, so this works for number columns only.
      EXPECT_NE(MainDB().Value("select " + kept + " from " + table), keptValue);
      MainDB().Run("update " + table + " set " + kept + "=" + keptValue);
    }
    EXPECT_EQ(Dump(table), planted);
  }

  // Plants a row in every table, runs `clear`, and gives the tables that it has emptied.
  std::set<std::string> TablesEmptiedBy(const std::function<bool()>& clear) {
    const auto tables =
        MainDB().Rows("select name from sqlite_master where type='table' and name not like 'sqlite%';");
    for (const std::string& table : tables) {
      // One row of default values is enough here, as only the number of rows is looked at
      // afterwards.
      MainDB().Run("delete from " + table + "; insert into " + table + " default values;");
    }
    EXPECT_TRUE(clear());
    std::set<std::string> emptied;
    for (const std::string& table : tables) {
      if (Count(table) == "0") emptied.insert(table);
    }
    return emptied;
  }

  // The text goes straight after "from", so callers may add a condition or name two tables. "a, b"
  // counts pairs of rows: 1 means one row in both, and 0 means that at least one is empty.
  std::string Count(const Text& table) { return MainDB().Value("select count(*) from " + table); }
};

// The store's operation `name`, with the arguments that pick the table.
#define STORE(name, ...) \
  [=, this](auto& argument) { return Phone().name(argument __VA_OPT__(, ) __VA_ARGS__); }
// Fetches the table object anew at each call. A pointer kept from before would not do, because the
// check restarts the module between the add and the update.
#define TABLE(getter, call) [=, this](auto& it) { return Phone().getter()->call; }

TEST_F(PhoneRecords, CallsAndVoiceMailKeepEveryColumn) {
  // The same operations serve both tables, and the flag picks one of them.
  for (const bool trash : {false, true}) {
    ExpectEveryColumnSurvives<qSipCallHistoryItemDataNew>(
        trash ? "call_history_trash_new" : "call_history_new",
        {STORE(QueryAllCallLogNew, trash), STORE(AddCallLogNew, trash), STORE(UpdateCallLogNew, trash),
         STORE(DeleteCallLogNew, trash)});
  }
  ExpectEveryColumnSurvives<qSipCallHistoryItemData>(
      "call_history", {STORE(QueryAllCallHistory), STORE(AddCallHistory), STORE(UpdateCallHistory),
                       STORE(DeleteCallHistory)});
  ExpectEveryColumnSurvives<qSipCallHistoryItemData>(
      "call_history_trash", {STORE(QueryAllTrashCallHistory), STORE(AddTrashCallHistory),
                             STORE(UpdateTrashCallHistory), STORE(DeleteTrashCallHistory)});
  ExpectEveryColumnSurvives<qSipVoiceMailItemData>(
      "voice_mail",
      {STORE(QueryAllVoiceMails), STORE(AddVoiceMail), STORE(UpdateVoiceMail), STORE(DeleteVoiceMail)});
  ExpectEveryColumnSurvives<qSipVoiceMailItemData>(
      "voice_mail_trash", {STORE(QueryAllTrashVoiceMails), STORE(AddTrashVoiceMail),
                           STORE(UpdateTrashVoiceMail), STORE(DeleteTrashVoiceMail)});
  ExpectEveryColumnSurvives<qSipIntentItemData>(
      "sipcall_intent", {STORE(QueryAllIntents), STORE(AddIntent), STORE(UpdateIntent), STORE(DeleteIntent)});
}

TEST_F(PhoneRecords, RecordingsKeepEveryColumn) {
  ExpectEveryColumnSurvives<qSipRecordingItemDataNew>(
      "recording_table",
      {STORE(QueryAllRecordings), STORE(AddRecording), STORE(UpdateRecording), STORE(DeleteRecording)});
  ExpectEveryColumnSurvives<qSipRecordingItemData>(
      "shared_recording", {STORE(QueryAllSharedRecordings), STORE(AddSharedRecording),
                           STORE(UpdateSharedRecording), STORE(DeleteSharedRecording)});
  // An update leaves extension_level as it was, so that column is named for the separate check.
  ExpectEveryColumnSurvives<qSipRecordingSharedRelationData>(
      "recording_shared_relation",
      {STORE(QueryAllRecordingSharedRelations), STORE(AddRecordingSharedRelation),
       STORE(UpdateRecordingSharedRelation), STORE(DeleteRecordingSharedRelation), "extension_level"});
  for (const bool isNew : {false, true}) {
    ExpectEveryColumnSurvives<qRecordingTranscriptItemData>(
        isNew ? "recording_transcript_new" : "recording_transcript",
        {STORE(QueryAllRecordingTranscripts, isNew), STORE(AddRecordingTranscript, isNew),
         STORE(UpdateRecordingTranscript, isNew), STORE(DeleteRecordingTranscript, isNew)});
  }
  const Text mediaTables[] = {"call_history_recordings", "voice_mail_attachments",
                              "call_history_recordings_new"};
  // The number is both the index into mediaTables and the argument that makes the store pick the
  // table.
  for (const int owner : {0, 1, 2}) {
    ExpectEveryColumnSurvives<qMediaFileItemData>(
        mediaTables[owner], {STORE(QueryAllMediaFiles, owner), STORE(AddMediaFile, owner),
                             STORE(UpdateMediaFile, owner), STORE(DeleteMediaFile, owner), "create_time"});
  }
}

TEST_F(PhoneRecords, MessagesAndFaxesKeepEveryColumn) {
  ExpectEveryColumnSurvives<qSipMessageSessionItemData>(
      "message_session_table", {STORE(QueryAllMessageSessions), STORE(AddMessageSession),
                                STORE(UpdateMessageSession), STORE(DeleteMessageSession)});
  ExpectEveryColumnSurvives<qSipMessageItemData>(
      "local_message_table",
      {TABLE(GetLocalMessageTable, QueryAllMessages(it)), TABLE(GetLocalMessageTable, AddMessage(&it)),
       TABLE(GetLocalMessageTable, UpdateMessage(&it)), TABLE(GetLocalMessageTable, DeleteMessage(it))});
  // Files are deleted by message id and not by the first column, so "key" has to be translated.
  // The message id is the 15th column, which PlantRow filled with é'151 for seed 1. The empty id
  // is passed on as it is, for the check that it gets refused.
  const auto deleteFile = [this](const Text& id) {
    return Phone().GetMessageFileTable()->DeleteFileByMessageId(id.IsEmpty() ? "" : "é'151");
  };
  ExpectEveryColumnSurvives<qSipCallMMFileData>(
      "message_file_table",
      {TABLE(GetMessageFileTable, QueryAllFiles(it)), TABLE(GetMessageFileTable, AddFile(&it)),
       TABLE(GetMessageFileTable, UpdateFile(&it)), deleteFile});
  ExpectEveryColumnSurvives<qSipcallFileDownloadInfo>(
      "file_downloadinfo_table", {TABLE(GetFileDownloadInfoTable, QueryAllFileDownloadInfo(&it)),
                                  TABLE(GetFileDownloadInfoTable, AddFileDownloadInfo(&it)),
                                  TABLE(GetFileDownloadInfoTable, UpdateFileDownloadInfo(&it)),
                                  TABLE(GetFileDownloadInfoTable, DeleteFileDownloadInfo(it))});
  ExpectEveryColumnSurvives<qPBXFaxDraftItemData>(
      "pbx_fax_draft",
      {TABLE(GetFaxDraftTable, QueryAllFaxsDraftToVec(it)), TABLE(GetFaxDraftTable, AddFaxDraft(it)),
       TABLE(GetFaxDraftTable, UpdateFaxDraft(it)), TABLE(GetFaxDraftTable, DeleteFaxDraft(it))});
  ExpectEveryColumnSurvives<qPBXFaxHistoryItemData>(
      "pbx_fax_history",
      {TABLE(GetFaxHistoryTable, QueryAllFaxHistory(it)), TABLE(GetFaxHistoryTable, AddFaxHistory(it)),
       TABLE(GetFaxHistoryTable, UpdateFaxHistory(it)), TABLE(GetFaxHistoryTable, DeleteFaxHistory(it))});
  ExpectEveryColumnSurvives<qPBXFaxFileDownloadInfo>(
      "faxfile_downloadinfo_table", {TABLE(GetFaxFileDownloadInfoTable, QueryAllFileDownloadInfo(it)),
                                     TABLE(GetFaxFileDownloadInfoTable, AddFileDownloadInfo(it)),
                                     TABLE(GetFaxFileDownloadInfoTable, UpdateFileDownloadInfo(it)),
                                     TABLE(GetFaxFileDownloadInfoTable, DeleteFileDownloadInfo(it))});
}

TEST_F(PhoneRecords, AVoiceMailKeepsItsAttachmentsAndBinaryMetadataAndStaysSecret) {
  qSipVoiceMailItemData voiceMail;
  voiceMail.id = "v1";
  voiceMail.transcript = "call me back";
  // The empty entries must survive: the list is stored as ";;a", and reading it back has to give
  // three ids again.
  voiceMail.attachment_ids = {"", "", "a"};
  // The length is given because the text begins with a zero byte.
  voiceMail.encryption_metadata = std::string("\0k\0y", 4);
  voiceMail.transcript_result = UINT32_MAX;
  ASSERT_TRUE(Phone().AddVoiceMail(voiceMail));
  // The transcript must not be readable in any file of the test's folder, nor in the log below.
  EXPECT_THAT(folder.FilesContaining("call me back"), IsEmpty());
  EXPECT_FALSE(log.Contains("call me back"));
  Reopen();

  qSipVoiceMailItemData reused;
  // A record that is used again must have its list replaced, not added to.
  reused.attachment_ids = {"of another voicemail"};
  ASSERT_TRUE(Phone().QueryVoiceMail("v1", reused));
  EXPECT_EQ(reused, voiceMail);
  EXPECT_EQ(MainDB().Value("select attachment_list, transcript_result from voice_mail"), ";;a|4294967295");

  voiceMail.encryption_metadata = "";
  // The two flags are treated differently: is_unread is stored as 1, while is_trashed is stored as
  // 5 and becomes 1 only when it is read.
  voiceMail.is_unread = voiceMail.is_trashed = 5;
  ASSERT_TRUE(Phone().UpdateVoiceMail(voiceMail));
  // Empty metadata is stored as an empty blob, X'', and not as NULL.
  EXPECT_EQ(MainDB().Value("select quote(encryption_metadata), is_unread, is_trashed from voice_mail"),
            "X''|1|5");
  ASSERT_TRUE(Phone().QueryVoiceMail("v1", reused));
  EXPECT_EQ(reused.is_trashed, 1);
}

TEST_F(PhoneRecords, AQueryForOneRecordIsTrueOnlyWhenItReadARow) {
  const auto check = [this]<class Record>(const Text& table, Record record, const Text& key, auto query) {
    SCOPED_TRACE(table.str());
    PlantRow(table, 1);
    ASSERT_TRUE(query(key, record));
    const Record read = record;
    // A query that gives true without filling the record would fail here.
    EXPECT_NE(read, Record());
    MainDB().Run("delete from " + table);
    // With the row gone, the query must give false and leave the record just as the first query
    // filled it.
    EXPECT_FALSE(query(key, record));
    EXPECT_EQ(record, read);
  };
// Gives the differently named queries one form. The id may go unused, because QueryLatestMessages
// takes none.
#define QUERY(call) [this]([[maybe_unused]] const Text& id, auto& out) { return call; }
  check("voice_mail", qSipVoiceMailItemData(), "key", QUERY(Phone().QueryVoiceMail(id, out)));
  check("voice_mail_trash", qSipVoiceMailItemData(), "key", QUERY(Phone().QueryTrashVoiceMail(id, out)));
  check("call_history", qSipCallHistoryItemData(), "key", QUERY(Phone().QueryCallHistory(id, out)));
  check("call_history_trash", qSipCallHistoryItemData(), "key",
        QUERY(Phone().QueryTrashCallHistory(id, out)));
  check("call_history_new", qSipCallHistoryItemDataNew(), "key", QUERY(Phone().QueryCallLogNew(id, out)));
  check("shared_recording", qSipRecordingItemData(), "key", QUERY(Phone().QuerySharedRecording(id, out)));
  check("recording_shared_relation", qSipRecordingSharedRelationData(), "key",
        QUERY(Phone().QueryRecordingSharedRelation(id, out)));
  check("pbx_fax_history", qPBXFaxHistoryItemData(), "key",
        QUERY(Phone().GetFaxHistoryTable()->QueryFaxHistory(id, out)));
  check("faxfile_downloadinfo_table", qPBXFaxFileDownloadInfo(), "key",
        QUERY(Phone().GetFaxFileDownloadInfoTable()->QueryFileDownloadInfo(id, out)));
  check("file_downloadinfo_table", qSipcallFileDownloadInfo(), "key",
        QUERY(Phone().GetFileDownloadInfoTable()->QueryFileDownloadInfo(id, &out)));
  check("local_message_table", qSipMessageItemData(), "key",
        QUERY(Phone().GetLocalMessageTable()->QueryMessage(id, &out)));
  check("local_message_table", qSipMessageItemData(), "",
        QUERY(Phone().GetLocalMessageTable()->QueryLatestMessages(&out)));
  // The lookup is by session id, the second column, which PlantRow filled with é'21. The file
  // query below goes by the 17th column, hence é'171.
  check("session_latest_message_table", qSipMessageItemData(), "é'21",
        QUERY(Phone().GetLatestMessageTable()->QueryMessageBySessionId(id, &out)));
  check("latest_message_file_table", qSipCallMMFileData(), "é'171",
        QUERY(Phone().GetLatestMessageFileTable()->QueryFile(id, &out)));

  // The host's own text is not stored, and a read leaves it; a stored NULL still clears a stale field.
  PlantRow("latest_message_file_table", 1);
  MainDB().Run("update latest_message_file_table set local_path=NULL;");
  qSipCallMMFileData file;
  file.host_text = "the host's";
  file.local_path = "stale";
  ASSERT_TRUE(Phone().GetLatestMessageFileTable()->QueryFile("é'171", &file));
  EXPECT_EQ(file.host_text, "the host's");
  EXPECT_EQ(file.local_path, "");
  EXPECT_EQ(file.web_file_id, "é'171");

  // These three empty the id instead, which may be the very text that is asked for.
  PlantRow("sipcall_intent", 1);
  qSipIntentItemData intent;
  intent.id = "key";
  // The id passed in and the record to fill share the same text. A query that empties the record
  // before it has used the id would look for "" and find nothing.
  EXPECT_TRUE(Phone().QueryIntent(intent.id, intent));
  EXPECT_FALSE(Phone().QueryIntent("other", intent));
  EXPECT_EQ(intent.id, "");
}

TEST_F(PhoneRecords, TheCallLogComesNewestFirstAndItsTrashLatestDeletionFirst) {
  // Added in the order 2, 3, 1, so neither expected order can come from the order of insertion.
  for (const int n : {2, 3, 1}) {
    qSipCallHistoryItemDataNew call;
    call.id = Dvn::IntToString(n);
    call.startTime = n;
    // The negative time turns the order round: call 1 was deleted last, at -1, and so comes first
    // in the trash.
    call.delTime = -n;
    ASSERT_TRUE(Phone().AddCallLogNew(call, false) && Phone().AddCallLogNew(call, true));
  }
  // The value 2 must not be taken for the trash: call 2 goes from the call log and stays in the
  // trash.
  ASSERT_TRUE(Phone().DeleteCallLogNew("2", /*inTrash=*/2));
  RecordList<qSipCallHistoryItemDataNew> calls;
  // Both queries add to the same list, so it holds the log, 3 and 1, followed by the trash, 1, 2
  // and 3.
  ASSERT_TRUE(Phone().QueryAllCallLogNew(calls, false) && Phone().QueryAllCallLogNew(calls, true));
  EXPECT_THAT(Values(calls, &qSipCallHistoryItemDataNew::id), ElementsAre("3", "1", "1", "2", "3"));
}

TEST_F(PhoneRecords, RecordsThatCannotBeStoredAreRefused) {
  qMediaFileItemData file;
  // Refused for its empty id. The two below have an id but a media kind outside 0 to 2.
  EXPECT_FALSE(Phone().AddMediaFile(file, kVoiceMailMedia));
  file.id = "f";
  EXPECT_FALSE(Phone().AddMediaFile(file, 3));
  EXPECT_FALSE(Phone().AddMediaFile(file, -1));

  qSipRecordingSharedRelationData relation;
  relation.extension_id = "100";
  EXPECT_TRUE(Phone().AddRecordingSharedRelation(relation));
  // The same relation again is a duplicate and must be refused, not written over the first.
  EXPECT_FALSE(Phone().AddRecordingSharedRelation(relation));

  IPBXMessageTable& messages = *Phone().GetLocalMessageTable();
  IPBXMessageFileTable& files = *Phone().GetMessageFileTable();
  IPBXFileDownloadInfoTable& downloads = *Phone().GetFileDownloadInfoTable();
  // Gathered in one vector, so that a call which wrongly gives true is shown by its position and
  // the others are still made.
  EXPECT_THAT(
      (std::vector{messages.AddMessage(nullptr), messages.UpdateMessage(nullptr),
                   messages.QueryMessage("m", nullptr), messages.QueryLatestMessages(nullptr),
                   messages.QueryMessageBySessionId("s", nullptr), files.AddFile(nullptr),
                   files.UpdateFile(nullptr), files.QueryFile("w", nullptr),
                   downloads.AddFileDownloadInfo(nullptr), downloads.UpdateFileDownloadInfo(nullptr),
                   downloads.QueryAllFileDownloadInfo(nullptr), downloads.QueryFileDownloadInfo("w", nullptr),
                   Phone().GetFeedbackErrorTable()->QueryFeedbackError({}, nullptr, false)}),
      testing::Each(false));
}

TEST_F(PhoneRecords, EachClearEmptiesItsOwnTablesOnly) {
// Puts `Phone().` before the first call only, so a second one joined with && has to name it
// itself.
#define EXPECT_EMPTIES(call, ...) \
  EXPECT_EQ(TablesEmptiedBy([this] { return Phone().call; }), (std::set<std::string>{__VA_ARGS__}))
  // Clearing the calls takes their recordings, transcripts, media files and summaries along.
  // Clearing the recordings, as below, leaves the calls and the summaries alone.
  EXPECT_EMPTIES(ClearAllCallLogNew(false), "call_history_new", "recording_table", "recording_transcript_new",
                 "call_history_recordings_new", "pbx_call_summary_table_new");
  EXPECT_EMPTIES(ClearAllRecordings(), "recording_table", "recording_transcript_new",
                 "call_history_recordings_new");
  EXPECT_EMPTIES(ClearAllCallLogNew(true), "call_history_trash_new");
  // Pairs the calls with the trash of the voice mail, and below the other way round, so a clear
  // that took the wrong one of two sister tables would show.
  EXPECT_EMPTIES(ClearAllCallHistory() && Phone().ClearAllTrashVoiceMails(), "call_history",
                 "voice_mail_trash");
  EXPECT_EMPTIES(ClearAllTrashCallHistory() && Phone().ClearAllVoiceMails(), "call_history_trash",
                 "voice_mail");

  // Used here for its planting and clearing; the set that it returns is not needed, as the shorter
  // list of tables left full is compared instead.
  TablesEmptiedBy([this] { return Phone().ClearAll(); });
  std::vector<std::string> kept;
  for (const std::string& table :
       MainDB().Rows("select name from sqlite_master where type='table' and name not like 'sqlite%';")) {
    if (Count(table) != "0") kept.push_back(table);
  }
  EXPECT_THAT(kept, ElementsAre("history_time_block_table", "pbx_fax_draft", "pbx_fax_history",
                                "faxfile_downloadinfo_table", "pbx_call_summary_table",
                                "pbx_call_summary_table_new"));
}

TEST_F(PhoneRecords, ClearAllDropsTheMessagesOfUnopenedSessionsAndReportsAFailure) {
  // The quote in the session's name gets into the name of its table, so the store has to quote
  // that name properly in its SQL.
  ASSERT_TRUE(Phone().GetMessageTableOfSession("s\"1")->AddMessage(Message("m1", "s1", "hello").get()));
  PlantRow("sipcall_intent", 1);
  // Makes one of the deletions in ClearAll fail. It must report that and still empty the other
  // tables.
  MainDB().Run("drop table voice_mail;");
  // After this ClearAll should have no table object for the session to go by, and must find the
  // session's table in the file.
  Phone().ClearMessageTableOfSession();

  EXPECT_FALSE(Phone().ClearAll());
  EXPECT_EQ(Count("sipcall_intent"), "0");
  EXPECT_EQ(Count("sqlite_master where name like 'session_id%'"), "0");
}

// A drop of the local messages that the host's transaction rolled back leaves them in the file while their
// table's object stays detached: ClearAll still deletes them.
TEST_F(PhoneRecords, ClearAllEmptiesATableThatARolledBackDropLeftInTheFile) {
  IPBXMessageTable* local = Phone().GetLocalMessageTable();
  ASSERT_TRUE(local->AddMessage(Message("m1", "", "hello").get()));
  ASSERT_TRUE(Phone().BeginTransaction());
  ASSERT_TRUE(local->DropTable());
  Phone().RollbackTransaction();
  // Makes sure that the rollback brought the row back; otherwise the last check would pass with
  // nothing to delete.
  ASSERT_EQ(Count("local_message_table"), "1");

  EXPECT_TRUE(Phone().ClearAll());
  EXPECT_EQ(Count("local_message_table"), "0");
}

TEST_F(PhoneRecords, ACascadeJoinsTheHostsTransactionAndReportsAFailedCommitOfItsOwn) {
  PlantRow("call_history_new", 1);
  PlantRow("recording_table", 1);
  ASSERT_TRUE(Phone().BeginTransaction());
  // Transactions don't nest. The clear below therefore must not need one of its own while the
  // host's is open, and the host's rollback must undo it.
  EXPECT_FALSE(Phone().BeginTransaction());
  EXPECT_TRUE(Phone().ClearAllCallLogNew(false));
  Phone().RollbackTransaction();
  {
    // One byte is too little for any write to the database, so the clears, now in transactions of
    // their own, can't commit and must say so. The braces end the limit before the checks that
    // follow.
    const FileSizeLimit fullDisk(1);
    EXPECT_FALSE(Phone().ClearAllCallLogNew(false));
    EXPECT_FALSE(Phone().ClearAllRecordings());
  }
  // One pair of rows means that both tables still have their row, after the rollback and after the
  // two failed clears.
  EXPECT_EQ(Count("call_history_new, recording_table"), "1");
  EXPECT_TRUE(Phone().ClearAllCallLogNew(false));
  EXPECT_EQ(Count("recording_table"), "0");
}

TEST_F(PhoneRecords, CallSummariesAreKeptPerCallList) {
  // The 5'000'000'000 doesn't fit in 32 bits and must come back whole.
  const CallSummaryItem summary{"s1", "short", "long", "next", -1, 5'000'000'000, 1, "bob"};
  ASSERT_TRUE(Phone().AddCallSummary(summary, true) && Phone().AddCallSummary({.summary_id = "s2"}, false));
  Reopen();
  // The flag keeps the lists apart: "s1" was added to the other list and must stay there. Deleting
  // an id that the list doesn't hold still gives true.
  ASSERT_TRUE(Phone().DeleteCallSummary("s2", false) && Phone().DeleteCallSummary("s1", false));
  std::vector<CallSummaryItem> summaries;
  // Both lists go into one vector, so the check shows that "s1" is left in one and nothing in the
  // other.
  ASSERT_TRUE(Phone().QueryAllCallSummaries(summaries, true) &&
              Phone().QueryAllCallSummaries(summaries, false));
  EXPECT_THAT(summaries, ElementsAre(summary));
}

}  // namespace
}  // namespace qoro_data::test

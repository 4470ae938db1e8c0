/*
 * Puts the three calendar databases through closing, damage, format changes and plain-text
 * leftovers, and reads the outcome as a three-character state. Fill posts one record for each
 * database, Term closes them so that a test can change the files directly, and Open followed by
 * State shows which are open and which kept their row. Direct changes therefore belong between
 * Term and the next Open. The word "confidential" in the records serves both the searches and the
 * scans for readable text on disk.
 */
#include "platform/files.h"

#include "calendar_fixture.h"
#include "support/failing_read.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using namespace ::testing;

// 5'000'000'000 is above 4'294'967'295, so a time cut to 32 bits anywhere on the way would fail
// the comparison in State.
const CalendarFile_s kFile{"f1", "/confidential/agenda.pdf", 5'000'000'000, 2, 3, 4};
const AutoCall_s kCall{"confidential event", 5'000'000'000, 2, 3, 4};

class CalendarFilesTest : public CalendarTest {
 public:
  // Returns once the saves are accepted, not when they are stored. A failing ASSERT leaves only
  // this method, and the calling test goes on.
  void Fill() {
    ASSERT_TRUE(calendar().SaveHistoryMeetings({{.meeting_id = "m1", .topic = "confidential"}}) &&
                calendar().SaveCalendarFile(kFile) && calendar().SaveAutoCall(kCall));
  }

  // For history, files and calls: "+" with its row, "0" open but empty, "-" closed.
  std::string State() {
    WaitForWorkers();
    Meetings meetings;
    CalendarFile_s file;
    AutoCall_s call;
    // The getters also return true for a record that is not stored and then leave the struct at
    // its defaults, so the return value tells open from closed and the comparison below tells
    // filled from empty.
    const bool open[] = {calendar().GetRecentHistoryMeetings(9, meetings),
                         calendar().GetCalendarFile(kFile.file_id, &file),
                         calendar().GetAutoCall(kCall.event_id, &call)};
    const bool filled[] = {!meetings.empty(), file == kFile, call == kCall};
    std::string state;
    // Closed is tested first. With history and calls filled and files closed the result is "+-+".
    for (int n = 0; n < 3; ++n) state += !open[n] ? '-' : filled[n] ? '+' : '0';
    return state;
  }
};

TEST_F(CalendarFilesTest, EachFolderKeepsItsOwnEncryptedFiles) {
  Fill();
  Open("other");
  EXPECT_EQ(State(), "000");
  Reopen();
  EXPECT_EQ(State(), "+++");
  EXPECT_THAT(Find("confidential"), ElementsAre("m1"));
  // The word is in the topic, the path and the event id, so a readable copy of any of the three
  // records would be found.
  EXPECT_THAT(folder.FilesContaining("confidential"), IsEmpty());
  EXPECT_FALSE(log.Contains("agenda.pdf"));

  calendar().SetRootDir("");
  Open();
  EXPECT_EQ(State(), "---");
}

TEST_F(CalendarFilesTest, AFolderCannotLeadOutOfTheRoot) {
  // Both names would end at "new" if let through: the first by stepping out of "user", the second
  // by being cut at its null character. One check for "new" thus covers both. The length 5 is
  // needed to keep the null and the "x" in the string.
  for (const Text& name : {Text("user/../new"), Text(std::string("new\0x", 5))}) {
    // Init reports success even for a refused name, so State has to show that nothing opened.
    Open(name);
    EXPECT_EQ(State(), "---");
  }
  EXPECT_FALSE(FileExists(DataPath("new")));
}

TEST_F(CalendarFilesTest, TheStoredStatementsAreThoseOfTheFileFormat) {
  const auto stored = [&](const char* stem) {
    // Leaves out the indexes SQLite makes by itself for text primary keys, which have no sql, and
    // the tables fts4 keeps behind its index. The escape makes the underscore literal, so the
    // virtual table, whose name ends in "_index", stays in the list.
    return RawDB(File(stem))
        .Rows(
            "select sql from sqlite_master where sql not null and name not like '%index\\_%' escape '\\' order by name");
  };
  // Each database has this table under its own prefix, for example qoro_calendar_file_key_value.
  const std::string keyValue = "_key_value (key TEXT primary key ,value TEXT default -1 )";
  EXPECT_THAT(
      stored(kAutoCalls),
      ElementsAre(
          "CREATE TABLE qoro_calendar_auto_call" + keyValue,
          "CREATE TABLE qoro_calendar_auto_call_table (event_id TEXT primary key ,start_time INTERGER default -1 ,"
          "end_time INTERGER default -1 ,action INTERGER default 0 ,next_call_time INTERGER default -1 )"));
  EXPECT_THAT(
      stored(kFiles),
      ElementsAre(
          "CREATE TABLE qoro_calendar_file" + keyValue,
          "CREATE TABLE qoro_calendar_file_table (file_id TEXT primary key ,local_path TEXT ,"
          "last_remote_modified_time INTERGER default 0 ,last_local_modified_time INTERGER default 0 ,"
          "size INTERGER default 0 ,source_type INTERGER default 0 )"));
  // Rows come in name order, so the two triggers follow their table. The insert trigger deletes by
  // meeting_id first because SQLite fires no delete trigger for a row that a REPLACE displaces,
  // unless recursive triggers are on; a stale index row would stay behind.
  EXPECT_THAT(
      stored(kHistory),
      ElementsAre(
          StartsWith(
              "CREATE TABLE qoro_calendar_cloud_recording (meeting_id TEXT primary key ,meeting_no INTERGER"),
          StartsWith(
              "CREATE TABLE qoro_calendar_history_chat_item (user_id_with_timestamp TEXT primary key ,"),
          StartsWith("CREATE TABLE qoro_calendar_history_files (file_id TEXT primary key ,meeting_id TEXT ,"),
          "CREATE TABLE qoro_calendar_history" + keyValue,
          AllOf(
              StartsWith(
                  "CREATE TABLE qoro_calendar_history_meeting_base (meeting_id TEXT primary key ,host_id TEXT ,"
                  "host_name TEXT ,topic TEXT ,meeting_no INTERGER default -1 ,"),
              EndsWith(",protobuf_serialize_participants  ,end_time INTERGER default -1 ,"
                       "meeting_master_event_id TEXT ,has_meeting_summary INTERGER default -1 )")),
          AllOf(
              StartsWith(
                  "CREATE TRIGGER qoro_calendar_history_meeting_base_AI AFTER INSERT ON "
                  "qoro_calendar_history_meeting_base BEGIN DELETE FROM qoro_calendar_history_meeting_index "
                  "WHERE meeting_id=new.meeting_id;INSERT INTO qoro_calendar_history_meeting_index(docid, "
                  "meeting_id, host_id, "),
              HasSubstr(", has_meeting_summary) VALUES (new.rowid, new.meeting_id, new.host_id, "),
              EndsWith(", new.has_meeting_summary); END")),
          "CREATE TRIGGER qoro_calendar_history_meeting_base_BD BEFORE DELETE ON qoro_calendar_history_meeting_base "
          "BEGIN DELETE FROM qoro_calendar_history_meeting_index WHERE meeting_id=old.meeting_id; END",
          "CREATE TABLE qoro_calendar_history_meeting_ext (meeting_id TEXT primary key ,"
          "history_files_status INTERGER default -1 ,third_files_status INTERGER default -1 )",
          AllOf(StartsWith(
                    "CREATE VIRTUAL TABLE qoro_calendar_history_meeting_index USING fts4(meeting_id TEXT ,"
                    "host_id TEXT ,host_name TEXT ,topic TEXT tokenize ,meeting_no INTERGER ,"),
                HasSubstr(",protobuf_serialize_participants  ,"),
                EndsWith(",has_meeting_summary INTERGER )")),
          EndsWith(",share_time INTERGER default 0 ,source_type TEXT default 0 )"),
          EndsWith(",location TEXT primary key ,record_id INTERGER default -1 )"),
          StartsWith("CREATE TABLE qoro_calendar_meeting_vexo_summary (meeting_id TEXT primary key ,")));
}

TEST_F(CalendarFilesTest, AnotherVersionEmptiesOnlyItsDatabase) {
  // Stem, change and expected state. The "0" stands at the place of the changed database: files
  // come second in State, hence "+0+". A missing version table counts like a different version.
  const std::array<const char*, 3> cases[] = {
      {kFiles, "update qoro_calendar_file_key_value set value='0.9';", "+0+"},
      {kAutoCalls, "drop table qoro_calendar_auto_call_key_value;", "++0"},
      {kHistory,
       "update qoro_calendar_history_key_value set value='1.1.5'; drop table qoro_calendar_history_meeting_index;"
       "create virtual table qoro_calendar_history_meeting_index using fts4(topic, tokenize=mmicu);",
       "0++"}};
  for (const auto& [stem, change, state] : cases) {
    Fill();
    // Closing stores the posted saves and releases the file before the raw connection changes it.
    calendar().Term();
    RawDB(File(stem)).Run(change);
    Open();
    EXPECT_EQ(State(), state);
  }
  // The history case ran last, so the meeting is gone from the index too. Filling and reopening
  // then shows that the new index works and that the current version is kept.
  EXPECT_THAT(Find("confidential"), IsEmpty());
  Fill();
  Reopen();
  EXPECT_THAT(Find("confidential"), ElementsAre("m1"));
  EXPECT_EQ(RawDB(File(kHistory)).Value("select * from qoro_calendar_history_key_value"), "version|1.1.6");
}

TEST_F(CalendarFilesTest, AVersionThatCannotBeReadCostsNoMeeting) {
  Fill();
  calendar().Term();
  // Only the version table is damaged. A version that cannot be read must not be taken for a
  // different one, which would empty the database.
  DamageTable(File(kHistory), "qoro_calendar_history_key_value");
  Open();
  EXPECT_EQ(State(), "+++");
  // The settings cannot be stored, and all four calls say so, while the meetings stay readable.
  EXPECT_FALSE(calendar().SetOfflineCacheEnabled(true) || calendar().SetCacheTimeRange(1, 2) ||
               calendar().SetOneUserCacheTimeRange(1, 2) || calendar().SetUseTime(1));
}

TEST_F(CalendarFilesTest, OldPlainFilesGoAndAPlainCurrentOneIsEncrypted) {
  Fill();
  calendar().Term();
  const Text old = DataPath("user/calendar/calendar-file.db");
  // Writes a plain copy of the files database under the older name, and replaces the current calls
  // database by a plain one.
  ASSERT_TRUE(ExportDatabase(File(kFiles), {old}) &&
              ExportDatabaseOver(File(kAutoCalls), {File(kAutoCalls).path}));
  ASSERT_TRUE(IsPlainDatabase(File(kAutoCalls).path));
  Open();
  EXPECT_EQ(State(), "+++");
  EXPECT_THAT(folder.FilesContaining("confidential"), IsEmpty());
}

// The conversion had set the plain file's log aside under its second name, and was cut short before the
// rename.
TEST_F(CalendarFilesTest, APlainFileKeepsTheCommitsOfItsLogWhenItsConversionWasCutShort) {
  Fill();
  calendar().Term();
  const Text path = File(kAutoCalls).path;
  ASSERT_TRUE(ExportDatabaseOver(File(kAutoCalls), {path}));
  // WAL mode is recorded in the database file itself, so the copy taken next still asks for a log
  // when it is opened.
  RawDB({path}).Rows("pragma journal_mode=wal;");
  const std::string before = ReadFile(path);
  std::string log;
  {
    RawDB plain({path});
    // Without automatic checkpoints the new row stays in the log and does not reach the database
    // file.
    plain.Rows("pragma wal_autocheckpoint=0;");
    plain.Run("insert into qoro_calendar_auto_call_table values ('only in the log', 1, 2, 0, 3);");
    // Read while the connection is open, since closing the last one moves the log into the
    // database and deletes it.
    log = ReadFile(path + "-wal");
  }
  WriteFile(path, before);
  // SQLite looks for a log under the database's own name plus "-wal". With the log beside the
  // second name, opening the first name alone would miss the row.
  std::filesystem::create_hard_link(path.str(), (path + ".replaced").str());
  WriteFile(path + ".replaced-wal", log);
  ASSERT_TRUE(IsPlainDatabase(path));

  Open();
  AutoCall_s call;
  // A record that is not stored is read as true too, and stays as it was.
  EXPECT_TRUE(calendar().GetAutoCall("only in the log", &call));
  EXPECT_EQ(call, (AutoCall_s{"only in the log", 1, 2, 0, 3}));
  EXPECT_EQ(State(), "+++");
  EXPECT_FALSE(IsPlainDatabase(path));
}

TEST_F(CalendarFilesTest, WithoutAKeyNothingOpens) {
  Stop();
  // A plain file stands where the key folder's parent should be, so no key can be stored or read
  // there. The folder is set between Stop and Load, before the module runs again.
  WriteFile(folder.Path("no folder"), "");
  Dvn::SetKeyFolder(folder.Path("no folder/keys"));
  Load();
  calendar().SetRootDir(DataDir());
  Open("keyless");
  EXPECT_EQ(State(), "---");
  EXPECT_FALSE(FileExists(DataPath("keyless/calendar/auto-call.enc.db")));
}

TEST_F(CalendarFilesTest, AFileThatDoesNotOpenTakesThoseBeforeItAlong) {
  Fill();
  calendar().Term();
  WriteFile(File(kFiles).path, std::string(4096, 'x'));
  Open();
  // History had opened before the files database failed and is closed with it. The next Open
  // starts both empty, while the calls keep their row throughout.
  EXPECT_EQ(State(), "--+");
  Open();
  EXPECT_EQ(State(), "00+");
}

TEST_F(CalendarFilesTest, DamageThatTheWorkerMeetsStartsAllThreeAfresh) {
  Fill();
  calendar().Term();
  // This table holds the text fts4 has indexed, so the search is what runs into the damage.
  DamageTable(File(kHistory), "qoro_calendar_history_meeting_index_content");
  Open();
  Text requestID;
  EXPECT_TRUE(calendar().SearchHistoryMeetings(requestID, {"confidential", 0, 0, [](auto&&...) { FAIL(); }}));
  // The first leaves the check to the worker, and the second repairs.
  for (int beat = 0; beat < 2; ++beat) {
    WaitForWorkers();
    clock.Advance(6s);
    calendar().HeartBeat();
  }
  // The repair leaves everything closed until the next Open, and damage in history alone empties
  // the other two as well.
  EXPECT_EQ(State(), "---");
  Open();
  EXPECT_EQ(State(), "000");
}

// A read cut short or a failed allocation in the cipher looks like damage to the statement that meets it.
TEST_F(CalendarFilesTest, NoFailureOfTheMomentCostsAFile) {
  Fill();
  calendar().Term();
  // The first function makes the run that is disturbed, and its search may answer or not. The
  // second opens again and demands all three rows.
  StrikeEachOfAll(
      [&] {
        Open();
        Text requestID;
        calendar().SearchHistoryMeetings(requestID, {"confidential", 0, 0, [](auto&&...) {}});
        WaitForWorkers();
        clock.Advance(6s);
        calendar().HeartBeat();
        calendar().Term();
      },
      [&] {
        Open();
        ASSERT_EQ(State(), "+++");
        calendar().Term();
      });
}

TEST_F(CalendarFilesTest, ClosingStoresWhatIsPostedAndSilencesSearches) {
  for (const auto end : {&IQXCalendarDBData::Reset, &IQXCalendarDBData::Term}) {
    // In the second round the meeting of the first would still be stored, and State could not tell
    // whether this way of closing had saved it.
    calendar().ClearAllHistoryMeetings();
    Fill();
    Text requestID;
    const SearchHistoryMeetingParam_s search{"confidential", 0, 0, [](auto&&...) { FAIL(); }};
    EXPECT_TRUE(calendar().SearchHistoryMeetings(requestID, search));
    (calendar().*end)();
    EXPECT_EQ(State(), "---");

    // Starts at 0 so that -1 proves GetUseTime wrote its default while closed. The calls in this
    // group succeed without a database, those in the next one refuse.
    int64_t time = 0;
    EXPECT_TRUE(calendar().SetOfflineCacheEnabled(true) && calendar().SetCacheTimeRange(1, 2) &&
                calendar().ClearHistoryMeetingDetails() && calendar().GetUseTime(&time) && time == -1);
    EXPECT_FALSE(calendar().SetUseTime(1) || calendar().ClearAllHistoryMeetings() ||
                 calendar().SaveHistoryMeetings({{}}) || calendar().SearchHistoryMeetings(requestID, search));
    Open();
    EXPECT_EQ(State(), "+++");
  }
}

TEST_F(CalendarFilesTest, AutoCallsAreReplacedListedAndDeleted) {
  const AutoCall_s moved{"e1", 7, 8, 1, 9};
  ASSERT_TRUE(calendar().SaveAutoCall({"e1"}) && calendar().SaveAutoCall(moved) &&
              calendar().SaveAutoCall({"e2"}) && calendar().DeleteAutoCall("e2"));
  // kCall is not saved in this test. Finding it first in the list shows that reading the deleted
  // "e2" left the struct alone and that GetAllAutoCalls appends to what the vector holds.
  std::vector<AutoCall_s> calls{kCall};
  EXPECT_TRUE(calendar().GetAutoCall("e2", calls.data()) && calendar().GetAllAutoCalls(&calls));
  EXPECT_THAT(calls, ElementsAre(kCall, moved));
}

}  // namespace
}  // namespace qoro_data::test

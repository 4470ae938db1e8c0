#include "module_host.h"
#include "qdata/calendar/calendar_data.h"
#include "storage/runner/runner.h"
#include "storage/sql/sql.h"

namespace qoro_data::bench {
namespace {

using Meetings = std::vector<CalendarHistoryMeeting_s>;

constexpr int kMeetings = 1000;
constexpr int kLatest = 100;
constexpr int kReads = 3;
// What a call may wait beside the worker's longest work: one part of it.
constexpr std::chrono::milliseconds kPartOfTheWork{100};

// Each has a cloud recording and three chat items.
Meetings MakeMeetings(int first) {
  Meetings meetings;
  for (int n = first; n < first + kMeetings; ++n) {
    const Text number = Dvn::IntToString(n);
    auto& meeting = meetings.emplace_back(CalendarHistoryMeeting_s{
        .meeting_id = "meeting-" + number,
        .host_name = "Ada Lovelace",
        .topic = "Weekly review of project " + number,
        .meeting_no = n,
        .start_time = n,
        .schedule_time = n,
        .has_detail = 1,
        .protobuf_serialize_participants = std::string(200, 'p'),
        .cloud_recordings = {{.share_link = "https://example.com/recordings/" + number}}});
    for (int item = 0; item < 3; ++item)
      meeting.chat_items.push_back({"ada", "Ada", "Can everyone hear me?", n * 3 + item});
  }
  return meetings;
}

// The module's store, and for the floor a copy of its empty history.
class Stores {
 public:
  explicit Stores(const Round& round) : host_(round), floor_(CopyOfEmptyFile(round)) {
    DBPerformanceTuning(floor_.Handle(), SyncType::kNormal, nullptr, /*wal=*/true);
    calendar().Init("user");
    calendar().GetSQLOperationRunner()->WaitForPosted();
  }

  IQXCalendarDBData& calendar() { return *host_.client().GetCalendarDBData(); }
  BareDB& floor() { return floor_; }

  void Save(const Meetings& meetings) {
    Require(calendar().SaveHistoryMeetings(meetings), "saving the meetings");
    calendar().GetSQLOperationRunner()->WaitForPosted();
  }

  void SaveBare(const Meetings& meetings) {
    sqlite3_stmt* base = PrepareInsert("qoro_calendar_history_meeting_base", 21);
    sqlite3_stmt* recording = PrepareInsert("qoro_calendar_cloud_recording", 11);
    sqlite3_stmt* chat = PrepareInsert("qoro_calendar_history_chat_item", 7);
    floor_.Run("begin;");
    for (const auto& m : meetings) {
      for (const auto& r : m.cloud_recordings) {
        Execute(recording, m.meeting_id, r.meeting_no, r.topic, r.share_link, r.preview_url, r.recording_url,
                r.start_time, r.duration, r.passcode, r.is_processing, r.clientIframe_url);
      }
      for (const auto& c : m.chat_items) {
        Execute(chat, c.user_id + "_" + Dvn::Int64ToString(c.send_timestamp), m.meeting_id, c.user_id,
                c.user_name, c.send_msg, c.send_timestamp, c.send_xmpp_msg);
      }
    }
    for (const auto& m : meetings) {
      Execute(base, m.meeting_id, m.host_id, m.host_name, m.topic, m.meeting_no, m.origin_meeting_no,
              m.description, m.occurence_time, m.meeting_type, m.start_time, m.schedule_time,
              m.schedule_end_time, m.duration, m.cloud_recording_status, m.has_detail, m.is_one_user_meeting,
              m.participants_size, m.protobuf_serialize_participants, m.end_time, m.meeting_master_event_id,
              m.has_meeting_summary);
    }
    floor_.Run("commit;");
  }

 private:
  DBFile CopyOfEmptyFile(const Round& round) {
    calendar().Init("user");
    calendar().Term();
    Require(
        CopyDBFile(host_.DataDir() + "user/calendar/calendar-history-meeting.enc.db", round.Path("floor.db")),
        "copying the database");
    return {round.Path("floor.db"), host_.client().GetMeetingDBKey()};
  }

  sqlite3_stmt* PrepareInsert(const Text& table, size_t columns) {
    return floor_.Prepare("insert or replace into " + table + " values (" + Placeholders(columns) + ");");
  }

  ModuleHost host_;
  BareDB floor_;
};

// The insert trigger scans the whole index, so a save takes longer with each meeting that is stored.
void Save(Round& round, int stored) {
  Stores stores(round);
  for (int first = 0; first < stored; first += kMeetings) {
    stores.Save(MakeMeetings(first));
    stores.SaveBare(MakeMeetings(first));
  }
  const Meetings meetings = MakeMeetings(stored);
  round.Pair([&] { stores.Save(meetings); }, [&] { stores.SaveBare(meetings); });
}

// A save's time swings by a third from round to round, so this takes more rounds.
const Case kSave(
    "calendar/save meetings", 1.15, [](Round& round) { Save(round, 0); }, 11);
// One save beside many meetings is short beside the filling, so these take three rounds.
const Case kSaveMore(
    "large/calendar/save beside 1,000", 1.15, [](Round& round) { Save(round, 1000); }, 3);
const Case kSaveMost(
    "large/calendar/save beside 3,000", 1.15, [](Round& round) { Save(round, 3000); }, 3);

// A sync of 1,000 onto 3,000, the longest work of the calendar's worker, beside the host's calls, which at
// the 99th percentile should wait no longer than one part of it.
const Case kCallsBesideSync(
    "large/calendar/calls beside a sync onto 3,000", 1.0,
    [](Round& round) {
      Stores stores(round);
      for (int first = 0; first < 3000; first += kMeetings) stores.Save(MakeMeetings(first));
      const Meetings sync = MakeMeetings(3000);
      const CalendarHistoryFiles_s files{.status = 1,
                                         .files = {{.file_id = "file-1", .file_name = "notes.txt"}}};
      int turn = 0;
      TimeCallsBeside(
          round, [&] { Require(stores.calendar().SaveHistoryMeetings(sync), "posting the sync"); },
          [&] { stores.calendar().GetSQLOperationRunner()->WaitForPosted(); },
          [&] {
            // Each kind of call in turn: a read, a setting, and files written at once and posted.
            Meetings found;
            switch (turn++ % 3) {
              case 0:
                Require(stores.calendar().GetHistoryMeetingById("meeting-7", found), "reading a meeting");
                break;
              case 1:
                Require(stores.calendar().SetOfflineCacheEnabled(turn % 2 == 0), "a setting");
                break;
              default:
                Require(stores.calendar().SaveHistoryFiles("meeting-8", files), "saving files");
            }
          },
          kPartOfTheWork);
    },
    3);

const Case kRead("calendar/read latest", 1.3, [](Round& round) {
  Stores stores(round);
  const Meetings meetings = MakeMeetings(0);
  stores.Save(meetings);
  stores.SaveBare(meetings);

  sqlite3_stmt* latest = stores.floor().Prepare(
      "SELECT * FROM qoro_calendar_history_meeting_base ORDER by schedule_time DESC LIMIT ?");
  std::vector<sqlite3_stmt*> details;
  for (const char* source :
       {"* FROM qoro_calendar_cloud_recording", "* FROM qoro_calendar_meeting_vexo_summary",
        "* FROM qoro_calendar_local_recording", "* FROM qoro_calendar_history_chat_item",
        "* FROM qoro_calendar_history_files", "history_files_status FROM qoro_calendar_history_meeting_ext",
        "* FROM qoro_calendar_history_third_files",
        "third_files_status FROM qoro_calendar_history_meeting_ext"}) {
    details.push_back(stores.floor().Prepare(Text("SELECT ") + source + " WHERE meeting_id = ?;"));
  }
  // The floor reads the details of the meetings that the module has found.
  Meetings read;
  Require(stores.calendar().GetRecentHistoryMeetings(kLatest, read) && read.size() == kLatest &&
              read.back().chat_items.size() == 3,
          "reading the meetings");
  // One read takes some 20 ms.
  for (int pass = 0; pass < 5; ++pass) {
    round.Pair(Repeated(kReads,
                        [&] {
                          Meetings again;
                          Require(stores.calendar().GetRecentHistoryMeetings(kLatest, again) &&
                                      again.size() == kLatest,
                                  "reading the meetings");
                        }),
               Repeated(kReads, [&] {
                 Require(Execute(latest, kLatest) == kLatest, "reading the meetings");
                 for (const auto& meeting : read) {
                   for (sqlite3_stmt* select : details) Execute(select, meeting.meeting_id);
                 }
               }));
  }
});

}  // namespace
}  // namespace qoro_data::bench

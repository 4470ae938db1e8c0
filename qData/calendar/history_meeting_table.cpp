/*
 * Stores past meetings with their recordings, chat items, summaries and files, and reads and
 * searches them. Saves of meetings are turned into statements and queued for the worker, while
 * reads run at once on the calling thread. Loading takes the base rows first and then fills in
 * each meeting's details from the other tables. Changes that must not be overtaken by a queued
 * save go through RunAfterSaves or RunEachAfterSaves. A search is posted, and its results come
 * back through the caller's callback.
 */
#include "calendar/history_meeting_table.h"

#include <algorithm>
#include <span>

#include "platform/guid.h"
#include "storage/sql/statement_lists.h"

namespace qoro_data {
namespace {

// The search orders by start time, newest first, so the limit cuts off the oldest hits.
constexpr int kMaxSearchResults = 100;
// Meetings of a sync that the worker stores at most between two looks at whether its part has lasted long
// enough. In a large history, where each takes some milliseconds, well under 100 ms.
constexpr size_t kMeetingsInAPart = 10;

// clang-format off
template <class Record> constexpr const char* kTableName = nullptr;
// The table name for each record type. The SQL in history_operations.cpp spells the same names
// out, so a rename has to reach both.
template <> constexpr const char* kTableName<CalendarHistoryMeeting_s> = "qoro_calendar_history_meeting_base";
template <> constexpr const char* kTableName<CalendarCloudRecording_s> = "qoro_calendar_cloud_recording";
template <> constexpr const char* kTableName<CalendarLocalRecording_s> = "qoro_calendar_local_recording";
template <> constexpr const char* kTableName<CalendarHistoryChatItem_s> = "qoro_calendar_history_chat_item";
template <> constexpr const char* kTableName<CalendarHistoryFile_s> = "qoro_calendar_history_files";
template <> constexpr const char* kTableName<CalendarThirdFile_s> = "qoro_calendar_history_third_files";
template <> constexpr const char* kTableName<CalendarMeetingSummary_s> = "qoro_calendar_meeting_vexo_summary";
// clang-format on

template <class Record>
CalendarTableDesc TableOf() {
  return {kTableName<Record>, kColumns<Record>};
}

// A row of `record` whose first columns have the `leading` values instead.
template <class Record, class... Leading>
SQLExecParam Insert(const Record& record, const Leading&... leading) {
  // Built once for each combination of record and leading types, then reused for every row.
  static const Text sql = BuildInsertOrReplaceSQL(TableOf<Record>());
  // Skips as many columns as there are leading values. With a row key and a meeting ID in front,
  // the record supplies its values from the third column on, so leading values must match the
  // first columns in order.
  static constexpr auto kOwnColumns = kColumns<Record>.template Slice<sizeof...(Leading)>();
  return Sql(sql, Sensitive(leading)..., Sensitive(Fields(record, kOwnColumns)));
}

template <class Record>
SQLExecParam SelectOfMeeting(const Text& meetingID) {
  // Works only for a record whose table has a meeting_id column.
  static const Text sql = "SELECT * FROM " + Text(kTableName<Record>) + " WHERE meeting_id = ?;";
  return Sql(sql, meetingID);
}

// The user is stored up to its first zero byte, and so is the key: the time must come after that part.
Text RowKey(const Text& user, int64_t time) {
  // User "ann" at time 1700 gives "ann_1700", and "ann" followed by a zero byte and more text
  // gives the same. Without a zero byte find returns npos and the whole name is taken. Two items
  // of one user with the same time share a key.
  const std::string_view stored = user.view().substr(0, user.view().find('\0'));
  return Text(stored) + "_" + Dvn::Int64ToString(time);
}

// The lists in history_files and third_files are not written here; they have their own save
// methods.
void InsertDetails(const CalendarHistoryMeeting_s& meeting, SQLExecParams& out) {
  const Text& id = meeting.meeting_id;
  for (const auto& recording : meeting.cloud_recordings) out.push_back(Insert(recording, id));
  for (const auto& recording : meeting.local_recordings) out.push_back(Insert(recording, id));
  for (const auto& item : meeting.chat_items)
    out.push_back(Insert(item, RowKey(item.user_id, item.send_timestamp), id));
  // The summary carries its own meeting ID, and an empty one means that there is no summary to
  // store.
  if (!meeting.summary.meeting_id.IsEmpty()) out.push_back(Insert(meeting.summary));
}

using SearchResults = std::vector<SearchHistoryMeetingResult_s>;
using SearchHistoryMeetingIndexDataHandler = ReadHandler<SearchResults>;

SQLExecParam SearchStatement(const SearchHistoryMeetingParam_s& search) {
  // The offsets follow all the columns, and ReadSearchResult relies on that position.
  static const Text select =
      "SELECT " + JoinCalendarColumnNames(TableOf<CalendarHistoryMeeting_s>(), ",") +
      ",offsets(qoro_calendar_history_meeting_index) FROM qoro_calendar_history_meeting_index WHERE topic match ?";
  // The star makes the last word a prefix: "plan" becomes "plan*" and also finds "planning".
  const Text match = search.keyword + "*";
  // Two zeros mean no time limit. Otherwise both ends are included: with 100 and 200, meetings
  // that start at exactly 100 or 200 are found.
  if (search.startTime == 0 && search.endTime == 0) {
    return Sql(select + " ORDER by start_time DESC LIMIT ?", Sensitive(match), kMaxSearchResults);
  }
  return Sql(select + " and start_time >= ? and start_time <= ? ORDER by start_time DESC LIMIT ?",
             Sensitive(match), search.startTime, search.endTime, kMaxSearchResults);
}

void ReadSearchResult(SearchResults& results, const Row& row) {
  // Only the first sixteen columns reach the result, though the statement selects all of them.
  static constexpr auto kReported = kColumns<CalendarHistoryMeeting_s>.Slice<0, 16>();
  SearchHistoryMeetingResult_s& result = results.emplace_back();
  kReported.Read(row, result.meeting);
  // Columns count from 0, so kSize is the index just behind the last one, where the offsets lie.
  row.Read(kColumns<CalendarHistoryMeeting_s>.kSize, result.offsets);
}

}  // namespace

// The meetings must stay first, because the index and its triggers are built over the first table.
// A change to any column needs a new version, since "create table if not exists" leaves an old
// table as it is. A new version drops all these tables, the settings included.
CalendarHistoryMeetingTable::CalendarHistoryMeetingTable()
    : CalendarTable({.version = "1.1.6",
                     .keyValueTable = "qoro_calendar_history_key_value",
                     .tables = {TableOf<CalendarHistoryMeeting_s>(),
                                {"qoro_calendar_history_meeting_ext", kMeetingExtColumns},
                                TableOf<CalendarCloudRecording_s>(),
                                TableOf<CalendarLocalRecording_s>(),
                                TableOf<CalendarHistoryChatItem_s>(),
                                TableOf<CalendarHistoryFile_s>(),
                                TableOf<CalendarThirdFile_s>(),
                                TableOf<CalendarMeetingSummary_s>()},
                     .index = "qoro_calendar_history_meeting_index"}) {}

// True means that every part was queued, not that it is stored. An empty list gives false.
bool CalendarHistoryMeetingTable::SaveMeetings(const std::vector<CalendarHistoryMeeting_s>& meetings) {
  // The host's calls share the worker's handle and wait while it stores. A sync of thousands goes as a batch
  // of small parts, which the worker gives the handle back between, once they have run for a while. Each
  // part stores its details first, so that no read finds a meeting without them.
  bool queued = !meetings.empty();
  for (size_t first = 0; first < meetings.size(); first += kMeetingsInAPart) {
    // 25 meetings make parts of 10, 10 and 5.
    const auto part = std::span(meetings).subspan(first, std::min(kMeetingsInAPart, meetings.size() - first));
    SQLExecParams statements;
    for (const auto& meeting : part) {
      if (meeting.has_detail) InsertDetails(meeting, statements);
    }
    for (const auto& meeting : part) statements.push_back(Insert(meeting));
    // Queue stands before the "&&", so a part that fails does not hold back those after it.
    queued = Queue(std::move(statements)) && queued;
  }
  Flush();
  return queued;
}

bool CalendarHistoryMeetingTable::SaveMeetingSummary(const CalendarMeetingSummary_s& summary) {
  return PostNow(Insert(summary));
}

// An UPDATE changes nothing when the row is absent, so the status setters create it first. "OR
// IGNORE" keeps an existing row, and with it the status of the other kind of files.
bool CalendarHistoryMeetingTable::EnsureMeetingExtRow(const Text& meetingID) {
  return Run(
      Sql("INSERT OR IGNORE INTO qoro_calendar_history_meeting_ext (meeting_id) VALUES (?);", meetingID));
}

bool CalendarHistoryMeetingTable::SaveHistoryFiles(const Text& meetingID,
                                                   const CalendarHistoryFiles_s& files) {
  // If the status cannot be written, no files are posted. The status stays written even if posting
  // the files then fails.
  if (!EnsureMeetingExtRow(meetingID) ||
      !Run(Sql("UPDATE qoro_calendar_history_meeting_ext SET history_files_status=? WHERE meeting_id=?",
               files.status, meetingID))) {
    return false;
  }
  return PostNow(
      ValidStatements(files.files, [&](const auto& file) { return Insert(file, file.file_id, meetingID); }));
}

bool CalendarHistoryMeetingTable::SaveThirdFiles(const Text& meetingID, const CalendarThirdFiles_s& files) {
  if (!EnsureMeetingExtRow(meetingID) ||
      !Run(Sql("UPDATE qoro_calendar_history_meeting_ext SET third_files_status=? WHERE meeting_id=?",
               files.status, meetingID))) {
    return false;
  }
  return PostNow(ValidStatements(files.files, [&](const auto& file) {
    // A shared file is keyed by who shared it and when, in place of a file ID.
    return Insert(file, RowKey(file.share_user_name, file.share_time), meetingID);
  }));
}

bool CalendarHistoryMeetingTable::LoadMeetings(SQLExecParam select,
                                               std::vector<CalendarHistoryMeeting_s>& out) {
  // The vector may already hold meetings from the caller, and only those behind them get details.
  const size_t known = out.size();
  const bool read = LoadAll(std::move(select), out);
  // Details are read after the base query has finished. A failure among them does not show in the
  // result.
  for (size_t index = known; index < out.size(); ++index) LoadDetails(out[index]);
  return read;
}

void CalendarHistoryMeetingTable::LoadDetails(CalendarHistoryMeeting_s& meeting) {
  const Text& id = meeting.meeting_id;
  // The flag guards only the cloud recordings and the summary. Local recordings, chat items and
  // files are looked up for every meeting.
  if (meeting.has_detail) {
    LoadAll(SelectOfMeeting<CalendarCloudRecording_s>(id), meeting.cloud_recordings);
    ReadInto(SelectOfMeeting<CalendarMeetingSummary_s>(id), meeting.summary);
  }
  LoadAll(SelectOfMeeting<CalendarLocalRecording_s>(id), meeting.local_recordings);
  LoadAll(SelectOfMeeting<CalendarHistoryChatItem_s>(id), meeting.chat_items);
  LoadHistoryFiles(id, meeting.history_files);
  LoadThirdFiles(id, meeting.third_files);
}

bool CalendarHistoryMeetingTable::LoadHistoryFiles(const Text& meetingID, CalendarHistoryFiles_s& out) {
  // The result speaks for the files alone, not for the status read after them.
  const bool read = LoadAll(SelectOfMeeting<CalendarHistoryFile_s>(meetingID), out.files);
  QueryOne(Sql("SELECT history_files_status FROM qoro_calendar_history_meeting_ext WHERE meeting_id = ?;",
               meetingID),
           out.status);
  return read;
}

bool CalendarHistoryMeetingTable::LoadThirdFiles(const Text& meetingID, CalendarThirdFiles_s& out) {
  const bool read = LoadAll(SelectOfMeeting<CalendarThirdFile_s>(meetingID), out.files);
  QueryOne(Sql("SELECT third_files_status FROM qoro_calendar_history_meeting_ext WHERE meeting_id = ?;",
               meetingID),
           out.status);
  return read;
}

bool CalendarHistoryMeetingTable::RunAfterSaves(SQLExecParam statement) {
  // Suppose a save of a meeting is still queued when it is deleted: run first, the delete would
  // find nothing, and the save would then bring the meeting in.
  FinishQueuedWrites(kCalendarRoute);
  return Run(std::move(statement));
}

bool CalendarHistoryMeetingTable::RunEachAfterSaves(SQLExecParams statements) {
  FinishQueuedWrites(kCalendarRoute);
  return RunEach(std::move(statements));
}

bool CalendarHistoryMeetingTable::Search(const SearchHistoryMeetingParam_s& search, Text& requestID) {
  // A refused search leaves the caller's request ID as it was.
  if (!IsAttached() || !search.callback || search.keyword.IsEmpty()) return false;
  // Set before posting, so that the callback can carry the same ID. The lambda holds its own
  // copies of the ID and the callback, because it may run after this method has returned.
  requestID = Dvn::DvnGUID().GetStr();
  return PostRead<SearchHistoryMeetingIndexDataHandler>(
      SearchStatement(search), &ReadSearchResult,
      [callback = search.callback, requestID](const SearchResults& results) {
        callback(requestID, results);
      });
}

}  // namespace qoro_data

// The operations on past meetings, and their settings.

#include "calendar/calendar_db_data.h"
#include "platform/log.h"

namespace qoro_data {
namespace {

// These keys are stored in the database, so a changed spelling would no longer find a value
// written under the old one.
constexpr char kOfflineCacheKey[] = "enable_qpns_offline_cache";
constexpr char kUseTimeKey[] = "use_time";

// The two keys under which one time range is stored, as two separate rows.
struct RangeKeys {
  const char* start;
  const char* end;
};

constexpr RangeKeys kCacheRange{"cache_start_time", "cache_end_time"};
constexpr RangeKeys kOneUserCacheRange{"one_user_cache_start_time", "one_user_cache_end_time"};

// The result of the read is not looked at: the caller learns from -1 that there is no usable
// number. A stored "1700" gives 1700, and a text that does not parse gives -1. A null `value`
// skips the read.
void ReadNumber(CalendarTable& table, const char* key, int64_t* value) {
  if (!value) return;
  Text stored;
  table.ReadKeyValue(key, stored);
  if (!Dvn::StringToInt64(stored, *value)) *value = -1;
}

// Reports true in every case, so callers have to check both ends for -1. Either pointer may be
// null when only the other end is wanted.
bool ReadRange(CalendarTable& table, RangeKeys keys, int64_t* start, int64_t* end) {
  ReadNumber(table, keys.start, start);
  ReadNumber(table, keys.end, end);
  return true;
}

bool WriteRange(CalendarTable& table, RangeKeys keys, int64_t start, int64_t end) {
  // A detached table counts as success, although nothing is stored.
  if (!table.IsAttached()) return true;
  // Kept in a variable so that the end is written even when the start failed; either failure makes
  // the result false.
  const bool startWritten = table.WriteKeyValue(keys.start, Dvn::Int64ToString(start));
  return table.WriteKeyValue(keys.end, Dvn::Int64ToString(end)) && startWritten;
}

}  // namespace

bool CalendarDBData::GetOfflineCacheEnabled(bool* enabled) {
  Text stored;
  History().ReadKeyValue(kOfflineCacheKey, stored);
  // Only the exact text "true" switches the cache on, so a setting that was never stored reads as
  // off.
  if (enabled) *enabled = stored == "true";
  return true;
}

bool CalendarDBData::SetOfflineCacheEnabled(bool enabled) {
  // As with the ranges, a detached table gives true without a write.
  return !History().IsAttached() || History().WriteKeyValue(kOfflineCacheKey, Dvn::BoolToString(enabled));
}

bool CalendarDBData::GetCacheTimeRange(int64_t* start, int64_t* end) {
  return ReadRange(History(), kCacheRange, start, end);
}

bool CalendarDBData::SetCacheTimeRange(int64_t start, int64_t end) {
  return WriteRange(History(), kCacheRange, start, end);
}

bool CalendarDBData::GetOneUserCacheTimeRange(int64_t* start, int64_t* end) {
  return ReadRange(History(), kOneUserCacheRange, start, end);
}

bool CalendarDBData::SetOneUserCacheTimeRange(int64_t start, int64_t end) {
  return WriteRange(History(), kOneUserCacheRange, start, end);
}

bool CalendarDBData::GetUseTime(int64_t* value) {
  ReadNumber(History(), kUseTimeKey, value);
  return true;
}

bool CalendarDBData::SetUseTime(int64_t value) {
  // There is no shortcut for a detached table here: the caller gets the result of the write
  // itself.
  return History().WriteKeyValue(kUseTimeKey, Dvn::Int64ToString(value));
}

bool CalendarDBData::GetRecentHistoryMeetings(int64_t limit, std::vector<CalendarHistoryMeeting_s>& out) {
  // SQLite takes a negative limit as no limit, and 0 returns no rows.
  return History().LoadMeetings(
      Sql("SELECT * FROM qoro_calendar_history_meeting_base ORDER by schedule_time DESC LIMIT ?", limit),
      out);
}

bool CalendarDBData::GetHistoryMeetingsWithoutNumber(std::vector<CalendarHistoryMeeting_s>& out) {
  // LoadAll instead of LoadMeetings: these meetings come without recordings, summary, chat items
  // or files, even where has_detail is set.
  return History().LoadAll(Sql("SELECT * FROM qoro_calendar_history_meeting_base WHERE meeting_no <= 0;"),
                           out);
}

bool CalendarDBData::GetHistoryMeetingById(const Text& meetingID,
                                           std::vector<CalendarHistoryMeeting_s>& out) {
  return History().LoadMeetings(
      Sql("SELECT * FROM qoro_calendar_history_meeting_base WHERE meeting_id = ?;", meetingID), out);
}

bool CalendarDBData::GetHistoryMeetingByMeetingNumberAndOccurenceTime(
    int64_t meetingNo, const Text& occurrence, std::vector<CalendarHistoryMeeting_s>& out) {
  // Meetings without a number are stored with 0 or less, so such a number would match meetings
  // that have nothing to do with each other.
  if (meetingNo <= 0) {
    QLOG(kInfo) << "GetHistoryMeetingByMeetingNumberAndOccurenceTime:meeting no is <= 0, won't get ";
    return false;
  }
  // The number is bound twice because either the meeting's own number or its original one may
  // match.
  return History().LoadMeetings(Sql("SELECT * FROM qoro_calendar_history_meeting_base "
                                    "WHERE (meeting_no = ? OR origin_meeting_no = ?) AND occurence_time = ?;",
                                    meetingNo, meetingNo, occurrence),
                                out);
}

bool CalendarDBData::GetHistoryMeetingsInRange(int64_t from, int64_t to,
                                               std::vector<CalendarHistoryMeeting_s>& out) {
  // Finds meetings that overlap the range, not just those inside it. For 100 to 200, a meeting
  // from 50 to 150 is found, while one that ends at 100 or starts at 200 is not. The end of the
  // range is bound first, as the statement asks for it first.
  return History().LoadMeetings(
      Sql("SELECT * FROM qoro_calendar_history_meeting_base WHERE schedule_time < ? AND schedule_end_time > ?",
          to, from),
      out);
}

bool CalendarDBData::SearchHistoryMeetings(Text& requestID, const SearchHistoryMeetingParam_s& search) {
  return History().Search(search, requestID);
}

bool CalendarDBData::SaveHistoryMeetings(const std::vector<CalendarHistoryMeeting_s>& meetings) {
  return History().SaveMeetings(meetings);
}

bool CalendarDBData::SaveMeetingSummary(const CalendarMeetingSummary_s& summary) {
  return History().SaveMeetingSummary(summary);
}

bool CalendarDBData::SaveHistoryFiles(const Text& meetingID, const CalendarHistoryFiles_s& files) {
  return History().SaveHistoryFiles(meetingID, files);
}

bool CalendarDBData::GetHistoryFiles(const Text& meetingID, CalendarHistoryFiles_s* files) {
  // A null pointer gives false before anything is read.
  return files && History().LoadHistoryFiles(meetingID, *files);
}

bool CalendarDBData::SaveThirdFiles(const Text& meetingID, const CalendarThirdFiles_s& files) {
  return History().SaveThirdFiles(meetingID, files);
}

bool CalendarDBData::GetThirdFiles(const Text& meetingID, CalendarThirdFiles_s* files) {
  return files && History().LoadThirdFiles(meetingID, *files);
}

bool CalendarDBData::DeleteHistoryMeeting(const Text& meetingID) {
  // The delete trigger on this table removes the meeting's index entry as well, so the index needs
  // no statement of its own.
  return History().RunAfterSaves(
      Sql("Delete FROM qoro_calendar_history_meeting_base WHERE meeting_id = ?;", meetingID));
}

bool CalendarDBData::DeleteLocalRecording(int64_t recordID) {
  return History().RunAfterSaves(
      Sql("Delete FROM qoro_calendar_local_recording WHERE record_id = ?;", recordID));
}

bool CalendarDBData::SetHistoryMeetingHasDetail(const Text& meetingID, int32_t value) {
  // The flag decides what LoadDetails reads: with 0 it passes over the cloud recordings and the
  // summary, even if their rows exist.
  return History().RunAfterSaves(
      Sql("Update qoro_calendar_history_meeting_base SET has_detail = ? WHERE meeting_id = ?;", value,
          meetingID));
}

bool CalendarDBData::DeleteMeetingSummary(const Text& meetingID) {
  // The result is held back so that the flag is cleared even when the delete fails. The second
  // statement needs no wait of its own, because this call has already let the queued saves finish.
  const bool deleted = History().RunAfterSaves(
      Sql("Delete FROM qoro_calendar_meeting_vexo_summary WHERE meeting_id = ?;", meetingID));
  // A flag that stays would promise the summary that went: either failure makes it false.
  const bool cleared = History().Run(
      Sql("UPDATE qoro_calendar_history_meeting_base SET has_meeting_summary=? WHERE meeting_id=?", 0,
          meetingID));
  return deleted && cleared;
}

bool CalendarDBData::ClearHistoryMeetingDetails() {
  // With no table attached there is nothing to clear, and that counts as success.
  if (!History().IsAttached()) return true;
  // The flags and the rows they announce change in one transaction. Local recordings and the files
  // with their statuses are kept.
  return History().RunEachAfterSaves({
      Sql("Update qoro_calendar_history_meeting_base SET has_detail = ?;", 0),
      Sql("DELETE FROM qoro_calendar_cloud_recording ;"),
      Sql("DELETE FROM qoro_calendar_meeting_vexo_summary ;"),
      Sql("DELETE FROM qoro_calendar_history_chat_item ;"),
  });
}

bool CalendarDBData::ClearAllHistoryMeetings() {
  // The settings go too: afterwards the offline cache reads as off, and the time ranges and the
  // use time as -1. The version row must stay, or the next AttachDB would take the tables for
  // outdated and drop them.
  return History().RunEachAfterSaves({
      Sql("DELETE FROM qoro_calendar_history_meeting_ext ;"),
      Sql("DELETE FROM qoro_calendar_cloud_recording ;"),
      Sql("DELETE FROM qoro_calendar_local_recording ;"),
      Sql("DELETE FROM qoro_calendar_history_chat_item ;"),
      Sql("DELETE FROM qoro_calendar_history_files ;"),
      Sql("DELETE FROM qoro_calendar_meeting_vexo_summary ;"),
      Sql("DELETE FROM qoro_calendar_history_key_value WHERE key IS NOT 'version';"),
      // Before the meetings, whose trigger would scan it once for each.
      Sql("DELETE FROM qoro_calendar_history_meeting_index ;"),
      Sql("DELETE FROM qoro_calendar_history_meeting_base ;"),
  });
}

}  // namespace qoro_data

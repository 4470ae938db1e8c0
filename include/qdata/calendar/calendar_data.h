#pragma once

#include "qdata/calendar/records.h"

namespace qoro_data {

// A user's past calendar meetings, calendar files and automatic calls, in three files under the module's
// generated key. Call it from one thread at a time. An operation on a database that is closed gives false,
// unless it says otherwise.
//
// The saves of meetings, summaries and files are posted to the worker thread: true means that it will run
// them, and a read right afterwards may not see them yet. Deletes, clears and updates of the history wait for
// them. Everything else but the search runs at once.
class IQXCalendarDBData {
 public:
  // The module's data folder, unless this is called after the module's Init.
  virtual void SetRootDir(const Text& dir) = 0;
  // Closes what is open, and opens the files in "<root><folder>/calendar/". Always true. A file of another
  // schema version is emptied. One that is damaged is deleted with those opened before it, and these stay
  // closed until the next Init. A folder with a ".." component opens nothing.
  virtual bool Init(const Text& folder) = 0;
  // Stores what is posted, closes the files and ends the worker thread. No search is answered afterwards.
  virtual void Term() = 0;
  virtual SQLConnectionMgr* GetCalendarTableMgr() = 0;

  // Settings of the history. The getters give false or -1 for what is not stored. While the history is closed
  // all but SetUseTime are true.

  virtual bool GetOfflineCacheEnabled(bool* enabled) = 0;
  virtual bool SetOfflineCacheEnabled(bool enabled) = 0;
  virtual bool GetCacheTimeRange(int64_t* start, int64_t* end) = 0;
  virtual bool SetCacheTimeRange(int64_t start, int64_t end) = 0;
  virtual bool GetOneUserCacheTimeRange(int64_t* start, int64_t* end) = 0;
  virtual bool SetOneUserCacheTimeRange(int64_t start, int64_t end) = 0;
  virtual bool GetUseTime(int64_t* value) = 0;
  virtual bool SetUseTime(int64_t value) = 0;

  // Meetings. The reads append to `out` and are true also when they find nothing. They give each meeting with
  // its details; of one without has_detail they leave out the cloud recording and the summary.

  // Latest schedule_time first; all for a negative limit.
  virtual bool GetRecentHistoryMeetings(int64_t limit, std::vector<CalendarHistoryMeeting_s>& out) = 0;
  // Those whose meeting_no is 0 or less, without any details.
  virtual bool GetHistoryMeetingsWithoutNumber(std::vector<CalendarHistoryMeeting_s>& out) = 0;
  // In one transaction. Of a meeting with has_detail it also adds the recordings, the chat items and a
  // summary that has a meeting_id; it never stores the two lists of files. False for an empty list.
  virtual bool SaveHistoryMeetings(const std::vector<CalendarHistoryMeeting_s>& meetings) = 0;
  virtual bool GetHistoryMeetingById(const Text& meetingID, std::vector<CalendarHistoryMeeting_s>& out) = 0;
  // By meeting_no or origin_meeting_no. False for a number of 0 or less.
  virtual bool GetHistoryMeetingByMeetingNumberAndOccurenceTime(
      int64_t meetingNo, const Text& occurrence, std::vector<CalendarHistoryMeeting_s>& out) = 0;
  // Those whose scheduled time overlaps the range, whose ends are not included.
  virtual bool GetHistoryMeetingsInRange(int64_t from, int64_t to,
                                         std::vector<CalendarHistoryMeeting_s>& out) = 0;
  // Its details stay, and come back when it is saved again.
  virtual bool DeleteHistoryMeeting(const Text& meetingID) = 0;
  virtual bool DeleteLocalRecording(int64_t recordID) = 0;
  virtual bool SetHistoryMeetingHasDetail(const Text& meetingID, int32_t value) = 0;
  virtual bool SaveMeetingSummary(const CalendarMeetingSummary_s& summary) = 0;
  // Also clears the meeting's has_meeting_summary.
  virtual bool DeleteMeetingSummary(const Text& meetingID) = 0;

  // A save stores the status at once and adds the files; without files it is false, with the status stored. A
  // read appends the files, and leaves the status alone for a meeting that has neither kind.
  virtual bool SaveHistoryFiles(const Text& meetingID, const CalendarHistoryFiles_s& files) = 0;
  virtual bool GetHistoryFiles(const Text& meetingID, CalendarHistoryFiles_s* files) = 0;
  virtual bool SaveThirdFiles(const Text& meetingID, const CalendarThirdFiles_s& files) = 0;
  virtual bool GetThirdFiles(const Text& meetingID, CalendarThirdFiles_s* files) = 0;

  // Clears every has_detail and deletes the cloud recordings, summaries and chat items. True while the
  // history is closed.
  virtual bool ClearHistoryMeetingDetails() = 0;
  // With all details and settings, but for the shared links of SaveThirdFiles: they stay, without their
  // status, and a read of their meeting gives them again.
  virtual bool ClearAllHistoryMeetings() = 0;

  // By topic: the 100 with the latest start_time, latest first, behind the saves that are posted. The
  // callback comes on the calling thread, unless the file turns out to be damaged. Behind saves that another
  // process's lock refused, it comes once a heart beat has stored them, and not at all where that lock still
  // refuses them at the close (see the hosting guide). False without keyword or callback.
  virtual bool SearchHistoryMeetings(Text& requestID, const SearchHistoryMeetingParam_s& search) = 0;

  // Calendar files and automatic calls. Reading one that is not stored is true and leaves the record alone.

  virtual bool GetCalendarFile(const Text& fileID, CalendarFile_s* file) = 0;
  virtual bool SaveCalendarFile(const CalendarFile_s& file) = 0;
  virtual bool GetAutoCall(const Text& eventID, AutoCall_s* entry) = 0;
  // Appends.
  virtual bool GetAllAutoCalls(std::vector<AutoCall_s>* entries) = 0;
  virtual bool SaveAutoCall(const AutoCall_s& entry) = 0;
  virtual bool DeleteAutoCall(const Text& eventID) = 0;

  // Call it every few seconds. When the worker has met damage it DELETES all three files, which then stay
  // closed until the next Init.
  virtual void HeartBeat() = 0;
  // As Term, but the worker thread stays.
  virtual void Reset() = 0;
  virtual void NotifyAppInActive() = 0;

  // The one runner is null before Init and after Term; the error handler always is.
  virtual SQLOperationRunner* GetSQLOperationRunner() = 0;
  virtual SQLOperationSink* GetSQLiteErrorHandler() = 0;
  virtual SQLOperationRunner* GetIndexSQLOperationRunner() = 0;

  virtual ~IQXCalendarDBData() = default;
};

}  // namespace qoro_data

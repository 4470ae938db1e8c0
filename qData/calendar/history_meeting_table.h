#pragma once

#include "calendar/calendar_table.h"
#include "storage/sql/run_support.h"

namespace qoro_data {

// The history database: past meetings, their details, their full-text index and the settings.
class CalendarHistoryMeetingTable : public CalendarTable {
 public:
  CalendarHistoryMeetingTable();

  // Posted.
  bool SaveMeetings(const std::vector<CalendarHistoryMeeting_s>& meetings);
  bool SaveMeetingSummary(const CalendarMeetingSummary_s& summary);
  // The status at once, the files posted.
  bool SaveHistoryFiles(const Text& meetingID, const CalendarHistoryFiles_s& files);
  bool SaveThirdFiles(const Text& meetingID, const CalendarThirdFiles_s& files);

  // QueryAll. The handle's turn keeps the worker off it while the rows are read: a row that it replaced
  // meanwhile would come a second time.
  template <class Record>
  bool LoadAll(SQLExecParam select, std::vector<Record>& out) {
    return IsAttached() && QueryAll(std::move(select), out);
  }

  // Appends the meetings of `select`, each with its details.
  bool LoadMeetings(SQLExecParam select, std::vector<CalendarHistoryMeeting_s>& out);
  bool LoadHistoryFiles(const Text& meetingID, CalendarHistoryFiles_s& out);
  bool LoadThirdFiles(const Text& meetingID, CalendarThirdFiles_s& out);

  // At once, but behind the saves that are posted: one that ran later would undo the change.
  bool RunAfterSaves(SQLExecParam statement);
  // The same in one transaction. A statement that fails makes the result false, and the others still run.
  bool RunEachAfterSaves(SQLExecParams statements);

  bool Search(const SearchHistoryMeetingParam_s& search, Text& requestID);

 private:
  bool EnsureMeetingExtRow(const Text& meetingID);
  void LoadDetails(CalendarHistoryMeeting_s& meeting);
};

}  // namespace qoro_data

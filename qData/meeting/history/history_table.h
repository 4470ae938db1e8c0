#pragma once

#include <optional>
#include <vector>

#include "meeting/history/history_item.h"
#include "meeting/meeting_table.h"

namespace qoro_data {

using CQoroMeetingParticipantTable = MeetingTable;

// The history rows of all users, with their participants. The column hostID is the user whose history it is.
class CQoroMeetingHistoryTable : public MeetingTable {
 public:
  CQoroMeetingHistoryTable();

  // Null detaches.
  void AttachDB(sqlite3* db);

  // These fill `out`, the last stored first.
  bool LoadHistoryOfHost(std::vector<HistoryRecord>& out, const Text& hostId);
  bool LoadHistoryOfMeetNo(std::vector<HistoryRecord>& out, const Text& hostId, int64_t meetNo);

  // Inserts a record without an id and updates any other, all or nothing. An update with an empty `hostId`
  // keeps the stored one. Gives the id.
  std::optional<int64_t> Save(const HistoryRecord& record, const Text& hostId);
  bool DeleteHistory(const std::vector<int64_t>& ids);

 private:
  bool Load(std::vector<HistoryRecord>& out, SQLExecParam rows);
  std::optional<int64_t> SaveRow(const HistoryRecord& record, const Text& hostId);

  CQoroMeetingParticipantTable participants_;
};

}  // namespace qoro_data

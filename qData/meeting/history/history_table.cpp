#include "meeting/history/history_table.h"

#include <algorithm>
#include <unordered_map>

#include "storage/transaction.h"

namespace qoro_data {
namespace {

using Participant = MeetingHistoryParticipant_s;

// After id and hostID.
constexpr auto kValueColumns =
    Columns(&HistoryRecord::meetNo, &HistoryRecord::topic, &HistoryRecord::joinTime,
            Computed<uint32_t>(
                [](const HistoryRecord& record) { return static_cast<uint32_t>(record.duration); },
                [](HistoryRecord& record, uint32_t value) { record.duration = static_cast<int>(value); }),
            &HistoryRecord::recordPath, &HistoryRecord::callType, &HistoryRecord::sync2Web,
            &HistoryRecord::recordFilePrefix, &HistoryRecord::recordOption, &HistoryRecord::meetingId);
constexpr auto kHistoryColumns = (Columns(&HistoryRecord::id, Ignored()) + kValueColumns).AtLeast(12);

constexpr auto kParticipantColumns =
    Columns(Ignored(), &Participant::name, &Participant::avatar, &Participant::snsID, &Participant::snsType,
            &Participant::deviceID, &Participant::roleType)
        .AtLeast(7);

}  // namespace

CQoroMeetingHistoryTable::CQoroMeetingHistoryTable()
    : MeetingTable(
          "qoro_meet_history",
          {.create =
               "create table qoro_meet_history (id integer primary key, hostID text, meetNo integer64,topic text, joinTime integer64, duration integer,recordPath text, callType integer, sync2Web integer, recordFilePrefix text, recordOption integer, meetingId text);",
           .addedColumns = {{"sync2Web", "integer default 0"},
                            {"recordFilePrefix", "text default ''"},
                            {"recordOption", "integer default 0"},
                            {"meetingId", "text default ''"}}}),
      participants_(
          "qoro_meet_participants",
          {.create =
               "create table qoro_meet_participants (itemID integer64, name text, avatar text,snsID text, snsType integer, deviceID text,roleType integer);"}) {
}

void CQoroMeetingHistoryTable::AttachDB(sqlite3* db) {
  participants_.AttachDB(db);
  MeetingTable::AttachDB(db);
}

bool CQoroMeetingHistoryTable::LoadHistoryOfHost(std::vector<HistoryRecord>& out, const Text& hostId) {
  return Load(out, Sql("select * from qoro_meet_history where hostID=?;", hostId));
}

bool CQoroMeetingHistoryTable::LoadHistoryOfMeetNo(std::vector<HistoryRecord>& out, const Text& hostId,
                                                   int64_t meetNo) {
  return Load(out, Sql("select * from qoro_meet_history where meetNo=? AND hostID=?;", meetNo, hostId));
}

// The participants have no index, so those of all records come in one pass over their table.
bool CQoroMeetingHistoryTable::Load(std::vector<HistoryRecord>& out, SQLExecParam rows) {
  const bool read = ReadRows(std::move(rows), &out, kHistoryColumns);
  if (out.empty()) return read;
  std::ranges::reverse(out);

  std::unordered_map<int64_t, HistoryRecord*> byId(out.size());
  for (HistoryRecord& record : out) byId.emplace(record.id, &record);
  const auto [lowest, highest] = std::ranges::minmax_element(out, {}, &HistoryRecord::id);
  const bool complete = participants_.ForEachRow(
      Sql("select * from qoro_meet_participants where itemID between ? and ? order by rowid;", lowest->id,
          highest->id),
      [&](const Row& row) {
        const auto record = byId.find(row.GetColumnInt64(0));
        if (record != byId.end()) AppendRow(row, record->second->participants, kParticipantColumns);
      });
  // Saving a record that lacks its participants would delete them. In a damaged table that fails too.
  if (!complete && !IsCorruption(participants_.LastResult())) out.clear();
  return read && complete;
}

std::optional<int64_t> CQoroMeetingHistoryTable::Save(const HistoryRecord& record, const Text& hostId) {
  Transaction transaction(Handles().sync);
  const std::optional<int64_t> id = transaction.IsOpen() ? SaveRow(record, hostId) : std::nullopt;
  if (!id) return std::nullopt;

  SQLExecParams statements = {Sql("delete from qoro_meet_participants where itemID=?;", *id)};
  for (const Participant& participant : record.participants) {
    statements.push_back(Sql(
        "insert into qoro_meet_participants (itemID,name,avatar,snsID,snsType,deviceID,roleType) values (?,?,?,?,?,?,?);",
        *id, Fields(participant, kParticipantColumns)));
  }
  return participants_.RunAll(std::move(statements)) && transaction.Commit() ? id : std::nullopt;
}

std::optional<int64_t> CQoroMeetingHistoryTable::SaveRow(const HistoryRecord& record, const Text& hostId) {
  if (record.id == IQXMeetingHistory::kNoId) {
    // The handle's last row id may be another thread's.
    return QueryValue<int64_t>(Sql(
        "insert into qoro_meet_history (id,hostID,meetNo,topic,joinTime,duration,recordPath,callType, sync2Web, recordFilePrefix,recordOption,meetingId) values (null,?,?,?,?,?,?,?,?,?,?,?) returning id;",
        hostId, Fields(record, kValueColumns)));
  }
  const bool updated = Run(Sql(
      "update qoro_meet_history set hostID=coalesce(nullif(?,''),hostID), meetNo=?, topic=?, joinTime=?, duration=?, recordPath=?, callType=?, sync2Web=?, recordFilePrefix=?, recordOption=?, meetingId=? where id=?;",
      hostId, Fields(record, kValueColumns), record.id));
  return updated ? std::optional(record.id) : std::nullopt;
}

bool CQoroMeetingHistoryTable::DeleteHistory(const std::vector<int64_t>& ids) {
  SQLExecParams statements;
  for (const auto& chunk : Chunks(ids, kMaxBoundValues)) {
    const Text list = "(" + Placeholders(chunk.size()) + ");";
    statements.push_back(Sql("delete from qoro_meet_participants where itemID in " + list, Each(chunk)));
    statements.push_back(Sql("delete from qoro_meet_history where id in " + list, Each(chunk)));
  }
  return RunAtomically(std::move(statements));
}

}  // namespace qoro_data

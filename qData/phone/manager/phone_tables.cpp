/*
 * Opens, detaches and empties the tables of the main phone database as one group. Creating,
 * detaching and clearing walk the same list of fixed tables, with the settings and the per-session
 * message tables handled beside it. Session tables are looked up by name in sqlite_master, since
 * the file may hold some that have no object here.
 */
#include "phone/manager/phone_tables.h"

namespace qoro_data {

// Entries refer to the members, so the list must not outlive this object. A table missing from it
// is passed by in CreateTables, Detach and ClearAll.
std::vector<PhoneTables::Entry> PhoneTables::InCreationOrder() {
  constexpr bool kKept = true;
  return {{pbxInfo},
          {mediaFiles[kCallHistoryMedia]},
          {mediaFiles[kVoiceMailMedia]},
          {mediaFiles[kCallLogMedia]},
          {callHistory},
          {callHistoryTrash},
          {callLog},
          {callLogTrash},
          {recordings},
          {voiceMail},
          {voiceMailTrash},
          {sessions},
          {latestMessages},
          {localMessages},
          {transcripts},
          {transcriptsNew},
          {latestMessageFiles},
          {sharedRecordings},
          {messageFiles},
          {fileDownloads},
          {sharedRelations},
          {feedbackErrors},
          {cameraEffects},
          {timeBlocks, kKept},
          {faxDrafts, kKept},
          {faxHistory, kKept},
          {faxDownloads, kKept},
          {summaries, kKept},
          {summariesNew, kKept},
          {intents}};
}

void PhoneTables::CreateTables() {
  database.SetHandles({.sync = HandleOf(db_)});
  settings.Init(HandleOf(db_));
  for (const Entry& entry : InCreationOrder()) entry.table.CheckDB();
}

void PhoneTables::Detach() {
  database.Detach();
  settings.Init(nullptr);
  for (const Entry& entry : InCreationOrder()) entry.table.Detach();
  // MessagesOfSession runs CheckDB just for new entries, so an object kept here would stay
  // detached after the next open.
  sessionMessages.clear();
}

bool PhoneTables::ClearAll() {
  // Each call below stands left of "&& cleared" and so runs even after a failure: if the settings
  // fail, the tables are still emptied and the result stays false.
  bool cleared = settings.DeleteAll();
  for (const Entry& entry : InCreationOrder()) {
    if (entry.keptByClearAll) continue;
    // A table that the host has dropped is detached; but a drop that failed, or that the host's transaction
    // rolled back, leaves it in the file with its rows.
    cleared =
        (entry.table.IsAttached() ? entry.table.ClearAll() : ClearIfInFile(entry.table.Name())) && cleared;
  }
  return DropSessionMessages() && cleared;
}

// A table that the file lacks counts as cleared, a failed lookup does not.
bool PhoneTables::ClearIfInFile(const Text& table) {
  std::vector<Text> found;
  return database.QueryAll(Sql("select name FROM sqlite_master WHERE type='table' AND name=?;", table),
                           found) &&
         (found.empty() || database.Run(Sql("delete from " + QuoteIdentifier(table) + ";")));
}

// The reference survives the adding of other sessions, as std::map does not move its entries, but
// not Detach or DropSessionMessages.
CSipCallMessageTable& PhoneTables::MessagesOfSession(const Text& sessionID) {
  const auto [entry, isNew] = sessionMessages.try_emplace(sessionID, db_, SessionTableName(sessionID));
  if (isNew) entry->second.CheckDB();
  return entry->second;
}

bool PhoneTables::SessionTableNames(std::vector<Text>& out) {
  return database.QueryAll(
      Sql("select name FROM sqlite_master WHERE type='table' AND name GLOB 'session_id_*';"), out);
}

bool PhoneTables::QueryEveryMessage(const Ref<SQLConnection>& connection,
                                    RecordList<qSipMessageItemData>& out) {
  MarksCorruption<Table> database{connection, {}};
  database.SetHandles({.sync = HandleOf(connection)});
  // The sessions' first. The local table goes by what the file holds, not by its object: a drop that failed
  // or was rolled back leaves its messages, though the object stays detached.
  std::vector<Text> names;
  // "name=?" gives 0 for a session's table and 1 for the local one, which therefore sorts last.
  if (!database.QueryAll(
          Sql("select name FROM sqlite_master WHERE type='table' AND (name GLOB 'session_id_*' "
              "OR name=?) order by name=?, rowid;",
              kLocalMessageTable, kLocalMessageTable),
          names))
    return false;
  for (const Text& name : names) {
    CSipCallMessageTable table(connection, name);
    if (!table.CheckDB() || !table.QueryAllMessages(out)) return false;
  }
  return true;
}

bool PhoneTables::DropSessionMessages() {
  sessionMessages.clear();
  // All names are collected before the first drop, so the loop does not read sqlite_master while
  // it changes.
  std::vector<Text> names;
  bool dropped = SessionTableNames(names);
  for (const Text& name : names) {
    dropped = database.Run(Sql("drop table if exists " + QuoteIdentifier(name) + ";")) && dropped;
  }
  return dropped;
}

}  // namespace qoro_data

#include "phone/manager/phone_tables.h"

namespace qoro_data {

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
  sessionMessages.clear();
}

bool PhoneTables::ClearAll() {
  bool cleared = settings.DeleteAll();
  for (const Entry& entry : InCreationOrder()) {
    // A table that the host has dropped is detached.
    if (!entry.keptByClearAll && entry.table.IsAttached()) cleared = entry.table.ClearAll() && cleared;
  }
  return DropSessionMessages() && cleared;
}

CSipCallMessageTable& PhoneTables::MessagesOfSession(const Text& sessionID) {
  const auto [entry, isNew] = sessionMessages.try_emplace(sessionID, db_, SessionTableName(sessionID));
  if (isNew) entry->second.CheckDB();
  return entry->second;
}

bool PhoneTables::SessionTableNames(std::vector<Text>& out) {
  return database.QueryAll(
      Sql("select name FROM sqlite_master WHERE type='table' AND name GLOB 'session_id_*';"), out);
}

bool PhoneTables::QueryEveryMessage(RecordList<qSipMessageItemData>& out) {
  std::vector<Text> names;
  if (!SessionTableNames(names)) return false;
  for (const Text& name : names) {
    CSipCallMessageTable table(db_, name);
    if (!table.CheckDB() || !table.QueryAllMessages(out)) return false;
  }
  // A table that the host has dropped is detached, and its messages went with it.
  return !localMessages.IsAttached() || localMessages.QueryAllMessages(out);
}

bool PhoneTables::DropSessionMessages() {
  sessionMessages.clear();
  std::vector<Text> names;
  bool dropped = SessionTableNames(names);
  for (const Text& name : names) {
    dropped = database.Run(Sql("drop table if exists " + QuoteIdentifier(name) + ";")) && dropped;
  }
  return dropped;
}

}  // namespace qoro_data

#include "chat/tables/per_session/message_table_registry.h"

#include "storage/transaction.h"

namespace qoro_data {
namespace {

void AppendIfValid(SQLExecParams& out, SQLExecParam statement) {
  if (statement.IsValid()) out.push_back(std::move(statement));
}

// False when the table has no place. A set-up that was posted, the write needs, so that it stores nothing
// where that set-up fails on the worker. One that failed here is tried again by the next write; the table
// may be there all the same, and where it is not, the write makes it, or fails where that fails, rather than
// store the rest of the message without it.
// The creation goes to `creates` where given.
bool AppendWrite(SQLExecParams& out, SetUps& setUps, PerSessionTable& table, SQLExecParam statement,
                 SQLExecParams* creates = nullptr) {
  if (!statement.IsValid()) return true;
  if (table.EnsureTable()) {
    setUps.push_back(table.SetUpOutcome());
  } else if (!table.HasPlace()) {
    return false;
  } else {
    (creates ? *creates : out).push_back(table.MakeCreateSQLParam());
  }
  out.push_back(std::move(statement));
  return true;
}

// An insert of a companion row that goes in only where a message of `messageID` is stored in `messages`, or
// only where none is: "... values (...);" becomes "... select ... where [not] exists (...);".
SQLExecParam OnlyWhereStored(SQLExecParam insert, bool stored, const Text& messages, const Text& messageID) {
  if (!insert.IsValid()) return insert;
  const std::string sql = insert.GetSQL().str();
  constexpr std::string_view kValues = " values (";
  const size_t values = sql.rfind(kValues);
  const size_t end = sql.rfind(");");
  if (values == std::string::npos || end == std::string::npos || end < values) return insert;
  const size_t listed = values + kValues.size();
  insert.SetSQL(Text(sql.substr(0, values) + " select " + sql.substr(listed, end - listed) +
                     (stored ? " where exists" : " where not exists") + " (select 1 from " + messages.str() +
                     " where messageID=?);"));
  insert.Bind(insert.NextIndex(), messageID.view());
  return insert;
}

}  // namespace

// A message whose ID is stored already is not stored again: the stored one keeps its companion rows, and
// the new one's go in only where its row does, ahead of it, in the file that holds the messages. A replace
// takes the companions with the row.
bool SessionMsgTables_s::AppendWrites(const MMMessageItem_s& message, OnConflict conflict, SQLExecParams& out,
                                      SetUps* setUps) {
  const bool replace = conflict == OnConflict::kReplace;
  SQLExecParam row = replace ? messages_.MakeReplaceSQLParam(message) : messages_.MakeInsertSQLParam(message);
  SQLExecParams rowWrite;
  // The messages' table where the write makes it: ahead of the companions, whose inserts look at it.
  SQLExecParams rowTable;
  SetUps needed;
  if (!row.IsValid() || !AppendWrite(rowWrite, needed, messages_, std::move(row), &rowTable)) return false;
  SQLExecParams writes;
  const Text& id = message.messageID;
  // A companion table in another file than the messages', as one made after partitions of a session from
  // before them, cannot look at them: its rows go in as the message's always did.
  sqlite3* const rowFile = replace ? nullptr : messages_.PlaceHandle();
  const auto appendCompanion = [&](PerSessionTable& table, SQLExecParam statement) {
    if (rowFile && table.PlaceHandle() == rowFile)
      statement = OnlyWhereStored(std::move(statement), false, messages_.QuotedName(), id);
    return AppendWrite(writes, needed, table, std::move(statement));
  };

  // Once a session has used a companion, it also takes the rows of messages whose options do not announce
  // them.
  bool ensured = true;
  if (extensions_ || (message.messageOption & MMMessageItem_s::kHasExtensions)) {
    SQLExecParams spans = Extensions().MakeInsertSQLParams(id, message.extensions);
    if (replace && !spans.empty())
      ensured = appendCompanion(*extensions_, extensions_->MakeDeleteByIdSQLParam(id));
    for (SQLExecParam& span : spans) ensured = ensured && appendCompanion(*extensions_, std::move(span));
  }
  const MsgE2EPartItem_s& part = message.e2ePart;
  if (ensured && (e2eParts_ || (message.messageOption & MMMessageItem_s::kHasE2EPart))) {
    ensured = appendCompanion(E2EParts(), E2EParts().MakeInsertSQLParam(id, part, conflict));
  }
  if (ensured && !message.sentByMe && !(part.preview.IsEmpty() && part.kms_preview.IsEmpty())) {
    ensured =
        appendCompanion(Previews(), Previews().MakeInsertSQLParam(MakeImagePreviewItem(message), conflict));
  }
  if (ensured && !message.qappAppId.IsEmpty()) {
    ensured = appendCompanion(AppData(), AppData().MakeReplaceSQLParam(MakeQappMessageInfoItem(message)));
  }
  if (!ensured) return false;
  std::ranges::move(rowTable, std::back_inserter(out));
  if (replace) {
    std::ranges::move(rowWrite, std::back_inserter(out));
    std::ranges::move(writes, std::back_inserter(out));
  } else {
    std::ranges::move(writes, std::back_inserter(out));
    std::ranges::move(rowWrite, std::back_inserter(out));
  }
  if (setUps) std::ranges::move(needed, std::back_inserter(*setUps));
  return true;
}

SQLExecParams SessionMsgTables_s::MakeUpdates(const MMMessageItem_s& message, bool dropEmptyE2EPart,
                                              bool replaceExtensions, SetUps& setUps) {
  SQLExecParams out = messages_.MakeUpdateSQLParams(message);
  if (out.empty() || (!messages_.EnsureTable() && !messages_.HasPlace())) return {};

  const Text& id = message.messageID;
  // Without a stored row the update stores none, and no companion row either, where the companion's table
  // shares the messages' file.
  sqlite3* const rowFile = messages_.PlaceHandle();
  const auto appendCompanion = [&](PerSessionTable& table, SQLExecParam statement) {
    if (rowFile && table.PlaceHandle() == rowFile)
      statement = OnlyWhereStored(std::move(statement), true, messages_.QuotedName(), id);
    return AppendWrite(out, setUps, table, std::move(statement));
  };
  bool ensured = true;
  if (message.editActionTime != 0) {
    if (replaceExtensions) out.push_back(Extensions().MakeDeleteByIdSQLParam(id));
    if (message.messageOption & MMMessageItem_s::kHasExtensions) {
      for (SQLExecParam& span : Extensions().MakeInsertSQLParams(id, message.extensions)) {
        ensured = ensured && appendCompanion(Extensions(), std::move(span));
      }
    }
  }
  if (dropEmptyE2EPart && message.e2ePart.tid.IsEmpty() && message.e2ePart.kms_tid.IsEmpty()) {
    out.push_back(E2EParts().MakeDeleteByIdSQLParam(id));
  }
  if (ensured && !message.qappAppId.IsEmpty()) {
    ensured = appendCompanion(AppData(), AppData().MakeReplaceSQLParam(MakeQappMessageInfoItem(message)));
  }
  if (!ensured) return {};
  return out;
}

void SessionMsgTables_s::LoadParts(MMMessageItem_s& message) {
  message.extensions.clear();
  if (message.messageOption & MMMessageItem_s::kHasExtensions) {
    Extensions().QueryByMessageId(message.messageID, message.extensions);
  }
  if (message.messageOption & MMMessageItem_s::kHasE2EPart) {
    E2EParts().QueryByMessageId(message.messageID, message.e2ePart);
    MsgImagePreviewItem_s item;
    Previews().QueryByMessageId(message.messageID, item);
    message.e2ePart.preview = std::move(item.preview);
    message.e2ePart.kms_preview = std::move(item.kms_preview);
  }
}

bool SessionMsgTables_s::ReadAsOne(const std::function<bool()>& read) {
  Transaction snapshot(messages_.PlaceHandle());
  if (!snapshot.IsOpen()) return false;
  const bool succeeded = read();
  // Nothing was written: a failed end changes none of what was read.
  snapshot.Commit();
  return succeeded;
}

void MessageTableRegistry::Attach(DBHandles handles) {
  sessions_.clear();
  SetHandles(handles);
  timeBlocks_.Attach(handles);
}

SessionMsgTables_s* MessageTableRegistry::FindSessionTables(const Text& sessionID) {
  const auto found = sessions_.find(sessionID);
  return found == sessions_.end() ? nullptr : &found->second;
}

SessionMsgTables_s* MessageTableRegistry::GetOrCreateSessionTables(const Text& sessionID) {
  if (SessionMsgTables_s* tables = FindSessionTables(sessionID)) return tables;
  if (!IsAttached() || MsgTableName(sessionID).IsEmpty()) return nullptr;
  return &sessions_.try_emplace(sessionID, sessionID, Handles()).first->second;
}

VURMessageTable* MessageTableRegistry::GetOrCreateMessageTable(const Text& sessionID) {
  SessionMsgTables_s* tables = GetOrCreateSessionTables(sessionID);
  return tables ? &tables->Messages() : nullptr;
}

VURMessageTable* MessageTableRegistry::GetEnsuredMessageTable(const Text& sessionID) {
  VURMessageTable* table = GetOrCreateMessageTable(sessionID);
  if (table) table->EnsureMessageTable();
  return table;
}

bool MessageTableRegistry::SaveSessionMessage(const MMMessageItem_s& message, SQLExecParams& out,
                                              OnConflict conflict, SetUps* setUps) {
  SessionMsgTables_s* tables = GetOrCreateSessionTables(GetSessionIdOfMessage(message));
  return tables && tables->AppendWrites(message, conflict, out, setUps);
}

bool MessageTableRegistry::DeleteSessionMessages(const MessagesBySession& messages) {
  SQLExecParams deletes;
  for (const auto& [sessionID, records] : messages) {
    SessionMsgTables_s* tables = GetOrCreateSessionTables(sessionID);
    if (!tables) continue;
    for (const auto& [key, message] : records) {
      const Text& id = message.messageID;
      AppendIfValid(deletes, tables->Messages().MakeDeleteByIdSQLParam(id));
      if (message.messageOption & MMMessageItem_s::kHasExtensions) {
        AppendIfValid(deletes, tables->Extensions().MakeDeleteByIdSQLParam(id));
      }
      if (message.messageOption & MMMessageItem_s::kHasE2EPart) {
        AppendIfValid(deletes, tables->E2EParts().MakeDeleteByIdSQLParam(id));
      }
      if (message.messageOption & MMMessageItem_s::kHasImagePreview) {
        AppendIfValid(deletes, tables->Previews().MakeDeleteByIdSQLParam(id));
      }
    }
  }
  return deletes.empty() || Queue(std::move(deletes));
}

}  // namespace qoro_data

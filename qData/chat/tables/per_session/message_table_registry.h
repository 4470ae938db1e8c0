#pragma once

#include <functional>
#include <map>

#include "chat/tables/per_session/companion_tables.h"
#include "chat/tables/per_session/message_table.h"
#include "chat/tables/per_session/table_names.h"
#include "chat/tables/sessions/thread_time_block_table.h"

namespace qoro_data {

// The tables of one session. Making a table's object does not touch the database.
class SessionMsgTables_s {
 public:
  SessionMsgTables_s(const Text& sessionID, DBHandles handles) : messages_(sessionID, handles) {}

  VURMessageTable& Messages() { return messages_; }
  CMSGMessageExtensionTable& Extensions() { return GetOrCreate(extensions_); }
  CMSGMessageE2EPart& E2EParts() { return GetOrCreate(e2eParts_); }
  CMSGImagePreview& Previews() { return GetOrCreate(previews_); }
  CQappMessageInfoTable& AppData() { return GetOrCreate(appData_); }

  // Appends the statements that store a message with its companion rows, and ensures their tables; to
  // `setUps`, if given, what those writes need (see WriteOptions). False, with nothing appended, for a
  // message that cannot be stored.
  bool AppendWrites(const MMMessageItem_s& message, OnConflict conflict, SQLExecParams& out,
                    SetUps* setUps = nullptr);

  // What changes a stored message and its companion rows; their tables are ensured, and what the writes
  // need goes to `setUps`. Nothing for a message that cannot be stored.
  SQLExecParams MakeUpdates(const MMMessageItem_s& message, bool dropEmptyE2EPart, bool replaceExtensions,
                            SetUps& setUps);

  // A delete for each of the five tables, whether or not it is in use. `clause` follows the table's name.
  template <class... Values>
  SQLExecParams MakeDeletes(const char* clause, const Values&... values) const {
    const Text& name = messages_.Name();
    SQLExecParams deletes;
    for (const Text& table : {name, MsgExtTableName(name), MsgE2ETableName(name), MsgPreviewTableName(name),
                              MsgQappTableName(name)}) {
      deletes.push_back(SqlOn(table, "delete from " + QuoteIdentifier(table) + clause, values...));
    }
    return deletes;
  }

  // Gives a message that was read its spans, its end-to-end part and its two previews, as its options say.
  void LoadParts(MMMessageItem_s& message);
  // Runs `read` in one read transaction of the file that holds the messages, so that a write that the worker
  // commits meanwhile shows in all of what it reads there or in none of it: a message and its companion rows
  // are read as they were stored together. False where that transaction could not begin, and as `read` says.
  bool ReadAsOne(const std::function<bool()>& read);

 private:
  template <class Companion>
  Companion& GetOrCreate(std::optional<Companion>& table) {
    return table ? *table : table.emplace(messages_.Name(), messages_.Handles());
  }

  VURMessageTable messages_;
  std::optional<CMSGMessageExtensionTable> extensions_;
  std::optional<CMSGMessageE2EPart> e2eParts_;
  std::optional<CMSGImagePreview> previews_;
  std::optional<CQappMessageInfoTable> appData_;
};

// The table objects of the sessions that were used since the attachment, so that each table is checked once.
// What is posted on the registry itself may name the tables of many sessions.
class MessageTableRegistry : public Table {
 public:
  void Attach(DBHandles handles);

  ThreadTimeBlockTable& TimeBlocks() { return timeBlocks_; }

  // Null for a session that was not used yet.
  SessionMsgTables_s* FindSessionTables(const Text& sessionID);
  // Null while detached, and for an ID that gives no table name.
  SessionMsgTables_s* GetOrCreateSessionTables(const Text& sessionID);
  VURMessageTable* GetOrCreateMessageTable(const Text& sessionID);
  // The same, after EnsureMessageTable.
  VURMessageTable* GetEnsuredMessageTable(const Text& sessionID);

  // Calls visit(VURMessageTable&) for each session that was used.
  template <class Visit>
  void ForEachMessageTable(Visit visit) {
    for (auto& [sessionID, tables] : sessions_) visit(tables.Messages());
  }

  // Appends to `out` and posts no row.
  bool SaveSessionMessage(const MMMessageItem_s& message, SQLExecParams& out,
                          OnConflict conflict = OnConflict::kFail, SetUps* setUps = nullptr);
  // Queues one write. Companion rows go as the options of each record say, and app data stays. False when it
  // was refused.
  bool DeleteSessionMessages(const MessagesBySession& messages);

 private:
  ThreadTimeBlockTable timeBlocks_;
  std::map<Text, SessionMsgTables_s> sessions_;
};

}  // namespace qoro_data

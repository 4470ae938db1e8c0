#pragma once

#include "chat/tables/per_session/message_columns.h"
#include "chat/tables/per_session/per_session_table.h"

namespace qoro_data {

// The messages of one session.
class VURMessageTable : public PerSessionTable {
 public:
  explicit VURMessageTable(const Text& sessionID, DBHandles handles = {});

  // The session that reads report. The table's name stays.
  void SetSessionID(Text sessionID) { sessionID_ = std::move(sessionID); }

  // A table of the oldest layout is rebuilt with its 80 newest messages, and leaves the search index. On a
  // lone synchronous handle it stays as it is, and can be read all the same.
  bool EnsureMessageTable() { return EnsureTable(); }

  // Not valid for a message with neither group nor contact.
  SQLExecParam MakeInsertSQLParam(const MMMessageItem_s& message) const;
  SQLExecParam MakeReplaceSQLParam(const MMMessageItem_s& message) const;
  // Not valid for the time 0.
  SQLExecParam MakeQueryExpiredSQLParam(int64_t time) const;

  // None for a message without an ID, or with neither group nor contact.
  SQLExecParams MakeUpdateSQLParams(const MMMessageItem_s& message) const;

  // These read at once, and without the companions' rows. `select` is a statement of this table.
  bool ReadMessage(SQLExecParam select, MMMessageItem_s& out);
  bool ReadMessages(SQLExecParam select, std::vector<MMMessageItem_s>& out);
  // Whether the table holds a message of this ID; nothing when the read failed.
  std::optional<bool> HoldsMessage(const Text& messageID);
  // The newest `limit` messages before `timeMs` (0: of all), and all others of the oldest one's millisecond;
  // oldest first.
  bool ReadPage(int64_t timeMs, uint32_t limit, std::vector<MMMessageItem_s>& out);

 private:
  Schema MakeSchema() const override;
  bool SetUp(Table& stored) override;

  bool Rebuild(const Text& storedSchema);
  SQLExecParam MakeWrite(const char* verb, const MMMessageItem_s& message) const;

  Text sessionID_;
  bool timeInSeconds_ = false;
};

}  // namespace qoro_data

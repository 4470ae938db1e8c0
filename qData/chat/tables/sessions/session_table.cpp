/*
 * Creates and upgrades the table of sessions, and builds or queues the writes to its rows.
 * sessionID is the primary key, so a session has at most one row.
 */
#include "chat/tables/sessions/session_table.h"

namespace qoro_data {

// lastMsgDraftTime is named twice on purpose: a new file gets it from the create statement, while
// a table stored without it is skipped by "if not exists" and needs the added column.
void VURChatSessionTable::Attach(DBHandles handles) {
  EnsureSchema(handles, {.create = MakeCreateTableSQLParam().GetSQL(),
                         .addedColumns = {{"lastMsgDraftTime", "integer64  default 0"}}});
}

SQLExecParam VURChatSessionTable::MakeCreateTableSQLParam() {
  return Sql(
      "create table if not exists qoro_mm_session(sessionID text primary key, isGroup integer, "
      "lastUpdateTime integer64, lastMsgID text default '', unreadMsgCount integer, reserveInt integer, "
      "reserveStr text, readedMsgTime integer64  default 0, lastMsgFmt text default '', "
      "lastMsgDraftTime integer64  default 0);");
}

// A plain insert, which fails for a sessionID that is already stored. reserveInt is written as 0
// and lastMsgFmt as empty, whatever the item holds.
SQLExecParam VURChatSessionTable::MakeInsertSQLParam(const MMSessionItem_s& session) {
  if (session.sessionID.IsEmpty()) return {};
  return Sql(
      "insert into qoro_mm_session (sessionID,isGroup,lastUpdateTime,lastMsgID,unreadMsgCount,reserveInt,"
      "reserveStr,readedMsgTime,lastMsgFmt,lastMsgDraftTime) values (?,?,?,?,?,?,?,?,?,?);",
      session.sessionID, session.isGroup, session.lastUpdateTime, session.lastMsgID, session.unreadMsgCount,
      0, session.reserveStr, session.readedMsgTime, "", session.lastMsgDraftTime);
}

void VURChatSessionTable::DeleteSession(const Text& sessionID) {
  if (!sessionID.IsEmpty()) Queue(Sql("delete from qoro_mm_session where sessionID=?;", sessionID));
}

}  // namespace qoro_data

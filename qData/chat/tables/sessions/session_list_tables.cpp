/*
 * Each Attach hands its table's schema to EnsureSchema. The statements say "if not exists", so a
 * column added to one of them alone does not reach a file that already has the table;
 * `addedColumns`, as in VURChatSessionTable, is there for that.
 */
#include "chat/tables/sessions/session_list_tables.h"

#include "platform/log.h"

namespace qoro_data {

void VURPersonalFolderTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_personal_folder (id text primary key, "
          "ind integer default 0, name text, version text, members text);",
  };
  EnsureSchema(handles, schema);
}

// The key is the pair, so a session can have one row for each collectionDate. SQLite finds the
// index by its name: with another spelling, files that have this one would get a second.
void VURFrequentlyUsedSessionTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_frequently_used_session(sessionID text, "
          "collectionDate integer64 default 0, frequency integer64 default 0, primary key(sessionID, "
          "collectionDate));",
      .indexes = {"create index if not exists qoro_mm_frequently_used_session_colllectionDateIndex"
                  " on qoro_mm_frequently_used_session(collectionDate);"},
  };
  const bool posted = EnsureSchema(handles, schema);
  if (IsAttached()) QLOG(kInfo) << "create index success:" << posted;
}

void VURSessionTabsTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_session_tabs (sessionId text primary key, session text, "
          "tabs text, version text, reserved text);",
  };
  EnsureSchema(handles, schema);
}

}  // namespace qoro_data

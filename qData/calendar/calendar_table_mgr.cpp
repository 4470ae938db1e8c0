/*
 * Opens, closes and deletes the three calendar databases of one folder. Init closes what was open,
 * then brings each file through Open, which encrypts it if needed, connects to it and attaches its
 * table. A file that fails on the way leaves its table detached, and the others still open. Tables
 * are detached before their connection closes, so that none keeps a dead handle.
 */
#include "calendar/calendar_table_mgr.h"

#include <sys/stat.h>

#include <algorithm>

#include "storage/connection_pair.h"
#include "storage/files/db_files.h"
#include "storage/files/key_generator.h"

namespace qoro_data {

void CalendarTableMgr::Init(const Text& folder) {
  Reset();
  // An early return leaves everything closed, because Reset has already run.
  if (rootDir_.IsEmpty() || !IsSubFolder(folder)) return;
  // The root must end with its own slash: "/data/" and "u1" give "/data/u1/calendar/".
  const Text parent = rootDir_ + folder + "/";
  const Text calendarFolder = parent + "calendar/";
  CreateFoldersDurably(calendarFolder);

  for (Database& database : databases_) {
    Open(database, calendarFolder);
    DBHealthCheck();
  }

  // Last, because the worker shares the handle, and no table can be dropped while it runs a statement.
  const auto handler = ulk::make_ref<InitIndexTokOperationHandler>(this);
  // Joining the scope lets the CancelAll in Reset silence this handler, which holds a bare pointer
  // to the manager.
  handler->Join(callbacks_);
  Text requestID;
  PostInitIndexTokOperation(history_.Handles().worker, handler, requestID, DBType::kCalendar);
}

void CalendarTableMgr::Open(Database& database, const Text& folder) {
  RemoveDatabase(folder + database.legacyFileName);
  DBFile file{.path = folder + database.fileName};
  // A plain file's log may still lie under its second name, and the conversion must read it too.
  if (!SettleReplacedDatabase(file.path) || GetMeetingDBKey(file.key) != IDBEncKeyGenerator::kKeyOk ||
      !EncryptIfPlain(file))
    return;

  database.connection = ulk::make_ref<SQLConnection>(
      "calendar_meeting_db", file.path,
      SQLConnection::Options{
          .syncType = SyncType::kNormal, .wal = true, .enc = {.encrypted = true, .key = file.key}});
  // An unusable connection still stays in its slot, where KillAllConnections can ask whether it is
  // damaged.
  if (IsUsable(database.connection)) database.table->AttachDB(database.connection->Handle());
}

void CalendarTableMgr::Reset() {
  callbacks_.CancelAll();
  for (Database& database : databases_) {
    database.table->Detach();
    CloseConnection(database.connection);
  }
}

SQLConnection* CalendarTableMgr::FindConnectionWithSQLitePtr(sqlite3* handle) {
  for (const Database& database : databases_) {
    // A null handle must not match a slot without a connection.
    if (handle && handle == HandleOf(database.connection)) return database.connection.get();
  }
  return nullptr;
}

bool CalendarTableMgr::CheckDBCorrupted() {
  bool reopen = false;
  // NeedsReopen stands before the "||", so it is asked for every connection, even after one has
  // said yes.
  for (const Database& database : databases_) reopen = NeedsReopen({database.connection.get()}) || reopen;
  return reopen;
}

bool CalendarTableMgr::SafeToKillAllConnections() {
  return std::ranges::all_of(databases_, [](const Database& database) {
    // A count of 1 means that only the slot here holds the connection.
    return !database.connection || database.connection->ref_count() == 1;
  });
}

// One damaged file costs all three; a file that a check found sound is only opened again.
bool CalendarTableMgr::KillAllConnections() {
  // Settled before the loop, which closes connections and empties their slots as it goes.
  const bool damaged = std::ranges::any_of(databases_, [](const Database& database) {
    return database.connection && database.connection->IsDamaged();
  });
  bool removed = true;
  for (Database& database : databases_) {
    database.table->Detach();
    if (!database.connection || database.connection->ref_count() != 1) continue;
    if (damaged) {
      // KillDatabase stands first, so that one failed removal does not keep the next file from
      // being tried.
      removed = database.connection->KillDatabase() && removed;
    } else {
      database.connection->Close();
    }
    database.connection = nullptr;
  }
  return removed;
}

}  // namespace qoro_data

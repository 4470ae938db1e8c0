#include "meeting/meeting_data.h"

#include "storage/files/db_files.h"
#include "storage/files/keyed_db.h"

namespace qoro_data {

void CQoroMeetingData::SetDataDir(const Text& dataDir) {
  const std::lock_guard lock(mutex_);
  dataDir_ = dataDir;
  perMeeting_.SetFolder(dataDir);
}

sqlite3* CQoroMeetingData::OpenMeetingDB() {
  const std::lock_guard lock(mutex_);
  if (!db_ && !dataDir_.IsEmpty()) {
    // What older versions kept in plain text is not carried over.
    RemoveDatabase(dataDir_ + "qoromeeting.db");
    db_ = OpenOrReplace(dataDir_ + "qoromeeting.enc.db").handle;
    AttachMembers(db_.get());
  }
  return db_.get();
}

void CQoroMeetingData::AttachMembers(sqlite3* db) {
  chat_.AttachDB(db);
  captions_.AttachDB(db);
  invitees_.AttachDB(db);
}

void CQoroMeetingData::Close() {
  const std::lock_guard lock(mutex_);
  perMeeting_.Close(false);
  AttachMembers(nullptr);
  db_.reset();
}

bool CQoroMeetingData::ClearAllMeetingData() {
  if (!OpenMeetingDB()) return false;
  const bool results[] = {chat_.DeleteAllChatItems(), chat_.DeleteAllNewChatItems(),
                          captions_.DeleteAllCCItems(), perMeeting_.DeleteAll(), invitees_.ClearAll()};
  return std::ranges::all_of(results, std::identity());
}

bool CQoroMeetingData::BeginTransaction() {
  return CQoroSQLiteStmt::ProcessTransaction(OpenMeetingDB(), TransactionAction::kBegin);
}

bool CQoroMeetingData::CommitTransaction() {
  const std::lock_guard lock(mutex_);
  return CQoroSQLiteStmt::ProcessTransaction(db_.get(), TransactionAction::kCommit);
}

}  // namespace qoro_data

#include "module/app_database.h"

#include "platform/log.h"
#include "storage/files/db_files.h"
#include "storage/files/key_generator.h"
#include "storage/files/keyed_db.h"
#include "storage/table.h"

namespace qoro_data {
namespace {

// The module cannot start without it, so what is in its way, such as a folder, makes way too.
OwnedDB OpenMain(const Text& path) {
  OpenedDB opened = OpenOrReplace(path);
  if (opened.result == SQLITE_OK || opened.MayBeSound()) return std::move(opened.handle);
  SetDatabaseAside(path, ".malformed");
  return OpenTuned(path, SyncType::kNormal);
}

}  // namespace

bool AppDatabase::Open(const Text& dataDir, bool isOwner, bool& isNew) {
  const Text mainPath = dataDir + "qorous.enc.db";
  const Text legacyPath = dataDir + "qorous.db";
  temporaryPath_ = dataDir + "qorous.tmp.enc.db";
  if (isOwner) {
    RemoveDatabase(temporaryPath_);
    RemoveDatabase(dataDir + "qorous.tmp.db");
  }

  // Without the key a sound file would look like a damaged one.
  SecretText key;
  if (GetMeetingDBKey(key) != IDBEncKeyGenerator::kKeyOk || key.IsEmpty()) return false;

  main_ = OpenMain(mainPath);
  if (main_ && FileExists(legacyPath)) {
    main_.reset();
    bool diskFailed = false;
    if (ExportDatabase({.path = legacyPath}, {.path = mainPath, .key = key}, &diskFailed)) {
      RemoveDatabase(legacyPath);
    } else {
      QLOG(kError) << "[AppDatabase::Open] the legacy database was not converted and is kept";
      // Once the new database has tables of its own, no later conversion can succeed.
      if (diskFailed) return false;
    }
    main_ = OpenMain(mainPath);
  }
  if (!main_) return false;

  isNew = Table(Main()).QueryValue<int>(Sql("select exists (select 1 from sqlite_master);")) == 0;
  temporary_ = OpenTuned(temporaryPath_, SyncType::kOff);
  return true;
}

void AppDatabase::Close(bool deleteTemporary) {
  temporary_.reset();
  main_.reset();
  inTransaction_ = false;
  if (deleteTemporary && !temporaryPath_.IsEmpty()) RemoveDatabase(temporaryPath_);
}

bool AppDatabase::Begin(bool immediate) {
  if (!inTransaction_ && main_) {
    inTransaction_ = CQoroSQLiteStmt::ProcessTransaction(Main(), TransactionAction::kBegin, immediate);
  }
  return inTransaction_;
}

bool AppDatabase::Commit() {
  if (!inTransaction_) return true;
  const bool committed = CQoroSQLiteStmt::ProcessTransaction(Main(), TransactionAction::kCommit);
  // SQLite rolls back by itself after some errors, so ask it.
  inTransaction_ = !sqlite3_get_autocommit(Main());
  return committed;
}

}  // namespace qoro_data

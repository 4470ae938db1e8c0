#include "module/app_database.h"

#include <algorithm>
#include <vector>

#include "platform/log.h"
#include "qdata/module/app_properties.h"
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

// Beside the properties: that the legacy file with this fingerprint was copied whole into this database.
constexpr char kConvertedKey[] = "qdata.legacy.converted";

SQLExecParams NoteConversion(const Text& schema, const std::string& fingerprint) {
  return {Sql("create table if not exists " + schema + ".qoro_kv (key text, value text, section text);"),
          Sql("insert into " + schema + ".qoro_kv values (?, ?, ?);", kConvertedKey, Text(fingerprint),
              kAppSection)};
}

enum class Converted { kYes, kNo, kCannotTell };

// Whether the note names this very file, as it is now.
Converted WasConverted(sqlite3* main, const Text& legacyPath) {
  Table db(main);
  std::vector<Text> notes;
  if (!db.QueryAll(Sql("select name from sqlite_master where name='qoro_kv';"), notes))
    return Converted::kCannotTell;
  if (notes.empty()) return Converted::kNo;
  if (!db.QueryAll(Sql("select value from qoro_kv where key=? and section=?;", kConvertedKey, kAppSection),
                   notes))
    return Converted::kCannotTell;
  if (notes.empty()) return Converted::kNo;
  const std::optional<std::string> fingerprint = DatabaseFingerprint(legacyPath);
  if (!fingerprint) return Converted::kCannotTell;
  return std::ranges::find(notes, Text(*fingerprint)) != notes.end() ? Converted::kYes : Converted::kNo;
}

}  // namespace

bool AppDatabase::Open(const Text& dataDir, bool isOwner, bool& isNew) {
  const Text mainPath = mainPath_ = dataDir + "qorous.enc.db";
  const Text legacyPath = dataDir + "qorous.db";
  temporaryPath_ = dataDir + "qorous.tmp.enc.db";
  // What lasts until the owner starts again must not come back: a temporary database that the owner could not
  // remove stays closed for this run, and the next start removes it.
  bool temporaryGone = true;
  if (isOwner) {
    RemoveDatabase(temporaryPath_);
    RemoveDatabase(dataDir + "qorous.tmp.db");
    temporaryGone = ExamineFile(temporaryPath_) == FileContent::kMissing;
  }

  // Without the key a sound file would look like a damaged one.
  SecretText key;
  if (GetMeetingDBKey(key) != IDBEncKeyGenerator::kKeyOk || key.IsEmpty()) return false;

  main_ = OpenMain(mainPath);
  const FileContent legacy = ExamineFile(legacyPath);
  if (legacy == FileContent::kUnknown) {
    QLOG(kError) << "[AppDatabase::Open] cannot tell whether there is a legacy database";
    main_.reset();
    return false;
  }
  if (main_ && legacy != FileContent::kMissing) {
    const Converted converted = WasConverted(Main(), legacyPath);
    main_.reset();
    bool diskFailed = false;
    if (converted == Converted::kCannotTell) {
      QLOG(kError) << "[AppDatabase::Open] cannot tell whether the legacy database was converted";
      return false;
    }
    if (converted == Converted::kYes ||
        ExportDatabase({.path = legacyPath}, {.path = mainPath, .key = key}, &diskFailed, NoteConversion)) {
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
  if (temporaryGone) {
    temporary_ = OpenTuned(temporaryPath_, SyncType::kOff);
  } else {
    QLOG(kError) << "[AppDatabase::Open] the temporary database could not be removed and stays closed";
  }
  return true;
}

bool AppDatabase::SetAsideIfDamaged() {
  if (main_ || mainPath_.IsEmpty()) return false;
  DBFile file{.path = mainPath_};
  if (GetMeetingDBKey(file.key) != IDBEncKeyGenerator::kKeyOk || CheckForDamage(file) != FileHealth::kDamaged)
    return false;
  QLOG(kError) << "[AppDatabase::SetAsideIfDamaged] the database is damaged, set it aside";
  return SetDatabaseAside(mainPath_, ".malformed");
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
